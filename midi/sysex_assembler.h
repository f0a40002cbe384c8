#pragma once
// Assembly of SysEx from the link's MIDI IN port, once per idle tick. Some
// back ends deliver a long SysEx as chunks (F0 ..., data ..., ... F7), which
// are joined here within 2 seconds and up to 65,536 bytes; the closing F7
// may come alone, or at the front of the next piece. RtMidi's JACK
// input instead glues whatever arrives between the pieces of one SysEx into
// it (F0 43 00 7E 01, 90 3C 64, 02 03 F7 become one message), so every
// complete message is cleaned from F0 to F7 before it is handed over: no
// message with a status byte inside ever reaches the receiver.
//
// Threads: UI thread only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace vzor {

class MidiPortIo;

// 64-bit FNV-1a of the bytes.
uint64_t Fnv1a64(const uint8_t* data, size_t size);

// What cleaning a complete message found.
struct SysExCleaning {
  bool malformed = false;  // the message must be dropped
  int removed = 0;         // foreign bytes taken out (real-time bytes not counted)
};

// Cleans a message that begins with F0 and ends with F7, in place: a
// real-time byte (F8 to FF) inside is removed; another status byte is
// removed with its data bytes by the MIDI rule; a second F0 starts the
// message anew (the bytes before it are discarded); F4, F5, an F7 inside, or
// a status byte whose data bytes are cut short make the message malformed.
SysExCleaning CleanSysEx(std::vector<uint8_t>& message);

class SysExAssembler {
public:
  static constexpr size_t kMaxBytes = 65536;
  static constexpr int kMaxChunks = 16;
  static constexpr int kMaxMessagesPerTick = 64;
  static constexpr int64_t kTimeoutMs = 2000;

  // Receives each complete, clean message.
  using Deliver = std::function<void(const uint8_t* data, int size)>;

  SysExAssembler();
  // One tick at time nowMs: drops an unfinished message older than 2 s, then
  // takes at most 64 messages from the input.
  void Tick(MidiPortIo& ports, int64_t nowMs, const Deliver& deliver);

  // The last message handed over.
  uint64_t LastHash() const { return lastHash_; }
  int32_t LastLength() const { return lastLength_; }
  int64_t LastMs() const { return lastMs_; }
  size_t PendingBytes() const { return buffer_.size(); }

private:
  struct Chunk {
    int32_t size;
    uint8_t first, last;
  };
  void Take(const uint8_t* message, size_t size, int64_t nowMs, const Deliver& deliver);
  void Complete(int64_t nowMs, const Deliver& deliver);
  void Reset();

  std::vector<uint8_t> buffer_;
  std::vector<uint8_t> poll_;
  std::array<Chunk, kMaxChunks> chunks_{};
  int chunkCount_ = 0;
  int64_t startMs_ = 0;
  uint64_t lastHash_ = 0;
  int32_t lastLength_ = 0;
  int64_t lastMs_ = 0;
};

}  // namespace vzor
