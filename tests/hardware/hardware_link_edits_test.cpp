// Live edits sent to the linked unit and the host's SysEx passed on to it,
// against the simulated TX81Z in simulated time.

#include <gtest/gtest.h>

#include <cstring>

#include "link_rig.h"
#include "midi/sysex_assembler.h"
#include "plugin/param_ids.h"
#include "sysex/tx81z_records.h"

namespace vzor {
namespace {

using test::Bytes;
using test::LinkRig;
using LinesMark = testsupport::LogMark;

// Callers pass -1 for part or param where the command has no such index: a volume edit has no
// param, the assign mode has neither.
PerformanceCommand Cmd(int kind, int part, int param, int value) {
  PerformanceCommand c;
  c.kind = kind;
  c.part = part;
  c.param = param;
  c.value = value;
  return c;
}

// A linked unit on channel 2 in Performance mode, its announcements over.
struct Linked : LinkRig {
  Linked() : LinkRig(true, true, false) {
    // Set by hand instead of learned through the probe. Channel 2 is why the parameter changes
    // expected below have 0x12 as their third byte: 0x10 for the message type plus the channel.
    link().learnedChannel = 2;
    link().probeChannel = -1;
    RunFor(1600);
    link().sysChangeUntilMs = 0;  // the tune sent as MIDI OUT opened
    // Throws away what start-up sent, so that a test's first Take or TakeBytes returns its own
    // traffic alone.
    Take();
  }
};

// The two counts are weighed against the unit's eight voices: 4 and 2 fit, 8 and 8 do not.
PerformanceState TwoParts(int a, int b) {
  PerformanceState s;
  s.pced.parts[0].maxNotes = static_cast<uint8_t>(a);
  s.pced.parts[1].maxNotes = static_cast<uint8_t>(b);
  s.pced.parts[1].receiveChannel = 1;
  return s;
}

TEST(LiveEdits, VoiceParametersGoOutAsParameterChanges) {
  Linked rig;
  rig.SetFromUi(OperatorParamIndex(1, kOpAttackRate), 31);
  // The fourth byte, 0x12, selects the VCED group. 0x27 is 39 = 3 x 13: operator 1 has the last of
  // the four 13-byte operator blocks, and the common values follow at 52.
  EXPECT_EQ(rig.TakeBytes(), (std::vector<Bytes>{{0xF0, 0x43, 0x12, 0x12, 0x27, 0x1F, 0xF7}}));
  // Operator 2 off: the whole mask, bit 2 clear.
  rig.SetFromUi(OperatorParamIndex(2, kOpEnable), 0);
  // The mask goes from 0x0F to 0x0B. Its number 0x5D is 93, the first one past the 93 VCED bytes.
  EXPECT_EQ(rig.TakeBytes(), (std::vector<Bytes>{{0xF0, 0x43, 0x12, 0x12, 0x5D, 0x0B, 0xF7}}));
  // An ACED value and a common value.
  rig.SetFromUi(OperatorParamIndex(1, kOpFixedFrequency), 1);
  const auto aced = rig.TakeBytes();
  // Must stop the test on failure, since the next lines index the first message.
  ASSERT_EQ(aced.size(), 1u);
  EXPECT_EQ(aced[0][3], 0x13);
  EXPECT_EQ(aced[0][4], VoiceParamSysExNumber(1, kOpFixedFrequency));
  rig.SetFromUi(kAlgorithm, 4);
  EXPECT_EQ(rig.TakeBytes(), (std::vector<Bytes>{{0xF0, 0x43, 0x12, 0x12, 52, 4, 0xF7}}));
}

TEST(LiveEdits, ARunOfMasterTuneChangesSendsOneTuneAfterItSettles) {
  Linked rig;
  for (double t : {3.0, 5.0, 7.0}) {
    rig.SetFromUi(kParamMasterTune, t);
    rig.RunFor(100);
  }
  // The loop ran 100 ms past its final edit, so that edit lies 100 ms back.
  const int64_t last = rig.now - 100;
  // The tune is due 400 ms after the last edit, which leaves time for a wrongly repeated one to
  // show up as well.
  rig.RunFor(600);
  const auto sent = rig.Take();
  ASSERT_EQ(sent.size(), 1u);
  // The tune is sent with an offset of 64, so 7 goes out as 71. The earlier 3 and 5 must never
  // reach the unit.
  EXPECT_EQ(sent[0].bytes, (Bytes{0xF0, 0x43, 0x12, 0x10, 0x7B, 0x00, 64 + 7, 0xF7}));
  EXPECT_EQ(sent[0].at - last, 400);
}

TEST(LiveEdits, ValuesAppliedFromTheUnitAreNotSentBack) {
  Linked rig;
  uint8_t vced[93] = {};
  vced[52] = 5;  // algorithm
  rig.FromUnit(tx81zsim::VcedBulk(2, vced));
  rig.Tick();
  // Without this check the empty output below would also pass if the bulk had simply been ignored.
  EXPECT_EQ(static_cast<int>(rig.k().GetParam(kAlgorithm)->Value()), 5);
  EXPECT_TRUE(rig.TakeBytes().empty());
}

TEST(LiveEdits, PerformanceEditsAsPcedAndEffectParameters) {
  Linked rig;
  PerformanceState s = TwoParts(4, 2);
  s.pced.parts[3].maxNotes = 2;
  s.pan[3] = 100;  // output II
  // Kept in step with the pan set above, as the unmute case depends on both agreeing.
  s.pced.parts[3].output = PanToOutput(100);
  rig.Activate(s);
  struct Case {
    PerformanceCommand command;
    std::vector<Bytes> sent;
  };
  // The cases share one rig and run in order, so the mute and pan cases build on each other. PCED
  // numbers are 12 x part + offset: volume is offset 8, note shift 7 and output 9, hence 36 + 9 =
  // 45 for part index 3. The name starts at 100, so its character 3 is 103.
  const Case cases[] = {
      {Cmd(kCmdVolume, 1, -1, 80), {{0xF0, 0x43, 0x12, 0x10, 12 + 8, 80, 0xF7}}},
      {Cmd(kCmdNoteShift, 2, -1, 30), {{0xF0, 0x43, 0x12, 0x10, 24 + 7, 30, 0xF7}}},
      {Cmd(kCmdAssignMode, -1, -1, 1), {{0xF0, 0x43, 0x12, 0x10, 97, 1, 0xF7}}},
      // The effect parameter changes count 4 and 5 the other way round.
      {Cmd(kCmdEffectData, -1, 4, 1), {{0xF0, 0x43, 0x12, 0x10, 0x7C, 5, 1, 0xF7}}},
      {Cmd(kCmdEffectData, -1, 5, 1), {{0xF0, 0x43, 0x12, 0x10, 0x7C, 4, 1, 0xF7}}},
      {Cmd(kCmdName, -1, 3, 'Q'), {{0xF0, 0x43, 0x12, 0x10, 103, 'Q', 0xF7}}},
      // Part index 3 muted, then unmuted with the output class of its pan.
      {Cmd(kCmdMute, 3, -1, 1), {{0xF0, 0x43, 0x12, 0x10, 45, 0, 0xF7}}},
      // A pan moved on a muted part would unmute it on the unit only.
      {Cmd(kCmdMute, 3, -1, 1), {{0xF0, 0x43, 0x12, 0x10, 45, 0, 0xF7}}},
      {Cmd(kCmdPan, 3, -1, 0), {}},
      {Cmd(kCmdMute, 3, -1, 0), {{0xF0, 0x43, 0x12, 0x10, 45, PanToOutput(-100), 0xF7}}},
      {Cmd(kCmdPan, 3, -1, 200), {{0xF0, 0x43, 0x12, 0x10, 45, PanToOutput(100), 0xF7}}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(rig.k().SubmitUiPerformanceCommand(c.command, ""), 0) << c.command.kind;
    EXPECT_EQ(rig.TakeBytes(), c.sent) << c.command.kind << " " << c.command.param;
  }
}

TEST(LiveEdits, MaxNotesTheProjectionChangesDeferTheWholePced) {
  struct Case {
    PerformanceState start;
    int part, value, limit;
    bool whole;
  };
  // 4, 2 raised to 4, 6: the unit's eight voices lower part 0; the value 9;
  // 8, 8 (needing the projection) lowered to 0, 8, which fits after it but
  // left the unit's part 1 stale; 4, 2 raised to 4, 4 fits before and after.
  const Case cases[] = {{TwoParts(4, 2), 1, 6, 16, true},
                        {TwoParts(4, 2), 1, 9, 16, true},
                        {TwoParts(8, 8), 0, 0, 16, true},
                        {TwoParts(4, 2), 1, 4, 8, false}};
  for (const Case& c : cases) {
    Linked rig;
    rig.link().unitMode = kUnitModePerformance;
    rig.Activate(c.start);
    ASSERT_EQ(rig.k().SubmitUiPerformanceCommand(Cmd(kCmdMaxNotes, c.part, -1, c.value), "", c.limit), 0);
    rig.Flush();
    // Taken after the flush, so an edit that needs no deferral must carry exactly this time.
    const auto at = rig.now;
    rig.RunFor(600);
    const auto sent = rig.Take();
    ASSERT_EQ(sent.size(), 1u) << c.value;
    if (c.whole) {
      // 6 header bytes, 10 of identification, 110 of PCED data, then the checksum and F7.
      EXPECT_EQ(sent[0].bytes.size(), 128u) << c.value;  // the PCED bulk
      EXPECT_GE(sent[0].at - at, 400);
      EXPECT_LT(sent[0].at - at, 440);
    } else {
      // Number 12 is the first byte of part 1, its note count; part 0 keeps its 4 and need not be
      // sent.
      EXPECT_EQ(sent[0].bytes, (Bytes{0xF0, 0x43, 0x12, 0x10, 12, 4, 0xF7}));
      EXPECT_EQ(sent[0].at, at);
    }
  }
}

TEST(LiveEdits, TablesGoOutPacedWithMemoryProtectOffFirstUnlessKnownOff) {
  // -1 stands for a protect state not yet known, which is handled like 1: the switch-off goes
  // first.
  for (int protect : {-1, 1, 0}) {
    Linked rig;
    rig.link().unitMemoryProtect = protect;
    rig.Activate(TwoParts(4, 2));
    LinesMark mark;
    rig.link().SendTable("program", "table initialised");
    rig.RunFor(800);
    const auto sent = rig.Take();
    ASSERT_EQ(sent.size(), protect != 0 ? 2u : 1u) << protect;
    if (protect != 0) {
      EXPECT_EQ(sent[0].bytes, (Bytes{0xF0, 0x43, 0x12, 0x10, 0x7B, 0x08, 0x00, 0xF7}));
      // The unit gets at least 150 ms to act on the switch-off before the table arrives.
      EXPECT_GE(sent[1].at - sent[0].at, 150);
      EXPECT_LT(sent[1].at - sent[0].at, 180);
    }
    EXPECT_EQ(sent.back().bytes.size(), 6u + 10 + 256 + 2);
    EXPECT_EQ(mark.Count(std::string("HardwareLink: table initialised -> the program table goes to the TX81Z") +
                         (protect != 0 ? " (memory protect off first)" : "")),
              1);
  }
}

TEST(LiveEdits, EditBuffersGoThroughTheModeSwitch) {
  LinkRig rig;  // the simulator answers; the probe learns its channel 0
  ASSERT_TRUE(rig.RunUntil([&] { return rig.link().learnedChannel == 0 && !rig.link().SwitchPending(); }, 10000));
  // The PCED below must find the unit in the wrong mode, or no switch would be exercised.
  ASSERT_EQ(rig.link().unitMode, kUnitModeSingle);
  PerformanceState s = TwoParts(4, 2);
  std::memcpy(s.pced.name, "LINKED PF ", 10);
  rig.Activate(s);
  LinesMark mark;
  rig.link().SendPcedToEditBuffer("Performance selected");
  EXPECT_EQ(mark.Count("HardwareLink: Performance selected -> the PCED goes to the TX81Z edit buffer"), 1);
  EXPECT_EQ(mark.Count("HardwareLink: Performance selected -> the TX81Z is in single mode, pressing PLAY until it is in performance mode"), 1);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.sim.pcedBulks == 1; }, 5000));
  // The name is the last 10 of the 110 PCED bytes and has no terminator, hence memcmp.
  EXPECT_EQ(std::memcmp(rig.sim.pced + 100, "LINKED PF ", 10), 0);
  EXPECT_EQ(rig.sim.mode, tx81zsim::Tx81zSim::kPerformance);
  // The unit sends the PCED back as it enters Performance mode: that is no
  // switch of its own.
  rig.RunFor(200);
  EXPECT_EQ(rig.link().unitMode, kUnitModePerformance);

