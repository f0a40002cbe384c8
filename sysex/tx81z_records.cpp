#include "sysex/tx81z_records.h"

#include <array>
#include <cstring>

namespace vzor {
namespace {

// One bit field of a packed record and the byte of the unpacked record it
// holds. The same table packs and unpacks, so both directions agree.
struct PackedField {
  uint8_t packed;  // byte in the packed record
  uint8_t shift;
  uint8_t bits;
  uint8_t aced;    // 1: the field belongs to the ACED record
  uint8_t byte;    // byte in the VCED / ACED (or PCED) record
};

constexpr size_t kVmemFieldCount = 4 * 18 + 44;

// The VMEM record; operator slot s holds operators 4, 2, 3, 1 as the VCED does.
constexpr std::array<PackedField, kVmemFieldCount> MakeVmemFields() {
  std::array<PackedField, kVmemFieldCount> f{};
  size_t n = 0;
  auto add = [&](int packed, int shift, int bits, int aced, int byte) {
    f[n++] = {static_cast<uint8_t>(packed), static_cast<uint8_t>(shift), static_cast<uint8_t>(bits),
              static_cast<uint8_t>(aced), static_cast<uint8_t>(byte)};
  };
  for (int s = 0; s < 4; ++s) {
    const int v = 13 * s, p = 10 * s, a = 5 * s;
    for (int i = 0; i < 6; ++i) add(p + i, 0, 7, 0, v + i);  // rates, D1L, level scaling
    add(p + 6, 6, 1, 0, v + 8);   // amplitude mod enable
    add(p + 6, 3, 3, 0, v + 7);   // EG bias sensitivity
    add(p + 6, 0, 3, 0, v + 9);   // key velocity sensitivity
    add(p + 7, 0, 7, 0, v + 10);  // output level
    add(p + 8, 0, 7, 0, v + 11);  // coarse frequency
    add(p + 9, 3, 2, 0, v + 6);   // rate scaling
    add(p + 9, 0, 3, 0, v + 12);  // detune
    add(73 + 2 * s, 4, 2, 1, a + 4);  // EG shift
    add(73 + 2 * s, 3, 1, 1, a + 0);  // fixed frequency
    add(73 + 2 * s, 0, 3, 1, a + 1);  // fixed range
    add(74 + 2 * s, 4, 3, 1, a + 3);  // waveform
    add(74 + 2 * s, 0, 4, 1, a + 2);  // fine frequency
  }
  add(40, 6, 1, 0, 58);  // LFO sync
  add(40, 3, 3, 0, 53);  // feedback
  add(40, 0, 3, 0, 52);  // algorithm
  for (int i = 0; i < 4; ++i) add(41 + i, 0, 7, 0, 54 + i);  // LFO speed, delay, PMD, AMD
  add(45, 4, 3, 0, 60);  // pitch modulation sensitivity
  add(45, 2, 2, 0, 61);  // amplitude modulation sensitivity
  add(45, 0, 2, 0, 59);  // LFO wave
  add(46, 0, 7, 0, 62);  // transpose
  add(47, 0, 7, 0, 64);  // pitch bend range
  add(48, 4, 1, 0, 70);  // chorus
  add(48, 3, 1, 0, 63);  // poly/mono
  add(48, 2, 1, 0, 68);  // sustain
  add(48, 1, 1, 0, 69);  // portamento foot switch
  add(48, 0, 1, 0, 65);  // portamento mode
  add(49, 0, 7, 0, 66);  // portamento time
  add(50, 0, 7, 0, 67);  // foot volume
  for (int i = 0; i < 6; ++i) add(51 + i, 0, 7, 0, 71 + i);   // wheel and breath ranges
  for (int i = 0; i < 10; ++i) add(57 + i, 0, 7, 0, 77 + i);  // name
  for (int i = 0; i < 6; ++i) add(67 + i, 0, 7, 0, 87 + i);   // the six further bytes
  for (int i = 0; i < 3; ++i) add(81 + i, 0, 7, 1, 20 + i);   // reverb rate, foot ranges
  return f;
}
constexpr auto kVmemFields = MakeVmemFields();
static_assert(kVmemFields.back().packed == 83);

// The PMEM record against the PCED: one field per PCED byte.
constexpr std::array<PackedField, kPcedBytes> MakePmemFields() {
  std::array<PackedField, kPcedBytes> f{};
  size_t n = 0;
  auto add = [&](int packed, int shift, int bits, int pced) {
    f[n++] = {static_cast<uint8_t>(packed), static_cast<uint8_t>(shift), static_cast<uint8_t>(bits), 0,
              static_cast<uint8_t>(pced)};
  };
  for (int p = 0; p < kPartCount; ++p) {
    const int m = 8 * p, c = 12 * p;
    add(m, 0, 4, c + 0);      // max notes
    add(m, 4, 1, c + 1);      // voice number bit 7
    add(m, 5, 2, c + 9);      // output assign
    add(m + 1, 0, 7, c + 2);  // voice number bits 0..6
    add(m + 2, 0, 5, c + 3);  // receive channel
    add(m + 2, 5, 2, c + 10); // LFO select
    add(m + 3, 0, 7, c + 4);  // low note
    add(m + 4, 0, 7, c + 5);  // high note
    add(m + 5, 0, 7, c + 6);  // detune
    add(m + 6, 0, 6, c + 7);  // note shift
    add(m + 6, 6, 1, c + 11); // micro-tune switch
    add(m + 7, 0, 7, c + 8);  // volume
  }
  add(64, 0, 7, 96);  // micro-tune table
  add(65, 0, 1, 97);  // assign mode
  add(65, 1, 2, 98);  // effect select
  add(65, 3, 4, 99);  // micro-tune key
  for (int i = 0; i < kPerformanceNameLength; ++i) add(66 + i, 0, 7, 100 + i);
  return f;
}
constexpr auto kPmemFields = MakePmemFields();

constexpr uint8_t Mask(const PackedField& f) { return static_cast<uint8_t>((1u << f.bits) - 1u); }

void WriteName(std::string_view name, uint8_t* out) {
  for (int i = 0; i < kVoiceNameLength; ++i) {
    out[i] = static_cast<uint8_t>(static_cast<size_t>(i) < name.size() ? name[static_cast<size_t>(i)] & 0x7F : ' ');
  }
}

}  // namespace

bool AllSevenBit(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (bytes[i] >= 0x80) return false;
  }
  return true;
}

