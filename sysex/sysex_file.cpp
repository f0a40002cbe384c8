/*
 * Takes a block of bytes to voices and Performances in two stages: it is split into whole F0 to F7
 * messages, from raw bytes or from MIDI file tracks, and the messages are then decoded in order.
 * When no message is found, the bytes are tried as bare VMEM records and then as bare PMEM
 * records. Bulk results are gathered aside first, so a bad record adds nothing of its bank. The
 * message decoder carries one thing from message to message, an ACED for the VCED right after it.
 * The writer goes the other way, to a one-track MIDI file.
 */
#include "sysex/sysex_file.h"

#include <cstring>
#include <optional>

#include "sysex/tx81z_records.h"
#include "sysex/unit_names.h"

namespace vzor {

namespace {

constexpr uint8_t kF0 = 0xF0;
constexpr uint8_t kF7 = 0xF7;
constexpr uint32_t kTicksBetweenMessages = 480;  // half a second at the default tempo

// The size test comes first because front and back need a message that is not empty.
bool IsWholeMessage(const SysExMessage& m) { return m.size() >= 2 && m.front() == kF0 && m.back() == kF7; }

// A variable-length quantity of at most four bytes starting at `at`, never
// reading at or past `end`. None when it runs longer or past the end.
std::optional<uint32_t> ReadVarLen(const uint8_t* bytes, size_t& at, size_t end) {
  // Seven bits per byte, high group first, the top bit meaning that more follows: 83 60 gives 3 *
  // 128 + 96 = 480.
  uint32_t value = 0;
  for (int n = 0; n < 4; ++n) {
    if (at >= end) return std::nullopt;
    const uint8_t b = bytes[at++];
    value = (value << 7) | (b & 0x7F);
    if (!(b & 0x80)) return value;
  }
  return std::nullopt;
}

// Each byte is widened to unsigned before its shift; as a plain int, a first byte of 80 or more
// would be shifted into the sign bit.
uint32_t BigEndian32(const uint8_t* b) {
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
}

// One track chunk's events, [at, end) inside the file.
void ReadTrack(const uint8_t* bytes, size_t at, size_t end, std::vector<SysExMessage>& out) {
  // Holds a message that is spread over an F0 event and later F7 events. A return on damaged data
  // ends this track, but messages already in out stay.
  std::vector<uint8_t> pending;
  uint8_t runningStatus = 0;
  while (at < end) {
    if (!ReadVarLen(bytes, at, end) || at >= end) return;  // the delta time
    const uint8_t first = bytes[at];
    if (first == kF0 || first == kF7) {
      ++at;
      const auto length = ReadVarLen(bytes, at, end);
      // The length is compared with the room left, not added to the position first, so a huge
      // value cannot wrap.
      if (!length || *length > end - at) return;  // data past the chunk's end
      const uint8_t* data = bytes + at;
      at += *length;
      if (first == kF0) {
        // A new F0 event drops an unfinished message. The F0 is pushed by hand because the event's
        // data does not include it.
        pending.clear();
        pending.push_back(kF0);
        pending.insert(pending.end(), data, data + *length);
      } else if (!pending.empty() || (*length > 0 && data[0] == kF0)) {
        // A continuation, or a whole message carried in an F7 event.
        pending.insert(pending.end(), data, data + *length);
      }
      // Only an F7 at the end of an event's data closes the message; otherwise it stays open for
      // the next F7 event.
      if (!pending.empty() && pending.back() == kF7) {
        if (pending.size() >= 2 && pending.front() == kF0) out.push_back(pending);
        pending.clear();
      }
      continue;
    }
    if (first == 0xFF) {
      at += 2;  // FF and the type
      // An FF as the last byte puts the position one past the end; without this test the
      // subtraction below would wrap.
      if (at > end) return;
      const auto length = ReadVarLen(bytes, at, end);
      if (!length || *length > end - at) return;
      at += *length;
      continue;
    }
    // With running status the byte just read is already data, so the position stays on it. After
    // 90 3C 40, an event of 3E 40 skips two bytes under status 90.
    uint8_t status = runningStatus;
    if (first & 0x80) {
      status = first;
      runningStatus = first;
      ++at;
    } else if (status == 0) {
      return;  // a data byte without a status
    }
    const uint8_t high = status & 0xF0;
    // Program change and channel pressure have one data byte, other channel messages two, and a
    // status of F0 or more is taken to have none.
    const size_t dataBytes = (high == 0xC0 || high == 0xD0) ? 1 : status < 0xF0 ? 2 : 0;
    if (dataBytes > end - at) return;
    at += dataBytes;
  }
  // A message still pending at the track's end is dropped.
}

// The slot is the position in a bank, or -1 for a voice that came alone or from bare records.
void AppendVoice(SysExFileContents& c, const uint8_t* nameBytes, int32_t slot, const VoiceParams& voice) {
  SysExFileVoice v;
  v.name = PrintableName(nameBytes, kVoiceNameLength);
  v.slot = slot;
  v.values = voice;
  c.voices.push_back(std::move(v));
}

void AppendPerformance(SysExFileContents& c, const PcedRecord& record, int32_t slot) {
  SysExFilePerformance p;
  p.name = PrintableName(reinterpret_cast<const uint8_t*>(record.name), kPerformanceNameLength);
  p.slot = slot;
  p.record = record;
  c.performances.push_back(std::move(p));
}

bool AllPrintable(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (bytes[i] < 0x20 || bytes[i] > 0x7E) return false;
  }
  return true;
}

// The frame of a voice or Performance bulk: size, bytes 0 to 5 and, for the
// universal ones, the header. The classifier calls such a bulk with a data
// byte of 80 or more unsupported; here it counts as a rejected bulk.
bool HasVoiceOrPerformanceBulkFrame(const SysExMessage& m) {
  // 18 bytes are the six frame bytes, the ten header bytes, the checksum and F7, so the header
  // compare below stays inside the message. The low four bits of byte 2 are free.
  if (m.size() < 18 || m[0] != kF0 || m[1] != 0x43 || (m[2] & 0x70) != 0 || m.back() != kF7) return false;
  const auto universal = [&m](std::string_view header, uint8_t high, uint8_t low) {
    return m[3] == 0x7E && m[4] == high && m[5] == low && std::memcmp(m.data() + 6, header.data(), 10) == 0;
  };
  // Bytes 4 and 5 hold the size less 8 in seven-bit halves: 13 0A is 19 * 128 + 10 = 2442, for a
  // message of 2450 bytes.
  switch (m.size()) {
    case 101: return m[3] == 0x03 && m[4] == 0x00 && m[5] == 0x5D;
    case 4104: return m[3] == 0x04 && m[4] == 0x20 && m[5] == 0x00;
    case 2450: return universal(kHeaderPmem, 0x13, 0x0A);
    case 128: return universal(kHeaderPced, 0x00, 0x78);
    default: return false;
  }
}

}  // namespace

