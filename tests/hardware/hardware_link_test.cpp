// The link's connection, mode switching and paced queue against the
// simulated TX81Z, in simulated time.

#include <gtest/gtest.h>

#include <algorithm>

#include "link_rig.h"
#include "plugin/param_ids.h"

namespace vzor {
namespace {

using test::Bytes;
using test::LinkRig;
using LinesMark = testsupport::LogMark;

// Matches the 15-byte dump request for the "LM  8976S0" record by its last two id characters. The
// size test runs first, so the indexing stays in range. Masking byte 2 with 0xF0 ignores the
// channel nibble, so a request on 0x20 or 0x2F counts alike.
bool IsProbe(const Bytes& m) {
  return m.size() == 15 && m[0] == 0xF0 && (m[2] & 0xF0) == 0x20 && m[3] == 0x7E && m[12] == 'S' && m[13] == '0';
}
// Matches a remote press (0x7F) or release (0x00) of key 0x44 on whatever channel. Sequence128
// holds such a pair as well, so a test that counts presses has to tell the two sources apart.
bool IsPlay(const Bytes& m, bool pressed) {
  return m.size() == 7 && (m[2] & 0xF0) == 0x10 && m[3] == 0x13 && m[4] == 0x44 && m[5] == (pressed ? 0x7F : 0x00);
}
// Builds the setup record with which the unit answers a probe. The channel argument goes into the
// data at byte 1, while the bulk itself is framed for channel 0, so a learned channel can have
// come from the record alone.
Bytes SysSetup(int channel, int masterTune, bool protect) {
  uint8_t data[27] = {};
  data[0] = static_cast<uint8_t>(masterTune);
  data[1] = static_cast<uint8_t>(channel);
  data[7] = 1;
  data[8] = protect ? 1 : 0;
  return tx81zsim::LmBulk(0, "LM  8976S0", data, sizeof data);
}
// The seven messages expected on channel nibble n when the link changes mode by Program Change.
// The two modes differ in the second message alone, 01 20 for Performance and 00 00 for Single.
// The last message selects program 0x7F, the 128th when counted from 1.
std::vector<Bytes> Sequence128(int n, bool performance) {
  const uint8_t c = static_cast<uint8_t>(0x10 | n);
  return {{0xF0, 0x43, c, 0x10, 0x7B, 0x03, 0x01, 0xF7},
          performance ? Bytes{0xF0, 0x43, c, 0x10, 0x7F, 0x7F, 0x01, 0x20, 0xF7}
                      : Bytes{0xF0, 0x43, c, 0x10, 0x7F, 0x7F, 0x00, 0x00, 0xF7},
          {0xF0, 0x43, c, 0x13, 0x43, 0x7F, 0xF7},
          {0xF0, 0x43, c, 0x13, 0x43, 0x00, 0xF7},
          {0xF0, 0x43, c, 0x13, 0x44, 0x7F, 0xF7},
          {0xF0, 0x43, c, 0x13, 0x44, 0x00, 0xF7},
          {static_cast<uint8_t>(0xC0 | n), 0x7F}};
}

// A MIDI byte takes 0.32 ms on the cable, rounded up for the whole message: 7 bytes need 2.24 ms,
// so 3, and 4104 bytes need 1313.28, so 1314. A delay of -1 selects the default margin, 80 ms up
// to 1000 bytes and 1000 ms from 1001. A delay of 0 or more replaces that margin. When the send
// returns later than the cable time, the delay counts from now instead, so 2000 + 150 gives 2150.
TEST(TransferDeadline, CableTimeThenMarginOrDelay) {
  struct Case {
    int64_t start, now, bytes;
    int32_t delay;
    int64_t expected;
  };
  for (const Case& c : {Case{1000, 1000, 4104, -1, 1000 + 1314 + 1000}, Case{1000, 1000, 7, -1, 1000 + 3 + 80},
                        Case{1000, 1000, 7, 0, 1003}, Case{1000, 1000, 1000, -1, 1000 + 320 + 80},
                        Case{1000, 1000, 1001, -1, 1000 + 321 + 1000},
                        Case{1000, 2000, 7, 150, 2150}}) {  // sending returned after the cable time
    EXPECT_EQ(TransferDeadline(c.start, c.now, c.bytes, c.delay), c.expected) << c.bytes << " " << c.delay;
  }
}

TEST(HardwareLinkProbe, LearnsTheChannelSendsTheTuneAndBringsTheUnitToSingleMode) {
  // The rig starts without MIDI IN, so the probe begins only when the port is selected below and
  // the sends before it can be discarded first.
  LinkRig rig(false, true);
  rig.sim.basicChannel = 3;
  rig.sim.masterTune = 70;
  rig.Take();
  LinesMark mark;
  rig.k().MidiPortSelect(R"({"direction":"in","name":"TX81Z In"})");
  rig.Flush();
  ASSERT_TRUE(rig.RunUntil([&] { return rig.link().learnedChannel == 3; }, 8000));
  // The unit listens on channel 3 and the probe starts at 0, so three requests pass unanswered
  // before the fourth is heard.
  EXPECT_EQ(rig.sim.requestChannels, (std::vector<int>{0, 1, 2, 3}));
  const auto sent = rig.Take();
  std::vector<int64_t> probeTimes;
  for (const auto& s : sent) {
    if (IsProbe(s.bytes)) probeTimes.push_back(s.at);
  }
  ASSERT_EQ(probeTimes.size(), 4u);
  // An unanswered channel costs a fixed 1500 ms before the next one is tried.
  for (size_t i = 1; i < probeTimes.size(); ++i) EXPECT_EQ(probeTimes[i] - probeTimes[i - 1], 1500);
  // The unit stores its tune with an offset of 64, so the 70 set above is reported as 70 - 64 = 6.
  EXPECT_EQ(rig.link().unitMasterTune, 6);
  EXPECT_EQ(rig.link().unitMemoryProtect, 1);
  EXPECT_EQ(mark.Lines("HardwareLink: the TX81Z answers").size(), 1u);
  // The SYS TUNE, forced, went out on the learned channel.
  EXPECT_EQ(mark.Lines("HardwareLink: link opened -> SYS TUNE").size(), 1u);
  // The editor's own tune of 0 travels as 64 and replaces the unit's 70. The state below still
  // reports 6, the value read from the unit's answer.
  EXPECT_EQ(rig.sim.masterTune, 64);
  // No Performance here: the unit is brought to Single mode (it is in
  // Single mode already, which only its announcement can tell).
  ASSERT_TRUE(rig.RunUntil([&] { return !rig.link().SwitchPending(); }, 6000));
  EXPECT_EQ(rig.link().unitMode, kUnitModeSingle);
  EXPECT_EQ(rig.sim.mode, tx81zsim::Tx81zSim::kSingle);

  // The editor's view of the link follows it, and a port change clears it.
  nlohmann::json state;
  rig.k().BuildPerformanceStateJson(state);
  EXPECT_EQ(state["hardwareMode"], "single");
  EXPECT_EQ(state["hardwareMasterTune"], 6);
  EXPECT_EQ(state["hardwareInPort"], "TX81Z In");
  EXPECT_EQ(state["hardwareOutPort"], "TX81Z Out");
  rig.k().MidiPortSelect(R"({"direction":"in","name":""})");
  // A fresh object keeps the values of the first call from passing for those of the second.
  state = nlohmann::json::object();
  rig.k().BuildPerformanceStateJson(state);
  EXPECT_EQ(state["hardwareMode"], "unknown");
  // An unknown tune is null and not 0, because 0 is a valid tune.
  EXPECT_TRUE(state["hardwareMasterTune"].is_null());
  EXPECT_EQ(state["hardwareInPort"], "");
  EXPECT_EQ(state["hardwareOutPort"], "TX81Z Out");
}

TEST(HardwareLinkProbe, ASilentUnitGetsSixteenRequestsAndOneGiveUpLine) {
  LinkRig rig(false, true);
  rig.sim.faults.silent = true;
  {
    // The model is written under the state mutex, and the scope releases it before the port is
    // selected.
    std::lock_guard<std::mutex> lock(rig.k().StateMutex());
    rig.k().Model().programReceive.basicChannel = 5;  // the probe starts here
  }
  rig.Take();
  LinesMark mark;
  rig.k().MidiPortSelect(R"({"direction":"in","name":"TX81Z In"})");
  // Sixteen requests at 1500 ms apart take 24 s, and the extra 2 s would show a seventeenth.
  rig.RunFor(16 * 1500 + 2000);
  std::vector<int> channels;
  for (const auto& s : rig.TakeBytes()) {
    if (IsProbe(s)) channels.push_back(s[2] & 0x0F);
  }
  ASSERT_EQ(channels.size(), 16u);
  EXPECT_EQ(channels.front(), 5);
  std::vector<int> sorted = channels;
  std::sort(sorted.begin(), sorted.end());
  // std::unique removes neighbouring duplicates only, hence the sort before it. Sixteen distinct
  // values in sixteen requests mean that each channel was asked once, even though the probe
  // started at 5 and had to wrap round.
  EXPECT_EQ(std::unique(sorted.begin(), sorted.end()) - sorted.begin(), 16);
  EXPECT_EQ(mark.Lines("HardwareLink: no SYS setup came back").size(), 1u);
  EXPECT_EQ(mark.Lines("HardwareLink: link opened (channel unknown) -> SYS TUNE").size(), 1u);
}

TEST(HardwareLinkProbe, ALateAnswerIsTakenUntilSixSecondsAfterTheLastRequest) {
  // The two cases bracket the limit: an answer 5 s after the last request still sets the channel,
  // one after 7 s does not.
  for (const auto& [after, taken] : {std::pair<int64_t, bool>{5000, true}, {7000, false}}) {
    LinkRig rig(true, true, false);
    int64_t last = 0;
    // The predicate drains the sent messages at each poll and overwrites `last`, so at the end it
    // holds the time of the final request. The loop stops once the probe has no channel left to
    // try.
    rig.RunUntil([&] {
      for (const auto& s : rig.Take()) {
        if (IsProbe(s.bytes)) last = s.at;
      }
      return !rig.link().probeAwaitingReply || rig.link().probeChannel == -1;
    }, 30000);
    ASSERT_EQ(rig.link().probeChannel, -1);
    // Stops one 20 ms tick short, so that the Tick after FromUnit processes the answer at exactly
    // last + after.
    rig.RunFor(last + after - 20 - rig.now);
    rig.FromUnit(SysSetup(9, 64, false));
    rig.Tick();
    EXPECT_EQ(rig.link().learnedChannel, taken ? 9 : -1) << after;
  }
}

TEST(HardwareLinkModes, WithoutMidiInTheProgramChangeSequenceGoesFirstAndTheNoticeOnce) {
  LinkRig rig(false, true);
  rig.Take();
  LinesMark mark;
  const Bytes bulk = tx81zsim::LmBulk(0, "LM  8976PE", std::vector<uint8_t>(110, 0).data(), 110);
  rig.link().SwitchUnitMode(kUnitModePerformance, {bulk}, "test");
  EXPECT_EQ(rig.link().unitMode, kUnitModePerformance);
  // Seven sequence messages and the bulk. unitMode has already changed although nothing has gone
  // out yet, because without MIDI IN no announcement could confirm the switch later.
  ASSERT_EQ(rig.link().SendQueue().size(), 8u);
  // A second switch before the first has left the queue. It adds its own seven messages behind the
  // first eight, and the missing-port notice is not repeated.
  rig.link().SwitchUnitMode(kUnitModeSingle, {}, "again");
  EXPECT_EQ(mark.Lines("HardwareLink: no MIDI IN port").size(), 1u);
  EXPECT_EQ(mark.Lines("HardwareLink: test -> Program Change 128 puts the TX81Z into performance mode").size(), 1u);
  rig.RunFor(8000);
  const auto sent = rig.Take();
  std::vector<Bytes> expected = Sequence128(0, true);
  expected.push_back(bulk);
  for (const Bytes& m : Sequence128(0, false)) expected.push_back(m);
  ASSERT_EQ(sent.size(), expected.size());
  for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i].bytes, expected[i]) << i;
  // Paced: each message waits for the cable and its pause (rounded up to
  // the 20 ms tick).
  const int pauses[] = {150, 150, 60, 300, 60, 500, 500};
  // pauses[i] is the wait after message i, so the last 500 ms separates the Program Change from
  // the bulk. The upper bound adds 3 ms of cable time and one tick: a pause of 150 must give a gap
  // from 150 to 172.
  for (size_t i = 0; i < 7; ++i) {
    const int64_t gap = sent[i + 1].at - sent[i].at;
    EXPECT_GE(gap, pauses[i]) << i;
    EXPECT_LT(gap, pauses[i] + 3 + 20) << i;
  }
  EXPECT_EQ(rig.sim.mode, tx81zsim::Tx81zSim::kSingle);
  // The second sequence's 00 00 has overwritten the 01 20 that the first one wrote to the same
  // program table entry.
  EXPECT_EQ(rig.sim.programTable[127], 0);
}