bool DecodePced(const uint8_t* bytes, size_t size, PcedRecord& out) {
  if (bytes == nullptr || size != kPcedBytes || !AllSevenBit(bytes, size)) return false;
  PcedRecord r;
  for (int p = 0; p < kPartCount; ++p) {
    const uint8_t* b = bytes + 12 * p;
    const int voice = (b[1] & 1) * 128 + b[2];  // only bit 0 of the high byte counts
    if (voice > kMaxVoiceNumber || b[11] > 1) return false;
    PerformancePart& part = r.parts[p];
    part.maxNotes = b[0];
    part.voiceNumber = static_cast<uint8_t>(voice);
    part.receiveChannel = b[3];
    part.lowNote = b[4];
    part.highNote = b[5];
    part.detune = b[6];
    part.noteShift = b[7];
    part.volume = b[8];
    part.output = b[9];
    part.lfoSelect = b[10];
    part.microTune = b[11] != 0;
  }
  if (bytes[97] > 1) return false;
  r.microTuneTable = bytes[96];
  r.assignMode = bytes[97] != 0;
  r.effectSelect = bytes[98];
  r.microTuneKey = bytes[99];
  std::memcpy(r.name, bytes + 100, kPerformanceNameLength);
  // The unit plays eight voices: every part and their sum within 8.
  if (!ArePerformancePartsValid(r, kUnitVoices)) return false;
  out = r;
  return true;
}

