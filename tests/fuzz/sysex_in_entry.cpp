// The receive dispatcher on one real plug-in object, made once per process
// in a private folder, fed as the MIDI port's and as the host's SysEx. After
// every input the Performance model must still hold valid Performances, the
// stored banks must match the bytes they were decoded from, and the log of
// dropped messages must have stopped at its limit.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "fuzz_entries.h"
#include "kit/headless_host.h"
#include "plugin/kelvorin.h"
#include "sysex/sysex_file.h"
#include "sysex/tx81z_records.h"

namespace fuzz {
using namespace vzor;

Kelvorin& Plugin() {
  static kit::HeadlessHost* host = [] {
    // Logs, libraries and settings of the object stay out of the user's home.
    static char folder[] = "/tmp/kelvorin-fuzz-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    });
    for (const char* name : {"HOME", "TMPDIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
      setenv(name, folder, 1);
    }
    auto* h = new kit::HeadlessHost(kit::EAPI::kAPIVST3);
    h->Reset(48000.0, 64);
    return h;
  }();
  return host->PlugAs<Kelvorin>();
}

namespace {

bool AllZero(const uint8_t* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

void CheckModel(Kelvorin& k) {
  std::lock_guard<std::mutex> lock(k.StateMutex());
  const PerformanceModel& m = k.Model();
  Require(PerformanceState::IsValid(m.activePerformance), "active Performance invalid");
  Require(PerformanceState::IsValid(m.dormantPerformance), "dormant Performance invalid");

  const PerformanceBank& pmem = m.pmemBank;
  for (size_t slot = 0; slot < 32; ++slot) {
    if (!pmem.received) {
      Require(!pmem.slotValid[slot], "PMEM slot valid before any bank");
      continue;
    }
    PcedRecord again{};
    const bool valid = DecodePmemRecord(pmem.raw + kPmemRecordBytes * slot, kPmemRecordBytes, again);
    Require(valid == pmem.slotValid[slot], "PMEM slot flag differs from its bytes");
    if (valid) Require(std::memcmp(&again, &pmem.records[slot], sizeof again) == 0, "PMEM record differs from its bytes");
  }
  if (!pmem.received) Require(AllZero(pmem.raw, sizeof pmem.raw), "PMEM bytes before any bank");

  const InternalVoiceBank& vmem = m.internalVmemBank;
  if (!vmem.received) {
    Require(AllZero(vmem.raw, sizeof vmem.raw) && vmem.Voice(0) == nullptr, "VMEM contents before any bank");
  } else {
    for (size_t slot = 0; slot < 32; ++slot) {
      VoiceParams again;
      InitVoiceParams(again);
      Require(DecodeVmemRecord(vmem.raw + kVmemRecordBytes * slot, kVmemRecordBytes, again, nullptr),
              "stored VMEM record does not decode");
      Require(again == vmem.voices[slot], "VMEM voice differs from its bytes");
    }
  }
}

}  // namespace

// Byte 0 chooses the way in (bit 0: the host's ring and the idle drain, else
// the MIDI port); the rest is split into whole messages, or given as one
// message when it holds none.
void SysExIn(const uint8_t* data, size_t size) {
  if (size == 0) return;
  Kelvorin& k = Plugin();
  {
    // Each input starts from the unit's default system setup: one input
    // that turns Exclusive off would otherwise close the door on all others.
    std::lock_guard<std::mutex> lock(k.StateMutex());
    k.Model().programReceive = ProgramReceiveSetup{};
  }
  const bool fromHost = (data[0] & 1) != 0;
  std::vector<SysExMessage> messages = SplitRawSysEx(data + 1, size - 1);
  if (messages.empty()) messages.emplace_back(data + 1, data + size);
  for (const SysExMessage& m : messages) {
    if (m.empty() || m.size() > 1u << 20) continue;
    if (fromHost) {
      k.ProcessSysEx(kit::ISysEx(0, m.data(), static_cast<int32_t>(m.size())));
      k.HostSysExIn();
    } else {
      k.SysExIn(m.data(), static_cast<int>(m.size()), true);
    }
    CheckModel(k);
    Require(k.SysExDroppedLines() <= 100, "more than 100 dropped lines");
  }
}

}  // namespace fuzz
