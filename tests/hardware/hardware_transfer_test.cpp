// Paced transfers to the simulated TX81Z and the Performance send that
// reads the unit's banks first, in simulated time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "import_rig.h"
#include "sysex/sysex_messages.h"

namespace vzor {
namespace {

using test::ImportRig;
using test::Labels;
using LinesMark = testsupport::LogMark;

// Parts 0 and 1 ask for 4 and 2 notes, with different voices and receive channels, so a send has
// two voices to place. The name fills its ten bytes, trailing space included, without a
// terminator.
PerformanceState TwoPartsOnTwoChannels() {
  PerformanceState s;
  s.pced.parts[0].maxNotes = 4;
  s.pced.parts[1].maxNotes = 2;
  s.pced.parts[1].receiveChannel = 1;
  s.partVoices[1][0] = 17;  // a second distinct voice
  std::memcpy(s.pced.name, "SENT PERF ", 10);
  return s;
}

// Adds a ready Performance send to the linked rig. The banks are filled first so that the unit has
// valid records to answer with, and the last Take empties the wire log, so the first label a test
// sees is the request made by Start.
class SendRig : public ImportRig {
public:
  SendRig() {
    FillBanks();
    Activate(TwoPartsOnTwoChannels());
    RunFor(100);
    Take();
  }
  // As the editor's operation starts it: the I bank request, marked as our
  // own, and the pending record.
  void Start(bool storePmem) {
    const int ch = link().Channel();
    // The answer cannot arrive before the pending record below is in place: simulated time stands
    // still here, and the simulator sees this request only at the next pump.
    ASSERT_TRUE(k().SysExOut(BuildVmemRequest(ch)));
    link().MarkOwnSend(HardwareLink::kOwnSend);
    auto p = MakePendingPerformanceSend(0, storePmem, 3, ch);
    // An absolute time on the rig's clock, 6000 ms after the request. The test with the missing
    // answer runs exactly this long before it expects an error.
    p->deadlineMs = now + 6000;
    link().pendingPerformanceSend = std::move(p);
  }
  // A send first waits for banks in the pending record and then runs as a transfer job. Both must
  // be gone, because no job is active yet while the banks are still awaited.
  bool Idle(int64_t maxMs) {
    return RunUntil([&] { return !link().pendingPerformanceSend && !link().TransferJobActive(); }, maxMs);
  }
  std::vector<uint8_t> BankHere(bool pmem) {
    // The copy is made under the state mutex, and the returned vector stays valid after the lock
    // is released.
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
    LinesMark mark;
    rig.Start(storePmem);
    ASSERT_TRUE(rig.Idle(15000));
    // The unit drops bank contents while memory protect is on, so sys8=0 has to precede the bulks.
    // The performance memory is requested and sent only when it is to be stored.
    const std::vector<std::string> expected =
        storePmem ? std::vector<std::string>{"req:VMEM", "req:8976PM", "sys8=0", "bulk:VMEM", "bulk:8976PE", "bulk:8976PM"}
                  : std::vector<std::string>{"req:VMEM", "sys8=0", "bulk:VMEM", "bulk:8976PE"};
    const auto sent = rig.Take();
    EXPECT_EQ(Labels(sent), expected) << storePmem;
    // The voice bank's cable time and the unit's store time before the PCED.
    const size_t vmem = storePmem ? 3 : 2;
    // MIDI carries 3125 bytes a second, so the 4104-byte voice bank takes 1313.28 ms, rounded up
    // to 1314. The other 1000 ms are the pause for storing.
    EXPECT_GE(sent[vmem + 1].at - sent[vmem].at, 1314 + 1000);
    EXPECT_EQ(mark.Lines("PresetAction: sendPerformanceToHardware -> ok").size(), 1u);
    EXPECT_EQ(rig.BankHere(false), rig.sim.iBank);
    if (storePmem) {
      EXPECT_EQ(rig.BankHere(true), rig.sim.pmem);
      // Equal banks alone could be two unchanged copies, so this also checks that the unit's
      // memory was really rewritten.
      EXPECT_NE(rig.sim.pmem, pmemBefore);  // memory 4 holds the Performance now
    }
    // The simulator returns the PCED 30 ms after taking it, so 500 ms is ample for the echo to
    // come in and be logged.
    rig.RunFor(500);
    EXPECT_EQ(mark.Lines("SysExIn: Performance transfer PCED echo ignored").size(), 1u);
    // The name is the last ten bytes of the 110-byte record, hence offset 100.
    EXPECT_EQ(std::memcmp(rig.sim.pced + 100, "SENT PERF ", 10), 0);
  }
}

TEST(PerformanceSend, AMissingPerformanceMemoryWritesNothing) {
  SendRig rig;
  rig.sim.faults.dropAnswer = rig.sim.answers + 1;  // the I bank arrives, the PMEM never
  LinesMark mark;
  rig.Start(true);
  // Up to the 6000 ms deadline there must be no verdict at all; the error has to follow within the
  // next second.
  rig.RunFor(6000);
  EXPECT_TRUE(mark.Lines("PresetAction: sendPerformanceToHardware").empty());
  ASSERT_TRUE(rig.Idle(1000));
  EXPECT_EQ(mark.Lines("PresetAction: sendPerformanceToHardware -> error: The TX81Z did not send its performance "
                       "memory, so nothing was written.")
                .size(),
            1u);
  EXPECT_EQ(Labels(rig.Take()), (std::vector<std::string>{"req:VMEM", "req:8976PM"}));
  // The three counters only ever count up, so a sum of zero means that no bulk of these kinds
  // reached the unit.
  EXPECT_EQ(rig.sim.vmemBulks + rig.sim.pmemBulks + rig.sim.pcedBulks, 0);
}

TEST(PerformanceSend, AFailedSendOrAClosedPortStopsTheTransferAndStoresNoBank) {
  // A port closed or changed in mid-transfer ends it as a refused send
  // does, and the rest goes neither to the host's output nor elsewhere.
  enum Fault { kSendFails, kPortClosed, kOtherPort };
  for (const Fault fault : {kSendFails, kPortClosed, kOtherPort}) {
    SCOPED_TRACE(fault);
    SendRig rig;
    // The second port gives the kOtherPort case something real to change to.
    rig.loopback().SetOutPorts({"TX81Z Out", "Other Synth"});
    LinesMark mark;
    rig.Start(true);
    // The fault comes once the unit has the voice bank. Memory protect and the voice bank are then
    // out while the PCED and the performance memory are not, which gives the "2 of 4" in the
    // message.
    ASSERT_TRUE(rig.RunUntil([&] { return rig.sim.vmemBulks == 1; }, 10000));
    // Taken after the voice bank went out but before the transfer ended, this must still be the
    // plug-in's old bank. The later comparison shows that a broken transfer does not replace it.
    const auto bankHere = rig.BankHere(false);
    const size_t sentBefore = rig.loopback().Sent().size();
    if (fault == kPortClosed) rig.k().MidiPortSelect(R"({"direction":"out","name":""})");
    if (fault == kOtherPort) rig.k().MidiPortSelect(R"({"direction":"out","name":"Other Synth"})");
    if (fault == kSendFails) rig.loopback().Fail(&testsupport::LoopbackMidi::Failures::send, "the cable is gone");
    ASSERT_TRUE(rig.Idle(5000));
    EXPECT_EQ(mark.Count("PresetAction: sendPerformanceToHardware -> error: Sending to the MIDI OUT port failed after 2 "
                         "of 4 messages. Check the MIDI OUT selection."),
              1);
    EXPECT_EQ(rig.BankHere(false), bankHere);
    // No PCED went out, so no time window for ignoring its echo may be left open.
    EXPECT_EQ(rig.link().pcedEchoUntilMs, 0);
    // Rendering a block gives anything diverted to the host's output the chance to appear there
    // before it is checked.
    rig.host().Render(64);
    EXPECT_TRUE(rig.host().host().SysExOut().empty());
    const auto sent = rig.loopback().Sent();
    // Short messages may still follow. The bulks left to send have 128 and 2450 bytes, so a limit
    // of 100 catches either.
    for (size_t i = sentBefore; i < sent.size(); ++i) EXPECT_LT(sent[i].size(), 100u) << "a bulk after the change";
  }
}

// The reply's plan, part by part, for a Performance that meets every
// approximation: a shared slot, a third own LFO, pans the output assign
// cannot express, omni forced and notes scaled to the unit's eight.
TEST(PerformanceSend, TheReplyReportsThePlanOfEveryPartWithVoices) {
  // Parts 0 and 2 use voice 0 under the same name and share slot 0, so four parts need three
  // slots. Three parts want their own LFO: the first two are sent as 1 and 2, the third as 3 and
  // marked approximated. Channel 16 is sent for each part, which counts as a change only for parts
  // 0 and 2.
  SendRig rig;
  PerformanceState s;
  s.multiTimbral = false;
  const struct {
    int maxNotes, voice, output, pan, channel, lfoSelect;
    bool lfoOwn;
    const char* name;
  } setup[4] = {{6, 0, 1, -70, 0, 3, true, "LEAD"},
                {2, 17, 1, 80, 16, 3, true, "BASS"},
                {1, 0, 3, 0, 5, 3, true, "LEAD"},
                {1, 5, 0, 30, 16, 2, false, "PAD"}};
  for (int c = 0; c < 4; ++c) {
    PerformancePart& p = s.pced.parts[c];
    p.maxNotes = static_cast<uint8_t>(setup[c].maxNotes);
    p.output = static_cast<uint8_t>(setup[c].output);
    p.receiveChannel = static_cast<uint8_t>(setup[c].channel);
    p.lfoSelect = static_cast<uint8_t>(setup[c].lfoSelect);
    s.pan[c] = static_cast<int8_t>(setup[c].pan);
    s.lfoOwn[c] = setup[c].lfoOwn;
    s.partVoices[static_cast<size_t>(c)][0] = static_cast<uint8_t>(setup[c].voice);
    std::snprintf(s.sources[c].hardwareName, sizeof s.sources[c].hardwareName, "%s", setup[c].name);
  }
  std::memcpy(s.pced.name, "PLAN PERF ", 10);
  rig.Activate(s);
  rig.host().host().OpenEditor(false);
  // Clearing after the editor opens leaves only messages caused by the send, so exactly one reply
  // can be demanded.
  rig.host().host().ClearRecordings();
  rig.Start(false);
  ASSERT_TRUE(rig.Idle(15000));
  const auto replies = test::EditorMessages(rig.host().host(), 203);
  ASSERT_EQ(replies.size(), 1u);
  const nlohmann::json& reply = replies[0];
  EXPECT_EQ(reply["status"], "ok") << reply;
  EXPECT_EQ(reply["slotsUsed"], 3);
  // 6, 2, 1, 1 notes (ten) scaled to the unit's eight: 5, 1, 1, 1.
  const nlohmann::json expected = nlohmann::json::parse(R"([
    {"part":0,"slot":0,"sharedSlot":false,"name":"LEAD      ","lfoOwn":true,"lfoSent":1,"lfoApproximated":false,
     "pan":-70,"output":1,"panRounded":true,"receiveChannelSent":16,"receiveChannelChanged":true,
     "maxNotes":6,"maxNotesSent":5,"maxNotesReduced":true},
    {"part":1,"slot":1,"sharedSlot":false,"name":"BASS      ","lfoOwn":true,"lfoSent":2,"lfoApproximated":false,
     "pan":-100,"output":1,"panRounded":false,"receiveChannelSent":16,"receiveChannelChanged":false,
     "maxNotes":2,"maxNotesSent":1,"maxNotesReduced":true},
    {"part":2,"slot":0,"sharedSlot":true,"name":"LEAD      ","lfoOwn":true,"lfoSent":3,"lfoApproximated":true,
     "pan":0,"output":3,"panRounded":false,"receiveChannelSent":16,"receiveChannelChanged":true,
     "maxNotes":1,"maxNotesSent":1,"maxNotesReduced":false},
    {"part":3,"slot":2,"sharedSlot":false,"name":"PAD       ","lfoOwn":false,"lfoSent":2,"lfoApproximated":false,
     "pan":30,"output":0,"panRounded":false,"receiveChannelSent":16,"receiveChannelChanged":false,
     "maxNotes":1,"maxNotesSent":1,"maxNotesReduced":false}])");
  ASSERT_EQ(reply["parts"].size(), expected.size()) << reply["parts"];
  for (size_t i = 0; i < expected.size(); ++i) {
    // The loop below visits only the expected keys, so an extra field in the reply would show up
    // only in this size check.
    ASSERT_EQ(reply["parts"][i].size(), expected[i].size()) << reply["parts"][i];
    for (const auto& [key, value] : expected[i].items()) {
      EXPECT_EQ(reply["parts"][i][key], value) << "part " << i << " " << key;
    }
  }
}

// Leaves two parameter changes and a mode switch message waiting, then starts a transfer of one
// message. The waiting ones must reach the wire first, the switch ahead of the queue, and the log
// must still count one message.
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
  // Due a minute from now, far beyond the 5000 ms allowed below, so the switch message can go out
  // in time only because the transfer pushes it.
  rig.link().pendingModeSwitch->dueMs = rig.now + 60000;
  rig.Take();
  LinesMark mark;
  auto job = MakeHardwareTransferJob();
  job->operation = "dumpTableToHardware";
  // With no bank to store, the plug-in's copy must be the same at the end as it was before.
  job->storeVmem = false;
  job->messages.push_back(BuildMemoryProtectChange(ch, false));
  rig.link().StartTransfer(std::move(job));
  ASSERT_TRUE(rig.RunUntil([&] { return !rig.link().TransferJobActive(); }, 5000));
  const auto labels = Labels(rig.Take());
  // Guards the four-element range below; further messages after the transfer are allowed.
  ASSERT_GE(labels.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + 4),
            (std::vector<std::string>{"sw43+", "sys0=60", "sys0=61", "sys8=0"}));
  EXPECT_EQ(mark.Lines("SysEx: TX81Z transfer complete (1 messages)").size(), 1u);
  EXPECT_EQ(mark.Lines("PresetAction: dumpTableToHardware -> ok").size(), 1u);
  // The mode switch itself stays pending; only its message has been taken out and sent.
  ASSERT_TRUE(rig.link().pendingModeSwitch);
  EXPECT_TRUE(rig.link().pendingModeSwitch->messages.empty());
  EXPECT_EQ(bankHere(), before);
}

}  // namespace
}  // namespace vzor