bool EncodePced(const PcedRecord& record, uint8_t (&out)[kPcedBytes]) {
  if (!ArePerformancePartsValid(record, kUnitVoices)) return false;
  for (int p = 0; p < kPartCount; ++p) {
    const PerformancePart& part = record.parts[p];
    uint8_t* b = out + 12 * p;
    b[0] = part.maxNotes;
    b[1] = static_cast<uint8_t>(part.voiceNumber >> 7);
    b[2] = part.voiceNumber & 0x7F;
    b[3] = part.receiveChannel;
    b[4] = part.lowNote;
    b[5] = part.highNote;
    b[6] = part.detune;
    b[7] = part.noteShift;
    b[8] = part.volume;
    b[9] = part.output;
    b[10] = part.lfoSelect;
    b[11] = part.microTune != 0;  // the rule leaves these switches unbounded; the unit takes 0 or 1
  }
  out[96] = record.microTuneTable;
  out[97] = record.assignMode != 0;
  out[98] = record.effectSelect;
  out[99] = record.microTuneKey;
  std::memcpy(out + 100, record.name, kPerformanceNameLength);
  return true;
}

bool DecodePmemRecord(const uint8_t* bytes, size_t size, PcedRecord& out) {
  if (bytes == nullptr || size != kPmemRecordBytes || !AllSevenBit(bytes, size)) return false;
  uint8_t pced[kPcedBytes] = {};
  for (const PackedField& f : kPmemFields) pced[f.byte] = static_cast<uint8_t>((bytes[f.packed] >> f.shift) & Mask(f));
  return DecodePced(pced, sizeof pced, out);
}

bool EncodePmemRecord(const PcedRecord& record, uint8_t (&out)[kPmemRecordBytes]) {
  uint8_t pced[kPcedBytes];
  if (!EncodePced(record, pced)) return false;
  std::memset(out, 0, sizeof out);
  for (const PackedField& f : kPmemFields) out[f.packed] |= static_cast<uint8_t>((pced[f.byte] & Mask(f)) << f.shift);
  return true;
}

bool DecodeVmemRecord(const uint8_t* bytes, size_t size, VoiceParams& out, int* clampCount) {
  if (clampCount) *clampCount = 0;
  if (bytes == nullptr || size != kVmemRecordBytes || !AllSevenBit(bytes, size)) return false;
  uint8_t vced[kVcedBytes] = {};
  uint8_t aced[kAcedBytes] = {};
  for (const PackedField& f : kVmemFields) {
    (f.aced ? aced : vced)[f.byte] = static_cast<uint8_t>((bytes[f.packed] >> f.shift) & Mask(f));
  }
  // Starts from the default voice, so the operator switches come back on.
  VoiceParams voice{};
  VoiceParamsFromVced(vced, aced, voice, clampCount);
  out = voice;
  return true;
}

void EncodeVcedAced(const VoiceParams& voice, std::string_view name, uint8_t (&vced)[kVcedBytes],
                    uint8_t (&aced)[kAcedBytes]) {
  std::memset(vced, 0, sizeof vced);
  std::memset(aced, 0, sizeof aced);
  for (int i = 0; i < kVoiceParamCount; ++i) {
    const VoiceParamLocation where = VoiceParamRecordLocation(i);
    const auto low = static_cast<uint8_t>(voice[static_cast<size_t>(i)] & 0xFF);
    if (where.block == VoiceParamBlock::Vced) vced[where.byte] = low;
    else if (where.block == VoiceParamBlock::Aced) aced[where.byte] = low;
  }
  WriteName(name, vced + 77);
  static constexpr uint8_t kFurther[6] = {0x63, 0x63, 0x63, 0x32, 0x32, 0x32};
  std::memcpy(vced + 87, kFurther, sizeof kFurther);
}

void EncodeVmemRecord(const VoiceParams& voice, std::string_view name, uint8_t* out128) {
  uint8_t vced[kVcedBytes];
  uint8_t aced[kAcedBytes];
  EncodeVcedAced(voice, name, vced, aced);
  std::memset(out128, 0, kVmemRecordBytes);
  for (const PackedField& f : kVmemFields) {
    out128[f.packed] |= static_cast<uint8_t>(((f.aced ? aced : vced)[f.byte] & Mask(f)) << f.shift);
  }
}