TEST(HardwareLinkModes, TheSequenceEndsWithTheUnitInTheTargetMode) {
  LinkRig rig(false, true);
  rig.link().SwitchUnitMode(kUnitModePerformance, {}, "test");
  // The sequence's pauses add up to 1720 ms, so 4 s is enough for the last message to take effect.
  rig.RunFor(4000);
  EXPECT_EQ(rig.sim.programChangeSwitch, 1);
  EXPECT_EQ(rig.sim.mode, tx81zsim::Tx81zSim::kPerformance);
}

TEST(HardwareLinkModes, ASilentUnitGetsSixPlayCyclesThenTheProgramChangeFallback) {
  LinkRig rig;
  rig.sim.faults.neverAnnounce = true;
  rig.link().learnedChannel = 0;
  rig.Take();
  LinesMark mark;
  const Bytes message{0xF0, 0x43, 0x10, 0x12, 0x01, 0x02, 0xF7};
  rig.link().SwitchUnitMode(kUnitModePerformance, {message}, "test");
  rig.Flush();
  // Six PLAY cycles of about 920 ms take some 5.5 s and the fallback's pauses 1.72 s, so 9 s
  // covers both.
  rig.RunFor(9000);
  std::vector<int64_t> presses, releases;
  std::vector<Bytes> rest;
  for (const auto& s : rig.Take()) {
    if (IsPlay(s.bytes, true) && presses.size() < 6) presses.push_back(s.at);
    else if (IsPlay(s.bytes, false) && releases.size() < 6) releases.push_back(s.at);
    else rest.push_back(s.bytes);
  }
  ASSERT_EQ(presses.size(), 6u);
  ASSERT_EQ(releases.size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(releases[i] - presses[i], 60);
  // 700 ms after the release, then 150 ms (160 on the tick) to the next press.
  for (size_t i = 1; i < 6; ++i) EXPECT_EQ(presses[i] - releases[i - 1], 700 + 160);
  EXPECT_EQ(mark.Lines("HardwareLink: test -> no mode announcement after 6 PLAY presses").size(), 1u);
  // The fallback: the sequence, then the switch's messages.
  std::vector<Bytes> expected = Sequence128(0, true);
  expected.push_back(message);
  // The fallback's own PLAY press and release were taken into `rest` only
  // after the six counted ones.
  EXPECT_EQ(rest, expected);
  // With the fallback sent, the switch counts as done and the target mode is assumed, although the
  // unit has confirmed nothing.
  EXPECT_FALSE(rig.link().SwitchPending());
  EXPECT_EQ(rig.link().unitMode, kUnitModePerformance);
}

TEST(HardwareLinkModes, TheWrongModeAnnouncedAfterAReleaseBringsTheNextPressForward) {
  LinkRig rig;
  rig.link().learnedChannel = 0;
  // Ends the quiet window at once, so the unit's first announcement is acted on.
  rig.link().announceQuietUntilMs = 0;
  rig.sim.mode = tx81zsim::Tx81zSim::kPerformance;  // PLAY toggles it to Single first
  rig.Take();
  const Bytes message{0xF0, 0x43, 0x10, 0x10, 0x00, 0x05, 0xF7};
  rig.link().SwitchUnitMode(kUnitModePerformance, {message}, "test");
  ASSERT_TRUE(rig.RunUntil([&] { return !rig.link().SwitchPending(); }, 5000));
  std::vector<int64_t> presses, releases;
  for (const auto& s : rig.Take()) {
    if (IsPlay(s.bytes, true)) presses.push_back(s.at);
    if (IsPlay(s.bytes, false)) releases.push_back(s.at);
  }
  ASSERT_EQ(presses.size(), 2u);
  // The unit announced Single mode 30 ms after the release (seen at the
  // next tick): the next press follows 150 ms after that, not after 850.
  EXPECT_LT(presses[1] - releases[0], 300);
  EXPECT_EQ(rig.link().unitMode, kUnitModePerformance);
  // The switch's message is held back until the right mode is announced. The presses were drained
  // above, so it must be the one thing left to go out.
  rig.RunFor(200);
  EXPECT_EQ(rig.TakeBytes(), (std::vector<Bytes>{message}));
}

TEST(HardwareLinkQueue, ABatchClearsABacklogOfMoreThanFortyEight) {
  // The limit is checked before the batch is added: 49 waiting messages are dropped and leave the
  // batch's 1, while 48 stay and make 49. Nothing ticks here, so none can leave the queue by being
  // sent.
  for (const auto& [backlog, kept] : {std::pair<int, size_t>{49, 0}, {48, 48}}) {
    LinkRig rig(false, false);
    for (int i = 0; i < backlog; ++i) rig.link().QueueSend({0xF0, 0xF7}, -1);
    rig.link().QueueBatch({{0xF0, 0x01, 0xF7}});
    EXPECT_EQ(rig.link().SendQueue().size(), kept + 1) << backlog;
    EXPECT_EQ(rig.link().SendQueue().back().delayMs, -1);
  }
}

TEST(HardwareLinkQueue, ABacklogNeverSplitsTheProgramChangeSequenceFromItsMessages) {
  // A switch queued behind 45 messages: clearing between the sequence and
  // its messages would leave unitMode claiming a switch that never went out.
  LinkRig rig(false, true);
  for (int i = 0; i < 45; ++i) rig.link().QueueSend({0xF0, 0xF7}, -1);
  const Bytes message{0xF0, 0x43, 0x10, 0x12, 0x01, 0x02, 0xF7};
  rig.link().SwitchUnitMode(kUnitModeSingle, {message}, "test");
  // A reference to the live queue, so the checks after the clear and the second switch read the
  // new contents through it.
  const auto& q = rig.link().SendQueue();
  // After the sequence the queue holds 45 + 7 = 52 messages, already more than 48. A second
  // backlog check before the message was added would therefore have thrown the sequence away.
  ASSERT_EQ(q.size(), 45u + 8u);
  EXPECT_EQ(q[45].bytes, Sequence128(0, false)[0]);
  EXPECT_EQ(q.back().bytes, message);
  // Behind 49 the backlog goes, and the sequence with its message stays.
  rig.link().sendQueue.clear();
  // The first switch left Single in unitMode. Resetting it makes the second request start from an
  // unknown mode, not from the one it asks for.
  rig.link().unitMode = kUnitModeUnknown;
  for (int i = 0; i < 49; ++i) rig.link().QueueSend({0xF0, 0xF7}, -1);
  rig.link().SwitchUnitMode(kUnitModeSingle, {message}, "test");
  ASSERT_EQ(q.size(), 8u);
  EXPECT_EQ(q.front().bytes, Sequence128(0, false)[0]);
}

TEST(HardwareLinkQueue, AFailedSendDropsTheQueueWithItsCount) {
  LinkRig rig(false, true);
  rig.link().QueueSend({0xF0, 0x43, 0x10, 0x12, 0x01, 0x02, 0xF7}, -1);
  rig.link().QueueSend({0xF0, 0x43, 0x10, 0x12, 0x01, 0x03, 0xF7}, -1);
  rig.link().QueueSend({0xF0, 0x43, 0x10, 0x12, 0x01, 0x04, 0xF7}, -1);
  rig.Tick();  // the first goes out
  EXPECT_EQ(rig.link().SendQueue().size(), 2u);
  LinesMark mark;
  rig.loopback().Fail(&testsupport::LoopbackMidi::Failures::send, "send failed");
  // Long enough for the first message's 3 + 80 ms to pass. The second message then fails and has
  // already left the queue, so the log counts the third alone. A single line also shows that no
  // further send was tried.
  rig.RunFor(200);
  EXPECT_TRUE(rig.link().SendQueue().empty());
  EXPECT_EQ(mark.Lines("HardwareLink: sending"),
            std::vector<std::string>{"HardwareLink: sending to the MIDI OUT port failed, dropping 1 queued message(s)"});
}

TEST(SysExOut, TheSixtyFourthSendIsMarkedAndTheNextNotLogged) {
  LinkRig rig(false, true);
  // Seeded so that the three sends below are numbers 63, 64 and 65: logged plainly, logged with
  // the closing note, and sent without a line.
  rig.link().sysExOutLogCount = 62;
  rig.Take();
  LinesMark mark;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(rig.k().SysExOut({0xF0, 0x43, 0x10, 0x12, 0x01, 0x02, 0xF7}));
  EXPECT_EQ(mark.Lines("SysExOut:"),
            (std::vector<std::string>{"SysExOut: 7 bytes F0 43 10 12 01", "SysExOut: 7 bytes F0 43 10 12 01 (further sends not logged)"}));
  EXPECT_EQ(rig.TakeBytes().size(), 3u);
  EXPECT_FALSE(rig.k().SysExOut({0x43, 0xF7}));  // neither short message nor SysEx
  EXPECT_FALSE(rig.k().SysExOut({0xF0, 0x43}));
}

TEST(SysExOut, OwnSystemChangesOpenTheWindowAndTrackMemoryProtect) {
  LinkRig rig(false, true);
  EXPECT_TRUE(rig.k().SysExOut({0xF0, 0x43, 0x13, 0x10, 0x7B, 0x08, 0x00, 0xF7}));
  EXPECT_EQ(rig.link().unitMemoryProtect, 0);
  EXPECT_EQ(rig.link().sysChangeUntilMs, rig.now + 3000);
  rig.link().sysChangeUntilMs = 0;
  // Same parameter number 0x08 as above but group byte 0x12 in place of 0x7B, so the number alone
  // must not open the window.
  EXPECT_TRUE(rig.k().SysExOut({0xF0, 0x43, 0x13, 0x10, 0x12, 0x08, 0x01, 0xF7}));  // a PCED parameter
  EXPECT_EQ(rig.link().sysChangeUntilMs, 0);
}

TEST(SysTune, TheMasterTuneEndsAreSentAsZeroAndOneTwentySeven) {
  // The data byte is the tune plus 64, so -64 to 63 fills the whole 7-bit range and -3 becomes 61.
  for (const auto& [tune, byte] : {std::pair<double, int>{-64, 0}, {63, 127}, {-3, 61}}) {
    LinkRig rig(false, true);
    rig.SetFromUi(kParamMasterTune, tune);
    // Drops whatever the parameter change itself sent, so the single message counted below comes
    // from the forced SendSysTune.
    rig.Take();
    rig.link().SendSysTune("test", true);
    const auto sent = rig.TakeBytes();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Bytes{0xF0, 0x43, 0x10, 0x10, 0x7B, 0x00, static_cast<uint8_t>(byte), 0xF7})) << tune;
  }
}