void AppendVarLen(std::vector<uint8_t>& out, uint32_t value) {
  // Five groups of seven bits cover all 32. They are collected low group first and written in
  // reverse: 480 gives 60 then 03, and goes out as 83 60. The loop runs once even for 0, which
  // needs a byte too.
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (n > 1) out.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
  out.push_back(groups[0]);
}

void AppendBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

std::vector<uint8_t> WriteSysExMidiFile(const std::vector<SysExMessage>& messages) {
  std::vector<uint8_t> track;
  bool first = true;
  for (const SysExMessage& m : messages) {
    if (!IsWholeMessage(m)) continue;
    // The flag is cleared only by a message that is written, so skipped ones at the start do not
    // delay the first.
    AppendVarLen(track, first ? 0 : kTicksBetweenMessages);
    first = false;
    track.push_back(kF0);
    // The length leaves out the F0, which is the event's status, but counts the F7: a message of
    // 101 bytes has length 100.
    AppendVarLen(track, static_cast<uint32_t>(m.size() - 1));
    track.insert(track.end(), m.begin() + 1, m.end());
  }
  // Delta time 0 and the end-of-track event.
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  // Header length 6, format 0, one track and a division of 01 E0, which is 480 ticks to the
  // quarter note; the gap between messages is thus one quarter note.
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
  AppendBigEndian32(file, static_cast<uint32_t>(track.size()));
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

// Bytes outside a message are skipped, and one still open at the end of the data is not returned.
std::vector<SysExMessage> SplitRawSysEx(const uint8_t* bytes, size_t size) {
  std::vector<SysExMessage> out;
  SysExMessage current;
  bool open = false;
  for (size_t i = 0; bytes != nullptr && i < size; ++i) {
    const uint8_t b = bytes[i];
    if (!open) {
      if (b == kF0) {
        open = true;
        current.assign(1, kF0);
      }
      continue;
    }
    if (b < 0x80) {
      current.push_back(b);
    } else if (b == kF7) {
      current.push_back(b);
      out.push_back(std::move(current));
      // A moved-from vector has no certain contents; clearing makes it empty.
      current.clear();
      open = false;
    } else {
      // Abandoned; an F0 here starts the next message.
      open = b == kF0;
      // In F0 01 F0 02 F7 the second F0 starts afresh and F0 02 F7 comes out. Another status byte,
      // such as 90, closes the message without output until the next F0.
      current.assign(open ? 1 : 0, kF0);
    }
  }
  return out;
}

std::vector<SysExMessage> ReadSysExMidiFile(const uint8_t* bytes, size_t size) {
  std::vector<SysExMessage> out;
  if (bytes == nullptr || size < 14 || std::memcmp(bytes, "MThd", 4) != 0) return out;
  // 64-bit positions: a length near 2^32 cannot wrap around.
  uint64_t at = 8 + uint64_t{BigEndian32(bytes + 4)};
  // The next chunk's eight-byte head must fit. The start follows the header's own length field, so
  // a header longer than 6 bytes is passed over whole.
  while (at + 8 <= size) {
    const uint8_t* chunk = bytes + at;
    // A chunk that claims more than the file holds is cut at the file's end, and the track is read
    // as far as it goes. Each round moves on by at least the eight head bytes, so the loop ends.
    const uint64_t end = std::min<uint64_t>(at + 8 + BigEndian32(chunk + 4), size);
    if (std::memcmp(chunk, "MTrk", 4) == 0) ReadTrack(bytes, static_cast<size_t>(at + 8), static_cast<size_t>(end), out);
    at = end;
  }
  return out;
}

std::vector<SysExMessage> SplitSysExFile(const uint8_t* bytes, size_t size) {
  if (bytes == nullptr || size == 0) return {};
  // A file with the MIDI mark is not tried as raw bytes afterwards, even when its tracks hold no
  // message.
  if (size > 3 && std::memcmp(bytes, "MThd", 4) == 0) return ReadSysExMidiFile(bytes, size);
  return SplitRawSysEx(bytes, size);
}

// Each message counts in messages, but only recognised bulks count as used or rejected; other
// kinds pass without a trace.
SysExFileContents DecodeSysExMessages(const std::vector<SysExMessage>& messages) {
  SysExFileContents c;
  bool acedHeld = false;
  uint8_t aced[kAcedBytes] = {};
  for (const SysExMessage& m : messages) {
    ++c.messages;
    const SysExClassification k = ClassifySysEx(m.data(), m.size());
    // Copied before the reset so that the VCED case can still see it. ACED, another message, VCED
    // therefore decodes the voice without the ACED.
    const bool acedBefore = acedHeld;
    acedHeld = false;  // the held ACED serves only the message right after it
    switch (k.kind) {
      case Tx81zMessageKind::AcedBulk:
        if (!k.checksumOk) {
          ++c.rejected;
          break;
        }
        // Only a good checksum gets this far; after a damaged ACED the VCED is decoded as if it
        // stood alone.
        std::memcpy(aced, k.data, kAcedBytes);
        acedHeld = true;
        ++c.used;
        break;
      case Tx81zMessageKind::VcedBulk: {
        if (!k.checksumOk) {
          ++c.rejected;
          break;
        }
        VoiceParams voice{};
        int clamped = 0;
        VoiceParamsFromVced(k.data, acedBefore ? aced : nullptr, voice, &clamped);
        c.clamped += clamped;
        AppendVoice(c, k.data + 77, -1, voice);
        ++c.used;
        break;
      }
      case Tx81zMessageKind::VmemBulk: {
        if (!k.checksumOk) {
          ++c.rejected;
          break;
        }
        // One record that fails rejects the whole bank, and neither its voices nor its clamped
        // count reach the result.
        std::vector<SysExFileVoice> voices;
        int clampedTotal = 0;
        bool ok = true;
        for (int slot = 0; slot < 32 && ok; ++slot) {
          const uint8_t* record = k.data + kVmemRecordBytes * static_cast<size_t>(slot);
          VoiceParams voice{};
          int clamped = 0;
          ok = DecodeVmemRecord(record, kVmemRecordBytes, voice, &clamped);
          clampedTotal += clamped;
          voices.push_back({PrintableName(record + 57, kVoiceNameLength), slot, voice});
        }
        if (!ok) {
          ++c.rejected;
          break;
        }
        for (auto& v : voices) c.voices.push_back(std::move(v));
        c.clamped += clampedTotal;
        // Voices of several banks add up, while the image is that of the last bank accepted.
        std::memcpy(c.vmemImage.data(), k.data, kVmemBankBytes);
        c.hasVmem = true;
        ++c.used;
        break;
      }
      case Tx81zMessageKind::PmemBulk: {
        if (!k.checksumOk) {
          ++c.rejected;
          break;
        }
        // The unit stores 24 Performances; records 24 to 31 are not read.
        std::vector<PcedRecord> records(24);
        bool ok = true;
        for (int slot = 0; slot < 24 && ok; ++slot) {
          ok = DecodePmemRecord(k.data + kPmemRecordBytes * static_cast<size_t>(slot), kPmemRecordBytes,
                                records[static_cast<size_t>(slot)]);
        }
        if (!ok) {
          ++c.rejected;
          break;
        }
        for (int slot = 0; slot < 24; ++slot) AppendPerformance(c, records[static_cast<size_t>(slot)], slot);
        ++c.used;
        break;
      }
      case Tx81zMessageKind::PcedBulk: {
        PcedRecord record;
        if (!k.checksumOk || !DecodePced(k.data, kPcedBytes, record)) {
          ++c.rejected;
          break;
        }
        AppendPerformance(c, record, -1);
        ++c.used;
        break;
      }
      case Tx81zMessageKind::Unsupported:
        if (HasVoiceOrPerformanceBulkFrame(m)) ++c.rejected;
        break;
      default:
        break;
    }
  }
  return c;
}

// Bare records have no header or checksum, so their shape must vouch for them: a size of whole
// records, zeros from byte 84 on and a printable name. One record that fails refuses the block and
// leaves the output as it was.
bool DecodeVmemRecords(const uint8_t* bytes, size_t size, SysExFileContents& out) {
  if (bytes == nullptr || size == 0 || size % kVmemRecordBytes != 0) return false;
  SysExFileContents c;
  c.headerless = 1;
  c.headerlessMark = true;
  for (size_t at = 0; at < size; at += kVmemRecordBytes) {
    const uint8_t* record = bytes + at;
    for (size_t i = 84; i < kVmemRecordBytes; ++i) {
      if (record[i] != 0) return false;
    }
    if (!AllPrintable(record + 57, kVoiceNameLength)) return false;
    VoiceParams voice{};
    int clamped = 0;
    if (!DecodeVmemRecord(record, kVmemRecordBytes, voice, &clamped)) return false;
    c.clamped += clamped;
    AppendVoice(c, record + 57, -1, voice);
  }
  c.records = static_cast<int32_t>(size / kVmemRecordBytes);
  out = std::move(c);
  return true;
}

// The name at byte 66 must be printable and the record must decode; there is no test for zero
// bytes as with VMEM.
bool DecodePmemRecords(const uint8_t* bytes, size_t size, SysExFileContents& out) {
  if (bytes == nullptr || size == 0 || size % kPmemRecordBytes != 0) return false;
  SysExFileContents c;
  c.headerless = 1;
  c.headerlessMark = true;
  for (size_t at = 0; at < size; at += kPmemRecordBytes) {
    const uint8_t* record = bytes + at;
    if (!AllPrintable(record + 66, kPerformanceNameLength)) return false;
    PcedRecord decoded;
    if (!DecodePmemRecord(record, kPmemRecordBytes, decoded)) return false;
    AppendPerformance(c, decoded, -1);
  }
  c.records = static_cast<int32_t>(size / kPmemRecordBytes);
  out = std::move(c);
  return true;
}

bool DecodeHeaderlessBank(const uint8_t* bytes, size_t size, SysExFileContents& out) {
  // Some sizes fit both: 2432 bytes are 19 VMEM records of 128 or 32 PMEM records of 76. VMEM is
  // tried first, with its extra test for zeros.
  return DecodeVmemRecords(bytes, size, out) || DecodePmemRecords(bytes, size, out);
}

SysExFileContents DecodeSysExFile(const uint8_t* bytes, size_t size) {
  const std::vector<SysExMessage> messages = SplitSysExFile(bytes, size);
  // A single whole message is enough to skip the bare-record attempt. If that attempt fails too,
  // the empty list gives empty contents.
  if (messages.empty()) {
    SysExFileContents headerless;
    if (DecodeHeaderlessBank(bytes, size, headerless)) return headerless;
  }
  return DecodeSysExMessages(messages);
}

}  // namespace vzor
