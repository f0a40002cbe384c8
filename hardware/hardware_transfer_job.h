#pragma once
// A paced transfer to the unit: a list of messages sent one per due tick at
// MIDI speed, answered once when all went out or when a send failed; and a
// Performance send waiting for the unit's banks before it can be built.
//
// Threads: UI thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vzor {

struct HardwareTransferJob {
  std::vector<std::vector<uint8_t>> messages;
  uint64_t nextIndex = 0;
  int64_t nextSendMs = 0;
  std::string operation;
  nlohmann::json reply;
  std::array<uint8_t, 4096> vmemImage{};
  bool storeVmem = true;
  bool storePmem = false;  // only with storeVmem
  std::array<uint8_t, 2432> pmemImage{};
  // Messages that were pending on the link when the job started and went
  // out in front of its own.
  uint64_t prefixCount = 0;
};
std::unique_ptr<HardwareTransferJob> MakeHardwareTransferJob();

struct PendingPerformanceSend {
  int32_t startSlot = 0;
  bool storePmem = true;
  int32_t pmemSlot = 0;
  int32_t channel = 0;
  int32_t stage = 0;  // 0 waiting for the I bank, 1 for the performance memory
  int64_t deadlineMs = 0;
};
std::unique_ptr<PendingPerformanceSend> MakePendingPerformanceSend(int32_t startSlot, bool storePmem, int32_t pmemSlot,
                                                                   int32_t channel);

}  // namespace vzor
