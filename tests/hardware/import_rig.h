#pragma once
// What the import and transfer tests share: a linked rig whose unit holds
// a known Performance and banks, labels for what went over the wire, and a
// snapshot of the unit's state that an import must leave as it found it.

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/voice_params.h"
#include "link_rig.h"
#include "sysex/tx81z_records.h"

namespace vzor::test {

// A short name for a message on the wire.
inline std::string Label(const Bytes& m) {
  if (m.size() == 2 && (m[0] & 0xF0) == 0xC0) return "pc" + std::to_string(m[1]);
  if (m.size() < 5 || m[0] != 0xF0 || m[1] != 0x43) return "other";
  const int group = m[2] >> 4;
  if (group == 2) {
    if (m[3] == 0x04) return "req:VMEM";
    if (m.size() == 15) return "req:" + std::string(m.begin() + 8, m.begin() + 14);
  }
  if (group == 1 && m.size() == 8 && m[3] == 0x10 && m[4] == 0x7B) {
    return "sys" + std::to_string(m[5]) + "=" + std::to_string(m[6]);
  }
  if (group == 1 && m.size() == 9 && m[3] == 0x10 && m[4] == 0x7F && m[5] == 0x7F) {
    return "e128=" + std::to_string(m[6] << 7 | m[7]);
  }
  if (group == 1 && m.size() == 7 && m[3] == 0x13) {
    return "sw" + std::to_string(m[4] == 0x43 ? 43 : m[4] == 0x44 ? 44 : m[4]) + (m[5] ? "+" : "-");
  }
  if (group == 0 && m[3] == 0x03) return "bulk:VCED";
  if (group == 0 && m[3] == 0x04) return "bulk:VMEM";
  if (group == 0 && m[3] == 0x7E && m.size() > 16) return "bulk:" + std::string(m.begin() + 10, m.begin() + 16);
  return "other";
}

inline std::vector<std::string> Labels(const std::vector<Sent>& sent) {
  std::vector<std::string> out;
  for (const auto& s : sent) out.push_back(Label(s.bytes));
  return out;
}

// The part of the unit's state that an import changes and puts back.
struct UnitSnapshot {
  int programChangeSwitch, entry128, mode;
  std::vector<uint8_t> vced, aced, pced;
  explicit UnitSnapshot(const tx81zsim::Tx81zSim& s)
      : programChangeSwitch(s.programChangeSwitch), entry128(s.programTable[127]), mode(s.mode),
        vced(s.vced, s.vced + 93), aced(s.aced, s.aced + 23), pced(s.pced, s.pced + 110) {}
  bool operator==(const UnitSnapshot&) const = default;
};

// A record with distinct voices and output assigns in its eight parts.
inline PcedRecord TestPced(const char* name, int voiceBase) {
  PcedRecord r;
  for (int c = 0; c < kPartCount; ++c) {
    r.parts[c].maxNotes = 1;
    r.parts[c].voiceNumber = static_cast<uint8_t>((voiceBase + 19 * c) % 160);
    r.parts[c].output = static_cast<uint8_t>(c % 4);
  }
  std::memset(r.name, ' ', sizeof r.name);
  std::memcpy(r.name, name, std::min<size_t>(std::strlen(name), sizeof r.name));
  return r;
}

// A rig whose link knows the unit (channel, mode) and has nothing to do.
class ImportRig : public LinkRig {
public:
  ImportRig() {
    uint8_t pced[kPcedBytes];
    EXPECT_TRUE(EncodePced(TestPced("UNIT PERF", 3), pced));
    std::memcpy(sim.pced, pced, sizeof pced);
    sim.programChangeSwitch = 2;
    sim.programTable[127] = 77;
    std::memcpy(sim.vced, sim.voices[5].vced, 93);
    std::memcpy(sim.aced, sim.voices[5].aced, 23);
    {
      std::lock_guard<std::mutex> lock(k().StateMutex());
      k().Model().programReceive.memoryProtect = false;
    }
    EXPECT_TRUE(RunUntil([&] { return !link().Busy(); }, 20000));
    Take();
  }
  // The unit's I bank and performance memory with valid records.
  void FillBanks() {
    for (int j = 0; j < 32; ++j) {
      VoiceParams voice;
      const tx81zsim::Voice& v = sim.voices[static_cast<size_t>(j)];
      VoiceParamsFromVced(v.vced, v.aced, voice, nullptr);
      EncodeVmemRecord(voice, "BANK " + std::to_string(j + 1), sim.iBank.data() + j * 128);
    }
    for (int i = 0; i < 32; ++i) {
      uint8_t record[kPmemRecordBytes];
      const std::string name = i == 4 ? "" : "MEM " + std::to_string(i + 1);
      EXPECT_TRUE(EncodePmemRecord(TestPced(name.c_str(), i), record));
      std::copy(record, record + kPmemRecordBytes, sim.pmem.begin() + i * static_cast<long>(kPmemRecordBytes));
    }
  }
  std::filesystem::path Folder(const std::string& leaf) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("kelvorin-hw-" + std::to_string(::getpid()) + "-" + leaf);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
  }
};

}  // namespace vzor::test