void EncodeVmemBank(const VoiceParams (&voices)[32], const std::string_view (&names)[32],
                    uint8_t (&out)[kVmemBankBytes]) {
  for (size_t i = 0; i < 32; ++i) EncodeVmemRecord(voices[i], names[i], out + kVmemRecordBytes * i);
}

bool DecodePmemBulk(PerformanceBank& out, const uint8_t* bytes, size_t size) {
  if (bytes == nullptr || size != kPmemBankBytes || !AllSevenBit(bytes, size)) return false;
  for (size_t slot = 0; slot < 32; ++slot) {
    out.records[slot] = PcedRecord{};
    out.slotValid[slot] = DecodePmemRecord(bytes + kPmemRecordBytes * slot, kPmemRecordBytes, out.records[slot]);
  }
  std::memcpy(out.raw, bytes, kPmemBankBytes);
  out.received = true;
  return true;
}

bool DecodeVmemBulk(InternalVoiceBank& out, const uint8_t* bytes, size_t size, int* clampCount) {
  if (clampCount) *clampCount = 0;
  if (bytes == nullptr || size != kVmemBankBytes) return false;
  std::array<VoiceParams, 32> voices;
  int total = 0;
  for (size_t slot = 0; slot < 32; ++slot) {
    int clamps = 0;
    InitVoiceParams(voices[slot]);
    if (!DecodeVmemRecord(bytes + kVmemRecordBytes * slot, kVmemRecordBytes, voices[slot], &clamps)) return false;
    total += clamps;
  }
  std::memcpy(out.raw, bytes, kVmemBankBytes);
  out.voices = voices;
  out.received = true;
  if (clampCount) *clampCount = total;
  return true;
}

bool DecodeProgramTable(ProgramChangeTable& out, const uint8_t* bytes, size_t size) {
  if (bytes == nullptr || size != kProgramTableBytes) return false;
  for (size_t p = 0; p < 128; ++p) {
    const uint8_t high = bytes[2 * p], low = bytes[2 * p + 1];
    if (high > 1 || low > 0x7F || high * 128 + low > kMaxProgramTarget) return false;
  }
  for (size_t p = 0; p < 128; ++p) {
    out.entries[p] = static_cast<uint8_t>(bytes[2 * p] * 128 + bytes[2 * p + 1]);
    out.set[p] = 1;
  }
  return true;
}

void EncodeProgramTable(const uint8_t (&entries)[128], uint8_t (&out)[kProgramTableBytes]) {
  for (size_t p = 0; p < 128; ++p) {
    out[2 * p] = static_cast<uint8_t>((entries[p] >> 7) & 1);
    out[2 * p + 1] = entries[p] & 0x7F;
  }
}

bool EncodePerformanceData(const PerformanceState& state, uint8_t (&out)[kPerformanceDataBytes]) {
  if (!PerformanceState::IsValid(state)) return false;
  uint8_t data[kPerformanceDataBytes] = {};
  data[0] = 1;
  data[1] = static_cast<uint8_t>(state.controllerReceiveMode & 0xFF);
  data[2] = static_cast<uint8_t>(state.pitchBendReceiveMode & 0xFF);
  data[3] = static_cast<uint8_t>((state.tuning.IsPresent(kOctaveTable) ? 1 : 0) | (state.tuning.IsPresent(kFullTable) ? 2 : 0));
  uint8_t pced[kPcedBytes];
  if (!EncodePced(ProjectPerformanceForHardware(state.pced), pced)) return false;
  std::memcpy(data + 4, pced, kPcedBytes);
  uint8_t effect[kEffectDataSize];
  EffectDataToSysEx(state.effect, effect);
  std::memcpy(data + 114, effect, kEffectDataSize);
  uint8_t voices[kPartVoiceBytes];
  PartVoicesToBytes(state, voices);
  std::memcpy(data + 169, voices, kPartVoiceBytes);
  state.tuning.EncodeOctave(data + 1001, kOctaveTableBytes);  // zeros when absent
  if (state.tuning.IsPresent(kFullTable)) EncodeFullMicroTune(state.tuning.full, data + 1025, kFullTableBytes);
  std::memcpy(out, data, sizeof data);
  return true;
}

}  // namespace vzor
