#include "midi/sysex_assembler.h"

#include <exception>
#include <string>

#include "common/log.h"
#include "midi/midi_port_io.h"

namespace vzor {
namespace {

// Data bytes that follow a status byte (80..EF, F1..F3, F6).
int DataBytesOf(uint8_t status) {
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
      return 1;
    case 0xF0:
      return (status == 0xF1 || status == 0xF3) ? 1 : status == 0xF2 ? 2 : 0;
    default:
      return 2;
  }
}

}  // namespace

uint64_t Fnv1a64(const uint8_t* data, size_t size) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < size; ++i) {
    hash ^= data[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

SysExCleaning CleanSysEx(std::vector<uint8_t>& m) {
  SysExCleaning result;
  const size_t end = m.size() - 1;  // the closing F7
  size_t w = 1;
  size_t i = 1;
  while (i < end) {
    const uint8_t b = m[i++];
    if (b < 0x80) {
      m[w++] = b;
    } else if (b >= 0xF8) {
      // Real-time bytes may fall anywhere; they belong to no message.
    } else if (b == 0xF0) {
      // A new SysEx began before this one ended: the unfinished one goes,
      // as a new F0 chunk replaces it.
      w = 1;
      result.removed = 0;
    } else if (b == 0xF4 || b == 0xF5 || b == 0xF7) {
      result.malformed = true;  // undefined, or an end before the end
      return result;
    } else {
      int needed = DataBytesOf(b);
      result.removed += 1 + needed;
      while (needed > 0) {
        if (i >= end) {
          result.malformed = true;  // cut short by the F7
          return result;
        }
        const uint8_t d = m[i++];
        if (d >= 0xF8) continue;
        if (d >= 0x80) {
          result.malformed = true;  // cut short by another status byte
          return result;
        }
        --needed;
      }
    }
  }
  m[w++] = 0xF7;
  m.resize(w);
  return result;
}

SysExAssembler::SysExAssembler() {
  buffer_.reserve(kMaxBytes + 1);
  poll_.reserve(4104);
}

void SysExAssembler::Reset() {
  buffer_.clear();
  chunkCount_ = 0;
}

void SysExAssembler::Tick(MidiPortIo& ports, int64_t nowMs, const Deliver& deliver) {
  if (!ports.IsInOpen()) return;
  if (!buffer_.empty() && nowMs - startMs_ > kTimeoutMs) {
    std::string chunks;
    char piece[48];
    for (int c = 0; c < chunkCount_; ++c) {
      const Chunk& k = chunks_[static_cast<size_t>(c)];
      snprintf(piece, sizeof piece, "%s%d[%02X..%02X]", c ? "+" : "", k.size, k.first, k.last);
      chunks += piece;
    }
    Logger::Instance().Printf("SysExIn: dropped an unfinished SysEx (%d bytes, no F7 within %lld ms; chunks %s)",
                              static_cast<int>(buffer_.size()), static_cast<long long>(kTimeoutMs), chunks.c_str());
    Reset();
  }
  for (int n = 0; n < kMaxMessagesPerTick; ++n) {
    if (!ports.Poll(poll_)) break;
    Take(poll_.data(), poll_.size(), nowMs, deliver);
  }
}

void SysExAssembler::Take(const uint8_t* message, size_t size, int64_t nowMs, const Deliver& deliver) {
  // A message whose length falls just past a chunk boundary of the driver
  // arrives with its closing F7 as a piece of its own (or at the front of
  // the next one): it ends the message under way, and whatever follows it
  // in that piece is taken as a piece of its own.
  const bool closing = !buffer_.empty() && message[0] == 0xF7;
  const size_t taken = closing ? 1 : size;
  if (!closing && (buffer_.empty() || message[0] >= 0x80)) {
    // Anything but a SysEx start leaves a message being assembled alone.
    if (message[0] != 0xF0) return;
    Reset();
    startMs_ = nowMs;
  }
  buffer_.insert(buffer_.end(), message, message + taken);
  if (chunkCount_ < kMaxChunks) {
    chunks_[static_cast<size_t>(chunkCount_++)] = {static_cast<int32_t>(taken), message[0], message[taken - 1]};
  }
  if (buffer_.size() > kMaxBytes) {
    Logger::Instance().Printf("SysExIn: dropped an oversized SysEx (> %d bytes)", static_cast<int>(kMaxBytes));
    Reset();
  } else if (buffer_.back() == 0xF7) {
    Complete(nowMs, deliver);
  }
  if (taken < size) Take(message + taken, size - taken, nowMs, deliver);
}

void SysExAssembler::Complete(int64_t nowMs, const Deliver& deliver) {
  const int received = static_cast<int>(buffer_.size());
  const SysExCleaning cleaning = CleanSysEx(buffer_);
  if (cleaning.malformed) {
    Logger::Instance().Printf("SysExIn: dropped a SysEx with a malformed MIDI message inside (%d bytes)", received);
    Reset();
    return;
  }
  if (cleaning.removed > 0) {
    Logger::Instance().Printf("SysExIn: removed %d foreign MIDI byte(s) from inside a SysEx", cleaning.removed);
  }
  const int size = static_cast<int>(buffer_.size());
  lastHash_ = Fnv1a64(buffer_.data(), buffer_.size());
  lastLength_ = size;
  lastMs_ = nowMs;
  try {
    deliver(buffer_.data(), size);
  } catch (const std::exception& e) {
    Logger::Instance().Printf("SysExIn: exception while handling a %d-byte message: %s", size, e.what());
  } catch (...) {
    // Nothing may escape the UI thread's tick into the host.
    Logger::Instance().Printf("SysExIn: exception while handling a %d-byte message: %s", size, "(unknown exception)");
  }
  Reset();
}

}  // namespace vzor