  rig.SetFromUi(kAlgorithm, 6);
  rig.Take();
  rig.sim.vced[52] = 0;  // only the bulk can bring the 6
  rig.link().SendVoiceToEditBuffer("Single selected");
  EXPECT_EQ(mark.Count("HardwareLink: Single selected -> the voice 'Init' goes to the TX81Z edit buffer"), 1);
  // Both conditions are needed: the queue may be empty while the switch is still waiting, and the
  // switch may be over with the bulk still queued.
  ASSERT_TRUE(rig.RunUntil([&] { return !rig.link().SwitchPending() && rig.link().SendQueue().empty(); }, 6000));
  rig.RunFor(200);
  EXPECT_EQ(rig.sim.mode, tx81zsim::Tx81zSim::kSingle);
  EXPECT_EQ(rig.sim.vced[52], 6);
  EXPECT_EQ(std::memcmp(rig.sim.vced + 77, "Init      ", 10), 0);
  // The mask is number 93, outside the 93 bytes of the voice bulk, so it is checked separately.
  EXPECT_EQ(rig.sim.operatorMask, 0x0F);
}

// The host's SysEx: applied here and passed on to the unit.
struct HostSide : Linked {
  // Delivers the message in a 64-frame block. The tests call Tick afterwards, before they look at
  // the result.
  void FromHost(const Bytes& m) {
    host().host().AddSysEx(0, m);
    host().host().Process(64);
  }
};

