// Paced transfers to the simulated TX81Z and the Performance send that
// reads the unit's banks first, in simulated time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "import_rig.h"
#include "sysex/sysex_messages.h"

namespace vzor {
namespace {

using test::ImportRig;
using test::Labels;
using testsupport::LogMark;

PerformanceState TwoParts() {
  PerformanceState s;
  s.pced.parts[0].maxNotes = 4;
  s.pced.parts[1].maxNotes = 2;
  s.pced.parts[1].receiveChannel = 1;
  s.partVoices[1][0] = 17;  // a second distinct voice
  std::memcpy(s.pced.name, "SENT PERF ", 10);
  return s;
}

class SendRig : public ImportRig {
public:
  SendRig() {
    FillBanks();
    Activate(TwoParts());
    RunFor(100);
    Take();
  }
  // As the editor's operation starts it: the I bank request, marked as our
  // own, and the pending record.
  void Start(bool storePmem) {
    const int ch = link().Channel();
    ASSERT_TRUE(k().SysExOut(BuildVmemRequest(ch)));
    link().MarkOwnSend(HardwareLink::kOwnSend);
    auto p = MakePendingPerformanceSend(0, storePmem, 3, ch);
    p->deadlineMs = now + 6000;
    link().pendingPerformanceSend = std::move(p);
  }
  bool Idle(int64_t maxMs) {
    return RunUntil([&] { return !link().pendingPerformanceSend && !link().TransferJobActive(); }, maxMs);
  }
  std::vector<uint8_t> BankHere(bool pmem) {
    std::lock_guard<std::mutex> lock(k().StateMutex());
    const PerformanceModel& m = k().Model();
    return pmem ? std::vector<uint8_t>(std::begin(m.pmemBank.raw), std::end(m.pmemBank.raw))
                : std::vector<uint8_t>(std::begin(m.internalVmemBank.raw), std::end(m.internalVmemBank.raw));
  }
};

TEST(PerformanceSend, StoresTheSameBanksOnBothSidesAndIgnoresTheEcho) {
  for (bool storePmem : {false, true}) {
    SendRig rig;
    const auto pmemBefore = rig.sim.pmem;
    LogMark mark;
    rig.Start(storePmem);
    ASSERT_TRUE(rig.Idle(15000));
    const std::vector<std::string> expected =
        storePmem ? std::vector<std::string>{"req:VMEM", "req:8976PM", "sys8=0", "bulk:VMEM", "bulk:8976PE", "bulk:8976PM"}
                  : std::vector<std::string>{"req:VMEM", "sys8=0", "bulk:VMEM", "bulk:8976PE"};
    const auto sent = rig.Take();
    EXPECT_EQ(Labels(sent), expected) << storePmem;
    // The voice bank's cable time and the unit's store time before the PCED.
    const size_t vmem = storePmem ? 3 : 2;
    EXPECT_GE(sent[vmem + 1].at - sent[vmem].at, 1314 + 1000);
    EXPECT_EQ(mark.Lines("PresetAction: sendPerformanceToHardware -> ok").size(), 1u);
    EXPECT_EQ(rig.BankHere(false), rig.sim.iBank);
    if (storePmem) {
      EXPECT_EQ(rig.BankHere(true), rig.sim.pmem);
      EXPECT_NE(rig.sim.pmem, pmemBefore);  // memory 4 holds the Performance now
    }
    rig.RunFor(500);
    EXPECT_EQ(mark.Lines("SysExIn: Performance transfer PCED echo ignored").size(), 1u);
    EXPECT_EQ(std::memcmp(rig.sim.pced + 100, "SENT PERF ", 10), 0);
  }
}

TEST(PerformanceSend, AMissingPerformanceMemoryWritesNothing) {
  SendRig rig;
  rig.sim.faults.dropAnswer = rig.sim.answers + 1;  // the I bank arrives, the PMEM never
  LogMark mark;
  rig.Start(true);
  rig.RunFor(6000);
  EXPECT_TRUE(mark.Lines("PresetAction: sendPerformanceToHardware").empty());
  ASSERT_TRUE(rig.Idle(1000));
  EXPECT_EQ(mark.Lines("PresetAction: sendPerformanceToHardware -> error: The TX81Z did not send its performance "
                       "memory, so nothing was written.")
                .size(),
            1u);
  EXPECT_EQ(Labels(rig.Take()), (std::vector<std::string>{"req:VMEM", "req:8976PM"}));
  EXPECT_EQ(rig.sim.vmemBulks + rig.sim.pmemBulks + rig.sim.pcedBulks, 0);
}

TEST(PerformanceSend, AFailedSendStopsTheTransferAndStoresNoBank) {
  SendRig rig;
  LogMark mark;
  rig.Start(true);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.sim.vmemBulks == 1; }, 10000));
  const auto bankHere = rig.BankHere(false);
  rig.loopback().Fail(&testsupport::LoopbackMidi::Failures::send, "the cable is gone");
  ASSERT_TRUE(rig.Idle(5000));
  EXPECT_EQ(mark.Lines("PresetAction: sendPerformanceToHardware -> error: Sending to the MIDI OUT port failed after 2 "
                       "of 4 messages. Check the MIDI OUT selection.")
                .size(),
            1u);
  EXPECT_EQ(rig.BankHere(false), bankHere);
  EXPECT_EQ(rig.link().pcedEchoUntilMs, 0);
}

TEST(HardwareTransfer, WhatWaitedOnTheLinkGoesFirstAndIsNotCounted) {
  ImportRig rig;
  const int ch = rig.link().Channel();
  const auto bankHere = [&] {
    std::lock_guard<std::mutex> lock(rig.k().StateMutex());
    const auto& raw = rig.k().Model().internalVmemBank.raw;
    return std::vector<uint8_t>(std::begin(raw), std::end(raw));
  };
  const auto before = bankHere();
  rig.link().QueueSend(BuildSysParamChange(ch, 0, 60), -1);
  rig.link().QueueSend(BuildSysParamChange(ch, 0, 61), -1);
  rig.link().pendingModeSwitch = std::make_unique<PendingModeSwitch>();
  rig.link().pendingModeSwitch->messages.push_back(BuildRemoteSwitch(ch, 0x43, true));
  rig.link().pendingModeSwitch->phase = 2;
  rig.link().pendingModeSwitch->dueMs = rig.now + 60000;
  rig.Take();
  LogMark mark;
  auto job = MakeHardwareTransferJob();
  job->operation = "dumpTableToHardware";
  job->storeVmem = false;
  job->messages.push_back(BuildMemoryProtectChange(ch, false));
  rig.link().StartTransfer(std::move(job));
  ASSERT_TRUE(rig.RunUntil([&] { return !rig.link().TransferJobActive(); }, 5000));
  const auto labels = Labels(rig.Take());
  ASSERT_GE(labels.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + 4),
            (std::vector<std::string>{"sw43+", "sys0=60", "sys0=61", "sys8=0"}));
  EXPECT_EQ(mark.Lines("SysEx: TX81Z transfer complete (1 messages)").size(), 1u);
  EXPECT_EQ(mark.Lines("PresetAction: dumpTableToHardware -> ok").size(), 1u);
  ASSERT_TRUE(rig.link().pendingModeSwitch);
  EXPECT_TRUE(rig.link().pendingModeSwitch->messages.empty());
  EXPECT_EQ(bankHere(), before);
}

}  // namespace
}  // namespace vzor
