/*
 * Recognises incoming TX81Z system-exclusive messages and builds outgoing ones as byte vectors.
 * ClassifySysEx checks the outer frame, then picks the bulk or parameter-change path from the
 * upper nibble of byte 2; each path tests size, fixed bytes and ranges before it fills in the
 * result. The two format tables drive both the recognition of universal bulks and BulkDataSize.
 * Builders use the same layouts and the same checksum rule, so a change to a layout has to be made
 * on both sides. No state is kept between calls.
 */
#include "sysex/sysex_messages.h"

#include "sysex/tx81z_records.h"

#include <cstring>

namespace vzor {
namespace {

using Kind = Tx81zMessageKind;

constexpr uint8_t kSysExStart = 0xF0;
constexpr uint8_t kSysExEnd = 0xF7;
constexpr uint8_t kYamaha = 0x43;
constexpr uint8_t kUniversal = 0x7E;
constexpr size_t kHeaderSize = 10;
constexpr size_t kLmFrame = 18;  // F0 43 0n 7E hh ll, header, checksum, F7

// The four bulks tested one by one, after the table's four.
constexpr LmBulkFormat kOtherLmFormats[4] = {
    {kHeaderPmem, 2450, 0x13, 0x0A, 2432, Kind::PmemBulk},
    {kHeaderPced, 128, 0x00, 0x78, 110, Kind::PcedBulk},
    {kHeaderProgramTable, 274, 0x02, 0x0A, 256, Kind::ProgramTableBulk},
    {kHeaderAced, 41, 0x00, 0x21, 23, Kind::AcedBulk},
};

// Masking keeps a channel of 16 or more out of the upper nibble, which carries the message type:
// 16 becomes 0.
uint8_t Channel(int channel) { return static_cast<uint8_t>(channel & 0x0F); }
uint8_t Seven(int value) { return static_cast<uint8_t>(value & 0x7F); }

// Needs at least five bytes, which ClassifySysEx has checked. Each branch tests the exact size
// before it reads further, so the size tests must stay first.
void ClassifyParamChange(const uint8_t* m, size_t size, SysExClassification& r) {
  const uint8_t b2 = m[2];
  const uint8_t b3 = m[3];
  r.kind = Kind::Unsupported;  // a recognised pattern stays 1 unless its ranges pass
  if (b3 == 0x10) {
    if (size == 7) {
      if (m[4] <= 109 && m[5] <= 0x7F) r = {Kind::PcedParam, r.channel, m[4], m[5], -1, nullptr, false};
    } else if (size == 8 && m[4] == 0x7B) {
      const int pp = m[5], vv = m[6];
      // The highest value for each accepted parameter number; -1 marks a number that is not
      // accepted, which the max >= 0 test then turns away.
      const int max = pp == 1 ? 16 : pp == 3 ? 2 : (pp == 7 || pp == 8) ? 1 : -1;
      if (b2 <= 0x1F && max >= 0 && vv <= max) r = {Kind::SysParam, r.channel, pp, vv, -1, nullptr, false};
    } else if (size == 8 && m[4] == 0x7C) {
      if (m[5] <= 54 && m[6] <= 0x7F) r = {Kind::EffectParam, r.channel, m[5], m[6], -1, nullptr, false};
    } else if (size == 9 && m[4] == 0x7F) {
      // The value is split into seven-bit halves: 01 37 gives 1 * 128 + 55 = 183, the highest
      // accepted.
      const int value = m[6] * 128 + m[7];
      if (b2 <= 0x1F && m[5] <= 0x7F && m[6] <= 1 && m[7] <= 0x7F && value <= 183) {
        r = {Kind::ProgramTableEntry, r.channel, m[5], value, -1, nullptr, false};
      }
    } else if (size == 9 && (m[4] == 0x7D || m[4] == 0x7E)) {
      // Table 0 takes keys 0..11, one octave; table 1 takes all 128 keys.
      const int table = m[4] == 0x7D ? 0 : 1;
      const int keys = table == 0 ? 12 : 128;
      if (b2 <= 0x1F && m[5] < keys && m[6] >= 13 && m[6] <= 108 && m[7] <= 63) {
        // Note and fine step become one number in 64ths of a note: note 60 with fine 32 gives 60 *
        // 64 + 32 = 3872.
        r = {Kind::MicroTuneParam, r.channel, m[5], m[6] * 64 + m[7], table, nullptr, false};
      }
    }
  } else if (b3 == 0x12 && size == 7) {
    if (m[4] <= 93) r = {Kind::VcedParam, r.channel, m[4], m[5] & 0x7F, -1, nullptr, false};
  } else if (b3 == 0x13 && size == 7) {
    // Remote switches and ACED parameters share the 13 group and the size; only the number tells
    // them apart, 40..4B hex against 0..22.
    if (m[4] >= 0x40 && m[4] <= 0x4B) {
      r = {Kind::RemoteSwitch, r.channel, m[4], m[5] & 0x7F, -1, nullptr, false};
    } else if (m[4] <= 22) {
      r = {Kind::AcedParam, r.channel, m[4], m[5] & 0x7F, -1, nullptr, false};
    }
  }
}

// A bad checksum does not change the kind: data is still set and only checksumOk is false, so
// callers must test it before using the data. The caller must have matched the exact size already.
void AcceptBulk(const uint8_t* m, size_t size, Kind kind, size_t covered, SysExClassification& r) {
  // Every checksum covers the bytes from offset 6: a universal bulk's header
  // and data, a voice bulk's data only (it has no header).
  const bool voiceBulk = kind == Kind::VcedBulk || kind == Kind::VmemBulk;
  r.kind = kind;
  r.data = m + (voiceBulk ? 6 : 6 + kHeaderSize);
  r.checksumOk = VerifySysExChecksum(m + 6, covered, m[size - 2]);
}

void ClassifyLmBulk(const uint8_t* m, size_t size, SysExClassification& r) {
  r.kind = Kind::Unsupported;
  // Also keeps the header comparison below, which reads up to byte 15, inside the message.
  if (size < kLmFrame) return;
  // Returns true once the header matches, even when the rest of the frame is wrong. That ends the
  // search and leaves the kind Unsupported; false means only that the header is another one.
  auto check = [&](const LmBulkFormat& f) {
    if (std::memcmp(m + 6, f.header.data(), kHeaderSize) != 0) return false;
    if (size != f.messageSize || m[4] != f.lengthHigh || m[5] != f.lengthLow) return true;
    // The additional voice bulk is taken as long as its frame is right.
    if (f.kind != Kind::AcedBulk && (m[2] > 0x0F || !AllSevenBit(m + 6, size - 7))) return true;
    // The checksum covers the ten header bytes too, hence the sum.
    AcceptBulk(m, size, f.kind, kHeaderSize + f.dataSize, r);
    return true;
  };
  for (const LmBulkFormat& f : kLmBulkFormats) {
    if (check(f)) return;
  }
  for (const LmBulkFormat& f : kOtherLmFormats) {
    if (check(f)) return;
  }
}

// A known format with a wrong frame is Unsupported, an unknown format byte is NotTx81z.
void ClassifyBulk(const uint8_t* m, size_t size, SysExClassification& r) {
  switch (m[3]) {
    case 0x03:
      r.kind = Kind::Unsupported;
      if (size == 101 && m[4] == 0x00 && m[5] == 0x5D) AcceptBulk(m, size, Kind::VcedBulk, 93, r);
      return;
    case 0x04:
      r.kind = Kind::Unsupported;
      // 4104 is 6 leading bytes, 4096 data bytes, checksum and F7. The length 20 00 is 32 * 128 =
      // 4096, and the seven-bit test takes 4097 bytes to include the checksum.
      if (size == 4104 && m[2] <= 0x0F && m[4] == 0x20 && m[5] == 0x00 && AllSevenBit(m + 6, 4097)) {
        AcceptBulk(m, size, Kind::VmemBulk, 4096, r);
      }
      return;
    case kUniversal: ClassifyLmBulk(m, size, r); return;
    default: r.kind = Kind::NotTx81z; return;
  }
}

SysExMessage Frame(std::initializer_list<uint8_t> bytes) { return SysExMessage(bytes); }

// high and low must spell count in seven-bit halves, as 00 5D does for 93; they are not derived
// here.
SysExMessage VoiceBulk(int channel, uint8_t format, uint8_t high, uint8_t low, const uint8_t* data, size_t count) {
  SysExMessage m{kSysExStart, kYamaha, Channel(channel), format, high, low};
  m.insert(m.end(), data, data + count);
  m.push_back(Tx81zChecksum(data, count));
  m.push_back(kSysExEnd);
  return m;
}

}  // namespace

// Message size is data plus 18, and the length bytes count header plus data: for 256 data bytes
// 274 and 266, sent as 02 0A.
const LmBulkFormat kLmBulkFormats[4] = {
    {kHeaderSysSetup, 45, 0x00, 0x25, 27, Kind::SysSetupBulk},
    {kHeaderEffect, 73, 0x00, 0x41, 55, Kind::EffectBulk},
    {kHeaderOctaveTuning, 42, 0x00, 0x22, 24, Kind::OctaveTuningBulk},
    {kHeaderFullTuning, 274, 0x02, 0x0A, 256, Kind::FullTuningBulk},
};

size_t BulkDataSize(Tx81zMessageKind kind) {
  if (kind == Kind::VcedBulk) return 93;
  if (kind == Kind::VmemBulk) return 4096;
  for (const LmBulkFormat& f : kLmBulkFormats) {
    if (f.kind == kind) return f.dataSize;
  }
  for (const LmBulkFormat& f : kOtherLmFormats) {
    if (f.kind == kind) return f.dataSize;
  }
  return 0;
}

SysExClassification ClassifySysEx(const uint8_t* bytes, size_t size) {
  SysExClassification r;
  // The null and size tests come first because the later ones read the first and last bytes. On
  // this return channel stays 0.
  if (bytes == nullptr || size < 5 || bytes[0] != kSysExStart || bytes[size - 1] != kSysExEnd || bytes[1] != kYamaha) {
    return r;
  }
  r.channel = bytes[2] & 0x0F;
  switch ((bytes[2] >> 4) & 7) {
    case 0: ClassifyBulk(bytes, size, r); break;
    case 1: ClassifyParamChange(bytes, size, r); break;
    case 2: r.kind = Kind::Unsupported; break;  // dump requests are not answered
    default: break;
  }
  return r;
}

// Bytes 01 02 sum to 3 and give 7D, since 3 + 125 = 128 has its low seven bits clear. Unsigned
// wraparound does no harm, as 128 divides its modulus.
uint8_t Tx81zChecksum(const uint8_t* bytes, size_t count) {
  unsigned sum = 0;
  for (size_t i = 0; i < count; ++i) sum += bytes[i];
  return static_cast<uint8_t>((0u - sum) & 0x7F);
}

bool VerifySysExChecksum(const uint8_t* bytes, size_t count, uint8_t checksum) {
  unsigned sum = checksum;
  for (size_t i = 0; i < count; ++i) sum += bytes[i];
  return (sum & 0x7F) == 0;
}

SysExMessage BuildVmemRequest(int channel) {
  return Frame({kSysExStart, kYamaha, static_cast<uint8_t>(0x20 | Channel(channel)), 0x04, kSysExEnd});
}

// The header always fills ten bytes: a shorter one is padded with blanks, a longer one cut.
SysExMessage BuildLmRequest(int channel, std::string_view header) {
  SysExMessage m{kSysExStart, kYamaha, static_cast<uint8_t>(0x20 | Channel(channel)), kUniversal};
  for (size_t i = 0; i < kHeaderSize; ++i) m.push_back(i < header.size() ? static_cast<uint8_t>(header[i]) : ' ');
  m.push_back(kSysExEnd);
  return m;
}

SysExMessage BuildAcedRequest(int channel) { return BuildLmRequest(channel, kHeaderAced); }
SysExMessage BuildEffectRequest(int channel) { return BuildLmRequest(channel, kHeaderEffect); }
SysExMessage BuildMicroTuneRequest(int channel, bool full) {
  return BuildLmRequest(channel, full ? kHeaderFullTuning : kHeaderOctaveTuning);
}
SysExMessage BuildPmemRequest(int channel) { return BuildLmRequest(channel, kHeaderPmem); }
SysExMessage BuildProgramTableRequest(int channel) { return BuildLmRequest(channel, kHeaderProgramTable); }

// Null data gives a bulk with the header alone. The length has 14 bits, so count must not exceed
// 16373.
SysExMessage BuildLmBulk(int channel, std::string_view header, const uint8_t* data, size_t count) {
  if (data == nullptr) count = 0;
  const size_t length = kHeaderSize + count;
  SysExMessage m{kSysExStart, kYamaha, Channel(channel), kUniversal, static_cast<uint8_t>((length >> 7) & 0x7F),
                 static_cast<uint8_t>(length & 0x7F)};
  for (size_t i = 0; i < kHeaderSize; ++i) m.push_back(i < header.size() ? static_cast<uint8_t>(header[i]) : ' ');
  if (count > 0) m.insert(m.end(), data, data + count);
  // Starts at the header, as AcceptBulk expects of universal bulks.
  m.push_back(Tx81zChecksum(m.data() + 6, length));
  m.push_back(kSysExEnd);
  return m;
}

SysExMessage BuildAcedBulk(int channel, const uint8_t (&data)[23]) { return BuildLmBulk(channel, kHeaderAced, data, 23); }
SysExMessage BuildPcedBulk(int channel, const uint8_t (&data)[110]) { return BuildLmBulk(channel, kHeaderPced, data, 110); }
SysExMessage BuildPmemBulk(int channel, const uint8_t (&data)[2432]) { return BuildLmBulk(channel, kHeaderPmem, data, 2432); }
SysExMessage BuildVcedBulk(int channel, const uint8_t (&data)[93]) { return VoiceBulk(channel, 0x03, 0x00, 0x5D, data, 93); }
SysExMessage BuildVmemBulk(int channel, const uint8_t (&data)[4096]) { return VoiceBulk(channel, 0x04, 0x20, 0x00, data, 4096); }

SysExMessage BuildPcedParamChange(int channel, int param, int value) {
  return Frame({kSysExStart, kYamaha, static_cast<uint8_t>(0x10 | Channel(channel)), 0x10, Seven(param), Seven(value), kSysExEnd});
}
SysExMessage BuildVcedParamChange(int channel, int param, int value) {
  return Frame({kSysExStart, kYamaha, static_cast<uint8_t>(0x10 | Channel(channel)), 0x12, Seven(param), Seven(value), kSysExEnd});
}
SysExMessage BuildOperatorMaskChange(int channel, int mask) { return BuildVcedParamChange(channel, 93, mask & 0x0F); }
SysExMessage BuildAcedParamChange(int channel, int param, int value) {
  return Frame({kSysExStart, kYamaha, static_cast<uint8_t>(0x10 | Channel(channel)), 0x13, Seven(param), Seven(value), kSysExEnd});
}
SysExMessage BuildSysParamChange(int channel, int param, int value) {
  return Frame({kSysExStart, kYamaha, static_cast<uint8_t>(0x10 | Channel(channel)), 0x10, 0x7B, Seven(param), Seven(value),
                kSysExEnd});
}
SysExMessage BuildMemoryProtectChange(int channel, bool on) { return BuildSysParamChange(channel, 8, on ? 1 : 0); }
// Value 160 goes out as 01 20. Keep it within 0..183, or ClassifyParamChange would not accept the
// message.
SysExMessage BuildProgramTableEntryChange(int channel, int index, int value) {
  return Frame({kSysExStart, kYamaha, static_cast<uint8_t>(0x10 | Channel(channel)), 0x10, 0x7F, Seven(index),
                Seven(value >> 7), Seven(value), kSysExEnd});
}
// Keys 40..4B hex read back as remote switches; 0..22 would read back as ACED parameters.
SysExMessage BuildRemoteSwitch(int channel, int key, bool pressed) {
  return Frame({kSysExStart, kYamaha, static_cast<uint8_t>(0x10 | Channel(channel)), 0x13, Seven(key),
                static_cast<uint8_t>(pressed ? 0x7F : 0x00), kSysExEnd});
}

}  // namespace vzor