TEST(HostSysEx, TheUnitsOwnMessageComingBackIsDroppedWithinASecond) {
  for (const auto& [after, passes] : {std::pair<int64_t, bool>{200, false}, {1200, true}}) {
    HostSide rig;
    rig.Activate(TwoParts(4, 2));
    const Bytes change{0xF0, 0x43, 0x12, 0x10, 8, 50, 0xF7};  // part 0 volume
    rig.FromUnit(change);
    rig.Tick();
    // Proves that the unit's 7-byte message arrived whole, so there is something for the host's
    // copy to match.
    ASSERT_EQ(rig.k().PortAssembly().LastLength(), 7);
    rig.RunFor(after - 20);
    // With the volume reset, a 50 found later can only have come from the host's copy.
    rig.Activate(TwoParts(4, 2));  // volume back at 99
    rig.FromHost(change);
    rig.Tick();
    std::lock_guard<std::mutex> lock(rig.k().StateMutex());
    EXPECT_EQ(rig.k().Model().activePerformance.pced.parts[0].volume, passes ? 50 : 99) << after;
    EXPECT_EQ(rig.TakeBytes(), passes ? std::vector<Bytes>{change} : std::vector<Bytes>{}) << after;
  }
}

TEST(HostSysEx, BulksInTheOwnSendWindowAreAppliedButNotForwarded) {
  HostSide rig;
  rig.link().MarkOwnSend(HardwareLink::kOwnSend);
  uint8_t vmem[4096] = {};
  // The count 0x20 0x00 is in 7-bit halves: 32 x 128 = 4096, the size of 32 voices of 128 bytes.
  Bytes bulk{0xF0, 0x43, 0x02, 0x04, 0x20, 0x00};
  for (int v = 0; v < 32; ++v) {
    const VoiceParams voice = [] {
      VoiceParams p{};
      DefaultVoiceParams(p);
      return p;
    }();
    EncodeVmemRecord(voice, "HOSTVOICE ", vmem + 128 * v);
  }
  bulk.insert(bulk.end(), vmem, vmem + 4096);
  // The checksum covers the 4096 data bytes, not the header.
  bulk.push_back(tx81zsim::Checksum(vmem, 4096));
  bulk.push_back(0xF7);
  {
    std::lock_guard<std::mutex> lock(rig.k().StateMutex());
    rig.k().Model().programReceive.memoryProtect = false;
  }
  rig.FromHost(bulk);
  // A parameter change sent inside the same window is still forwarded, which shows that the window
  // holds back the bulk and not all host traffic.
  const Bytes change{0xF0, 0x43, 0x12, 0x12, 52, 3, 0xF7};
  rig.FromHost(change);
  rig.Tick();
  {
    std::lock_guard<std::mutex> lock(rig.k().StateMutex());
    EXPECT_TRUE(rig.k().Model().internalVmemBank.received);
  }
  EXPECT_EQ(static_cast<int>(rig.k().GetParam(kAlgorithm)->Value()), 3);
  EXPECT_EQ(rig.TakeBytes(), std::vector<Bytes>{change});
  // After the window the bulk goes on too; dump requests never do.
  rig.RunFor(6000);
  rig.FromHost(bulk);
  // 0x22 marks a dump request on channel 2. It goes in after the bulk, so the single message
  // expected below shows that it was held back.
  rig.FromHost({0xF0, 0x43, 0x22, 0x04, 0xF7});
  rig.Tick();
  EXPECT_EQ(rig.TakeBytes(), std::vector<Bytes>{bulk});
}

TEST(HostSysEx, DuringAnImportTheHostChangesNothing) {
  HostSide rig;
  rig.link().importRunning = true;
  const int before = static_cast<int>(rig.k().GetParam(kAlgorithm)->Value());
  // Picks a value that differs from the current one, since sending the same value would prove
  // nothing.
  rig.FromHost({0xF0, 0x43, 0x12, 0x12, 52, static_cast<uint8_t>(before == 3 ? 4 : 3), 0xF7});
  rig.Tick();
  EXPECT_EQ(static_cast<int>(rig.k().GetParam(kAlgorithm)->Value()), before);
  EXPECT_TRUE(rig.TakeBytes().empty());
}

}  // namespace
}  // namespace vzor
