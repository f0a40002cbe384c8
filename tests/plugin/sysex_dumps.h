/*
 * Builds voice parameters from the built-in init voice, packs them with the encoders and wraps the
 * result in bulk messages. The image helpers stop one step earlier and fill a raw bank, so a test
 * can import the same data with or without its SysEx frame. Voices are told apart by one output
 * level and records by their slot number, which lets a test trace an imported file back to its
 * source.
 */
#pragma once
// TX81Z dumps made with our own encoders, for the tests of SysEx file imports.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/file_io.h"
#include "presets/preset_library.h"
#include "sysex/performance_file.h"
#include "sysex/sysex_messages.h"
#include "sysex/tx81z_records.h"

namespace vzor::test {

using Bytes = std::vector<uint8_t>;

inline VoiceParams InitVoice() {
  nlohmann::json document;
  ParseJsonText(VoiceDocument::BuiltinInitVoiceText(), document);
  VoiceParams v{};
  VoiceDocument::ReadVoiceArray(v, document["voice"]);
  return v;
}

inline VoiceParams VoiceWith(int level) {
  VoiceParams v = InitVoice();
  v[kOpOutputLevel] = level;
  return v;
}

// The operator on/off switches travel as a separate message, not in the dump.
inline void ClearSwitches(VoiceParams& v) {
  // Each operator takes 19 consecutive entries, so for op 2 the index is 38 + kOpEnable. Clear
  // both sides before comparing a decoded voice with its source.
  for (int op = 0; op < 4; ++op) v[static_cast<size_t>(op * 19 + kOpEnable)] = 0;
}

// The encoder fills both blocks, but the message carries just the VCED part.
inline Bytes Vced(const VoiceParams& v, const char* name) {
  uint8_t vced[kVcedBytes], aced[kAcedBytes];
  EncodeVcedAced(v, name, vced, aced);
  return BuildVcedBulk(0, vced);
}

inline void BankImage(const std::vector<std::string>& names, uint8_t (&image)[kVmemBankBytes]) {
  VoiceParams voices[32];
  std::string_view views[32];
  // Names must hold at least 32 entries. Levels run from 50 in slot 0 to 81 in slot 31.
  for (int i = 0; i < 32; ++i) {
    voices[i] = VoiceWith(i + 50);
    views[i] = names[static_cast<size_t>(i)];
  }
  EncodeVmemBank(voices, views, image);
}

inline Bytes Vmem(const std::vector<std::string>& names) {
  uint8_t image[kVmemBankBytes];
  BankImage(names, image);
  return BuildVmemBulk(0, image);
}

inline std::vector<std::string> BankNames() {
  std::vector<std::string> names;
  for (int i = 0; i < 32; ++i) {
    char name[11];
    // Padding makes each name exactly ten characters, such as "Voice 5" and three spaces.
    std::snprintf(name, sizeof name, "Voice %-4d", i + 1);
    names.push_back(name);
  }
  return names;
}

// 32 PMEM records whose first part plays voice number `voice` with 2 notes.
inline void PmemImage(int voice, uint8_t (&image)[kPmemBankBytes], const char* prefix = "PERF") {
  for (int slot = 0; slot < 32; ++slot) {
    PcedRecord r;
    r.parts[0].maxNotes = 2;
    r.parts[0].voiceNumber = static_cast<uint8_t>(voice);
    char name[11];
    // Four, one and five columns give the ten characters copied below; the terminator stays out of
    // the record.
    std::snprintf(name, sizeof name, "%-4s %-5d", prefix, slot + 1);
    std::memcpy(r.name, name, 10);
    uint8_t record[kPmemRecordBytes];
    EXPECT_TRUE(EncodePmemRecord(r, record));
    std::memcpy(image + slot * kPmemRecordBytes, record, kPmemRecordBytes);
  }
}

inline Bytes Pmem(int voice, const char* prefix = "PERF") {
  uint8_t image[kPmemBankBytes];
  PmemImage(voice, image, prefix);
  return BuildPmemBulk(0, image);
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace vzor::test