TEST(HardwareLinkModes, AVoiceBulkAfterOurSysTuneMovesTheModeAndStartsTheSwitchBack) {
  LinkRig rig;
  rig.link().learnedChannel = 0;
  rig.Activate(PerformanceState{});
  rig.RunFor(1600);  // the port-change quiet window is over
  rig.link().unitMode = kUnitModePerformance;
  rig.link().SendSysTune("test", true);
  const int before = static_cast<int>(rig.k().GetParam(OperatorParamIndex(1, kOpAttackRate))->Value());
  uint8_t vced[93] = {};
  // The operators are stored in 13-byte blocks with operator 1 in the fourth, hence the offset of
  // 39. The value is chosen to differ from the current one, so that applying the bulk would show.
  vced[OperatorParamTable[kOpAttackRate].byteIndex + 13 * 3] = static_cast<uint8_t>(before == 5 ? 6 : 5);
  rig.sim.faults.silent = true;  // only this test's bulk arrives
  LinesMark mark;
  rig.FromUnit(tx81zsim::VcedBulk(0, vced));
  rig.Tick();
  // Inside the window opened by SendSysTune, a voice bulk is read as a sign that the unit fell
  // back to Single mode. It moves the mode, leaves the editor's voice alone and starts a switch
  // back to Performance.
  EXPECT_EQ(rig.link().unitMode, kUnitModeSingle);
  EXPECT_EQ(static_cast<int>(rig.k().GetParam(OperatorParamIndex(1, kOpAttackRate))->Value()), before);
  ASSERT_TRUE(rig.link().SwitchPending());
  EXPECT_EQ(rig.link().PendingSwitch()->targetMode, kUnitModePerformance);
  EXPECT_EQ(mark.Lines("HardwareLink: our SYS / tuning change moved the TX81Z to single mode; pressing PLAY").size(), 1u);
}

TEST(HardwareLinkModes, TheAnswerToOurVoiceRequestIsAppliedAndChangesNoMode) {
  LinkRig rig;
  rig.link().learnedChannel = 0;
  rig.RunFor(1600);
  rig.link().unitMode = kUnitModePerformance;
  // Marks a voice request as outstanding. This is what separates the case from the one above: the
  // same kind of bulk is now an answer, so it is applied and says nothing about the mode.
  rig.link().MarkOwnSend(HardwareLink::kOwnSend | HardwareLink::kOwnVoiceRequest);
  uint8_t aced[23] = {};
  uint8_t vced[93] = {};
  vced[OperatorParamTable[kOpAttackRate].byteIndex + 13 * 3] = 17;  // operator 1
  rig.FromUnit(tx81zsim::LmBulk(0, "LM  8976AE", aced, sizeof aced));
  rig.FromUnit(tx81zsim::VcedBulk(0, vced));
  rig.Tick();
  EXPECT_EQ(static_cast<int>(rig.k().GetParam(OperatorParamIndex(1, kOpAttackRate))->Value()), 17);
  EXPECT_EQ(rig.link().unitMode, kUnitModePerformance);
  // The answer uses up the request bit, so a later bulk is not taken for a second answer.
  EXPECT_EQ(rig.link().ownSendMask & HardwareLink::kOwnVoiceRequest, 0u);
}

}  // namespace
}  // namespace vzor
