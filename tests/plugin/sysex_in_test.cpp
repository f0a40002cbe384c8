// The receive dispatcher: what every kind of message does to the plug-in, and
// the exact reason of every message it drops.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "plugin_fixture.h"
#include "support/log_mark.h"
#include "sysex/sysex_messages.h"
#include "sysex/tx81z_records.h"

namespace vzor {
namespace {

using test::LogMark;
using test::PluginHost;

// The helpers build complete SysEx messages from voices, records or filled bodies, and Dispatcher
// feeds them to SysExIn of a plug-in of its own. A test first puts the receive settings or a
// Performance in place, then sets a LogMark, sends, and reads the result back from the parameters,
// the model or the log. DropReason sees only lines written after the mark, so the mark has to come
// before the send. Model reads go through the state mutex. The last test takes the other way in:
// its messages arrive in the host's MIDI input and act only at an idle tick.
VoiceParams Voice(int algorithm) {
  VoiceParams v{};
  DefaultVoiceParams(v);
  v[kAlgorithm] = algorithm;
  return v;
}

// The encoder fills both blocks from one voice, but only the VCED block is sent, so changes to
// ACED parameters in v do not travel with this message. The name is part of the VCED data and
// comes back in the log padded to ten characters.
SysExMessage VcedBulk(int channel, const VoiceParams& v, const char* name = "RECEIVED") {
  uint8_t vced[kVcedBytes], aced[kAcedBytes];
  EncodeVcedAced(v, name, vced, aced);
  return BuildVcedBulk(channel, vced);
}

// The counterpart of VcedBulk: the VCED block, and the name with it, is thrown away.
SysExMessage AcedBulk(const VoiceParams& v) {
  uint8_t vced[kVcedBytes], aced[kAcedBytes];
  EncodeVcedAced(v, "X", vced, aced);
  return BuildAcedBulk(0, aced);
}

SysExMessage PcedBulk(const PcedRecord& r) {
  uint8_t pced[kPcedBytes];
  // A record that cannot be encoded fails the test here, before its bytes could be mistaken for a
  // dispatcher error.
  EXPECT_TRUE(EncodePced(r, pced));
  return BuildPcedBulk(0, pced);
}

SysExMessage WithBadChecksum(SysExMessage m) {
  // The checksum is the byte just before the closing F7. Flipping its lowest bit, say 00 to 01,
  // keeps it a 7-bit data byte, so the framing stays valid and only the sum is wrong.
  m[m.size() - 2] ^= 1;
  return m;
}

// The checksum comes out right for any fill, so a body of bad values gets past the checksum test
// and reaches the range checks.
SysExMessage Bulk(std::string_view header, size_t count, uint8_t fill) {
  std::vector<uint8_t> data(count, fill);
  return BuildLmBulk(0, header, data.data(), data.size());
}

SysExMessage OctaveBulk() {
  MicroTuneTables t;
  // A reset table holds values that pass the range check; 24 zero bytes under the same header are
  // refused as invalid data in DropReasons.
  t.Reset(kOctaveTable);
  uint8_t bytes[kOctaveTableBytes];
  t.EncodeOctave(bytes, sizeof bytes);
  return BuildLmBulk(0, kHeaderOctaveTuning, bytes, sizeof bytes);
}

SysExMessage VmemBulk() {
  VoiceParams voices[32];
  std::string_view names[32];
  for (int i = 0; i < 32; ++i) {
    // The algorithm marks the slot a voice came from: index 0 gives 0, index 5 gives 5. It repeats
    // after eight slots, so indexes 5 and 13 look the same.
    voices[i] = Voice(i % 8);
    names[i] = "BANK";
  }
  uint8_t bank[kVmemBankBytes];
  EncodeVmemBank(voices, names, bank);
  return BuildVmemBulk(0, bank);
}

struct Dispatcher {
  PluginHost h;
  Kelvorin& k() { return h.plug(); }
  // The message is handled on the calling thread, so a test may check the outcome as soon as this
  // returns.
  void Send(const SysExMessage& m, bool fromPort = false) { k().SysExIn(m.data(), static_cast<int>(m.size()), fromPort); }
  // Writes a receive setting straight into the model, without a message. The numbers match the
  // byte positions in the system setup bulk: 1 is the basic channel, 7 Exclusive and 8 Memory
  // Protect.
  void Setup(int parameter, int value) {
    std::lock_guard<std::mutex> lock(k().StateMutex());
    k().Model().programReceive.Set(parameter, value);
  }
  // Parameters are held as floating point; rounding keeps a value such as 4.9999 from reading as
  // 4.
  int Value(int index) { return static_cast<int>(std::lround(k().GetParam(index)->Value())); }
  // Gives notes to the first part only and leaves the rest of the state at its defaults.
  void Activate(int notes = 4) {
    PerformanceState s;
    s.pced.parts[0].maxNotes = static_cast<uint8_t>(notes);
    k().ActivatePerformance(s, "", false);
  }
  // Returns a copy taken under the lock, so a test can hold a state from before a message against
  // one from after it. Do not call it with the state mutex already held.
  PerformanceState Active() {
    std::lock_guard<std::mutex> lock(k().StateMutex());
    return k().Model().activePerformance;
  }
};

// The reason of the one "dropped" line a message wrote; empty when none.
std::string DropReason(const LogMark& mark) {
  std::string reason;
  for (const std::string& line : mark.Lines()) {
    const std::string prefix = "SysExIn: dropped (";
    if (line.rfind(prefix, 0) != 0) continue;
    EXPECT_TRUE(reason.empty()) << "two dropped lines";
    // A reason may itself contain a comma, as in "(no Performance, queue full or invalid value)".
    // The search therefore starts at " bytes, hdr=" and goes backwards to the separator in front
    // of the size. From "dropped (Exclusive is off, 101 bytes, hdr=" it stops at the comma before
    // 101 and leaves "Exclusive is off".
    reason = line.substr(prefix.size(), line.rfind(", ", line.find(" bytes, hdr=")) - prefix.size());
  }
  return reason;
}

// Each row has a plug-in of its own, so no setting or Performance carries over from one row to the
// next. An expected empty reason shows only that no dropped line was written; what an applied
// message changes is checked in the later tests.
TEST(SysExIn, DropReasons) {
  const PcedRecord pced;
  struct Case {
    const char* what;
    std::function<void(Dispatcher&)> setup;
    SysExMessage message;
    const char* reason;  // "" when applied
  };
  const auto none = [](Dispatcher&) {};
  const auto exclusiveOff = [](Dispatcher& d) { d.Setup(7, 0); };
  const auto channel2 = [](Dispatcher& d) { d.Setup(1, 2); };
  const auto protect = [](Dispatcher& d) { d.Setup(8, 1); };
  const auto active = [](Dispatcher& d) { d.Activate(); };
  // A voice number is sent in two parts: parameter 1 carries what lies above 127 and parameter 2
  // the low seven bits. With 40 already in place, parameter 1 set to 1 gives 128 + 40 = 168, which
  // is out of range, and set to 0 gives 40 again, a number in range whose voice is not available.
  const auto activeVoice40 = [](Dispatcher& d) {
    PerformanceState s;
    s.pced.parts[0].maxNotes = 4;
    s.pced.parts[0].voiceNumber = 40;
    d.k().ActivatePerformance(s, "", false);
  };
  // An effect bulk is also dropped when no Performance is active, so one is needed here for Memory
  // Protect to be the reason that shows.
  const auto protectActive = [](Dispatcher& d) {
    d.Setup(8, 1);
    d.Activate();
  };
  // The rows also fix the order and reach of the checks. A message of another kind is reported as
  // such even with Exclusive off. The basic channel filters the voice, PCED, effect and
  // micro-tuning parameter changes, while a VCED bulk from another channel is still applied.
  const Case cases[] = {
      {"kind 0", none, {0xF0, 0x41, 0x10, 0x42, 0xF7}, "not a TX81Z message"},
      {"dump request", none, BuildVmemRequest(0),
       "unsupported TX81Z format (VMEM/PMEM/PCED/Setup/request or malformed)"},
      {"Exclusive off, VCED bulk", exclusiveOff, VcedBulk(0, Voice(3)), "Exclusive is off"},
      {"Exclusive off, kind 0", exclusiveOff, {0xF0, 0x41, 0xF7}, "not a TX81Z message"},
      {"channel 2, VCED param on channel 0", channel2, BuildVcedParamChange(0, 52, 3),
       "parameter change off the basic channel"},
      {"channel 2, VCED param on channel 2", channel2, BuildVcedParamChange(2, 52, 3), ""},
      {"channel 2, VCED bulk on channel 0", channel2, VcedBulk(0, Voice(3)), ""},
      {"channel 2, ACED param on channel 0", channel2, BuildAcedParamChange(0, 20, 1),
       "parameter change off the basic channel"},
      {"channel 2, PCED param", channel2, BuildPcedParamChange(0, 8, 60), "PCED parameter change off the basic channel"},
      {"channel 2, effect param", channel2, {0xF0, 0x43, 0x10, 0x10, 0x7C, 0x00, 0x05, 0xF7},
       "effect parameter change off the basic channel"},
      {"channel 2, micro-tune param", channel2, {0xF0, 0x43, 0x10, 0x10, 0x7D, 0x00, 0x30, 0x00, 0xF7},
       "micro tuning parameter change off the basic channel"},
      {"PCED param without a Performance", none, BuildPcedParamChange(0, 8, 60),
       "PCED parameter change rejected (no Performance, queue full or invalid value)"},
      {"PCED voice number without a Performance", none, BuildPcedParamChange(0, 2, 5),
       "PCED parameter change without a Performance"},
      {"PCED voice number 168", activeVoice40, BuildPcedParamChange(0, 1, 1), "PCED voice number out of range"},
      {"PCED voice number 40, a ROM voice", activeVoice40, BuildPcedParamChange(0, 1, 0),
       "PCED parameter change rejected (no Performance, queue full or invalid value)"},
      {"effect param without a Performance", none, {0xF0, 0x43, 0x10, 0x10, 0x7C, 0x00, 0x05, 0xF7},
       "effect parameter change rejected (no Performance, queue full or invalid value)"},
      {"micro-tune param without a Performance", none, {0xF0, 0x43, 0x10, 0x10, 0x7D, 0x00, 0x30, 0x00, 0xF7},
       "micro tuning parameter change rejected (no Performance, queue full or invalid value)"},
      {"VCED checksum", none, WithBadChecksum(VcedBulk(0, Voice(3))), "VCED bulk checksum mismatch"},
      {"ACED checksum", none, WithBadChecksum(AcedBulk(Voice(3))), "ACED bulk checksum mismatch"},
      {"VMEM checksum", none, WithBadChecksum(VmemBulk()), "VMEM bulk checksum mismatch"},
      {"PMEM checksum", none, WithBadChecksum(Bulk(kHeaderPmem, 2432, 0)), "PMEM checksum mismatch"},
      {"PCED checksum", none, WithBadChecksum(PcedBulk(pced)), "Invalid PCED bulk"},
      {"program table checksum", none, WithBadChecksum(Bulk(kHeaderProgramTable, 256, 0)),
       "Program Change table checksum mismatch"},
      {"program table with 184", none, Bulk(kHeaderProgramTable, 256, 0x7F),
       "Program Change table contains invalid assignments"},
      {"effect checksum", none, WithBadChecksum(Bulk(kHeaderEffect, 55, 0)), "effect bulk checksum mismatch"},
      {"effect data out of range", active, Bulk(kHeaderEffect, 55, 0x7F), "effect bulk contains invalid effect data"},
      {"effect bulk without a Performance", none, Bulk(kHeaderEffect, 55, 0), "effect bulk without a Performance"},
      {"setup checksum", none, WithBadChecksum(Bulk(kHeaderSysSetup, 27, 0)), "system setup bulk checksum mismatch"},
      {"octave checksum", none, WithBadChecksum(OctaveBulk()), "micro tuning bulk checksum mismatch"},
      {"octave out of range", none, Bulk(kHeaderOctaveTuning, 24, 0), "micro tuning bulk contains invalid data"},
      // Memory Protect refuses the memory bulks, not the edit buffers.
      {"protect, PMEM", protect, Bulk(kHeaderPmem, 2432, 0), "PMEM bulk refused: Memory Protect is on"},
      {"protect, VMEM", protect, VmemBulk(), "VMEM bulk refused: Memory Protect is on"},
      {"protect, effect", protectActive, Bulk(kHeaderEffect, 55, 0), "effect bulk refused: Memory Protect is on"},
      {"protect, setup", protect, Bulk(kHeaderSysSetup, 27, 0), "system setup bulk refused: Memory Protect is on"},
      {"protect, micro-tuning", protect, OctaveBulk(), "micro tuning bulk refused: Memory Protect is on"},
      {"protect, program table", protect, Bulk(kHeaderProgramTable, 256, 0), ""},
      {"protect, PCED", protect, PcedBulk(pced), ""},
      {"protect, VCED", protect, VcedBulk(0, Voice(3)), ""},
      {"protect, ACED", protect, AcedBulk(Voice(3)), ""},
      {"remote switch", none, BuildRemoteSwitch(0, 0x40, true), ""},
  };
  for (const Case& c : cases) {
    Dispatcher d;
    c.setup(d);
    // The mark is set after the setup, so lines logged while a Performance is activated are not
    // searched.
    LogMark mark;
    d.Send(c.message);
    EXPECT_EQ(DropReason(mark), c.reason) << c.what;
  }
}

TEST(SysExIn, VoiceParameterChangesAndBulks) {
  Dispatcher d;
  // Operator mask 0A: operators 1 and 3 on, 2 and 4 off.
  d.Send(BuildOperatorMaskChange(0, 0x0A));
  // 0A is binary 1010 and is read from bit 3 downwards: bit 3 is operator 1 and bit 0 is operator
  // 4.
  EXPECT_EQ(d.Value(OperatorParamIndex(1, kOpEnable)), 1);
  EXPECT_EQ(d.Value(OperatorParamIndex(2, kOpEnable)), 0);
  EXPECT_EQ(d.Value(OperatorParamIndex(3, kOpEnable)), 1);
  EXPECT_EQ(d.Value(OperatorParamIndex(4, kOpEnable)), 0);
  // Parameter 52 is the algorithm; 0..12 is operator 4's section.
  d.Send(BuildVcedParamChange(0, 52, 5));
  EXPECT_EQ(d.Value(kAlgorithm), 5);
  // Operators 4 and 1 get different values, 7 and 9, so a change that landed in the wrong
  // operator's section would show.
  d.Send(BuildVcedParamChange(0, VoiceParamSysExNumber(4, kOpAttackRate), 7));
  EXPECT_EQ(d.Value(OperatorParamIndex(4, kOpAttackRate)), 7);
  d.Send(BuildVcedParamChange(0, VoiceParamSysExNumber(1, kOpAttackRate), 9));
  EXPECT_EQ(d.Value(OperatorParamIndex(1, kOpAttackRate)), 9);

  // ACED then VCED keeps the ACED values; a second VCED resets them.
  VoiceParams v = Voice(6);
  const int acedIndex = OperatorParamIndex(2, kOpWaveform);
  // The steps below prove something only if this parameter travels in the ACED block; should the
  // layout change, the test stops here.
  ASSERT_EQ(VoiceParamRecordLocation(acedIndex).block, VoiceParamBlock::Aced);
  // The value has to differ from the parameter's default, or kept and reset could not be told
  // apart.
  v[static_cast<size_t>(acedIndex)] = 5;
  LogMark mark;
  // The ACED bulk has to come first. It is used up by the next VCED bulk, which is why the first
  // VCED logs acedKept=1 and the second, with no ACED before it, logs acedKept=0.
  d.Send(AcedBulk(v));
  d.Send(VcedBulk(0, v));
  EXPECT_EQ(d.Value(kAlgorithm), 6);
  EXPECT_EQ(d.Value(acedIndex), 5);
  EXPECT_EQ(d.Value(OperatorParamIndex(1, kOpEnable)), 1);  // no block: its default
  d.Send(VcedBulk(0, v));
  EXPECT_EQ(d.Value(acedIndex), VoiceParamDefault(acedIndex));
  EXPECT_TRUE(mark.Has("SysExIn: VCED bulk applied (name='RECEIVED  ', acedKept=1)"));
  EXPECT_TRUE(mark.Has("SysExIn: VCED bulk applied (name='RECEIVED  ', acedKept=0)"));
  EXPECT_TRUE(mark.Has("SysExIn: ACED bulk applied"));
}

TEST(SysExIn, EffectParameterFourIsThePanDirection) {
  Dispatcher d;
  // Without an active Performance the effect change would be rejected.
  d.Activate();
  d.Send({0xF0, 0x43, 0x10, 0x10, 0x7C, 0x04, 0x01, 0xF7});
  EXPECT_EQ(d.Active().effect.bytes[kPanDirection], 1);
  // The neighbouring pan parameter must stay untouched, which shows that number 4 was not stored
  // under the wrong byte.
  EXPECT_EQ(d.Active().effect.bytes[kPanSelect], 0);
}

TEST(SysExIn, PcedBulkWithRomVoicesAndRepeated) {
  {
    Dispatcher d;
    // The editor has to be open for the reply to a refused bulk to be recorded among the scripts.
    d.h.host().OpenEditor(true);
    d.Activate(4);
    const PerformanceState before = d.Active();
    PcedRecord r;
    // The part must have notes: an unavailable voice blocks the bulk only on a part that plays, as
    // the second send below shows.
    r.parts[0].maxNotes = 2;
    r.parts[0].voiceNumber = 40;
    d.h.host().ClearRecordings();
    LogMark mark;
    d.Send(PcedBulk(r));
    EXPECT_EQ(DropReason(mark), "PCED references unavailable voices (ROM is not bundled)");
    const PerformanceState after = d.Active();
    // The whole state is compared, not chosen fields, so a bulk that was applied in part before
    // the refusal would be caught.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    bool replied = false;
    for (const std::string& s : d.h.host().Scripts()) replied |= s.rfind("SAMFD(203, ", 0) == 0;
    EXPECT_TRUE(replied);
    EXPECT_TRUE(mark.Has("PresetAction: requestHardwareDump -> error: Performance references unavailable voices. Use "
                         "the current Performance import from your TX81Z to retrieve them."));
    // With no notes on that part it is applied, the part on the default voice.
    r.parts[0].maxNotes = 0;
    r.parts[1].maxNotes = 3;
    d.Send(PcedBulk(r));
    // The part keeps the number it was sent, 40, although it holds the default voice; number and
    // voice data are stored apart.
    EXPECT_EQ(d.Active().pced.parts[0].voiceNumber, 40);
    VoiceParams def{};
    DefaultVoiceParams(def);
    EXPECT_EQ(d.Active().partVoices[0], def);
  }
  {
    Dispatcher d;
    d.Activate(4);
    PcedRecord r;
    r.parts[0].maxNotes = 6;
    // The name field is ten characters without a terminator, so exactly ten bytes are copied.
    std::memcpy(r.name, "FROM UNIT ", 10);
    LogMark mark;
    d.Send(PcedBulk(r));
    // The same bulk again must be recognised as bringing no change, and the log tells the two
    // cases apart.
    d.Send(PcedBulk(r));
    EXPECT_TRUE(mark.Has("SysExIn: PCED bulk applied (name='FROM UNIT ', edits the loaded Performance, 0 unreceived "
                         "I-bank voice(s) play Init)"));
    EXPECT_TRUE(mark.Has("SysExIn: PCED bulk applied (name='FROM UNIT ', no change, 0 unreceived I-bank voice(s) play "
                         "Init)"));
    EXPECT_EQ(d.Active().pced.parts[0].maxNotes, 6);
  }
  {
    // In Single mode it replaces: active, no path, clean; its voice I01
    // comes from the bank received before.
    Dispatcher d;
    // The bank has to arrive before the PCED bulk, which looks its voices up in what has been
    // received so far.
    d.Send(VmemBulk());
    PcedRecord r;
    r.parts[0].maxNotes = 8;
    d.Send(PcedBulk(r));
    // The lock is held to the end of the block, so the model is read directly; Active() would try
    // to take the same mutex again.
    std::lock_guard<std::mutex> lock(d.k().StateMutex());
    EXPECT_TRUE(d.k().Model().performanceActive);
    EXPECT_FALSE(d.k().Model().performanceDormant);
    EXPECT_TRUE(d.k().Model().performancePath.empty());
    // I01 is index 0 of the bank, so its algorithm is 0 % 8 = 0.
    EXPECT_EQ(d.k().Model().activePerformance.partVoices[0], Voice(0));
  }
}

TEST(SysExIn, TablesAndBanks) {
  {
    // A program-change entry without a Performance, off the basic channel.
    Dispatcher d;
    d.Setup(1, 2);
    // Sent on channel 5 while the basic channel is 2: table entries are not filtered by channel.
    d.Send(BuildProgramTableEntryChange(5, 10, 170));
    std::lock_guard<std::mutex> lock(d.k().StateMutex());
    const PerformanceModel& m = d.k().Model();
    EXPECT_EQ(m.programChangeTable.entries[10], 170);
    // The entry is flagged as set besides holding its value, and the dormant Performance receives
    // the value too.
    EXPECT_EQ(m.programChangeTable.set[10], 1);
    EXPECT_EQ(m.dormantPerformance.programTable[10], 170);
  }
  {
    // A micro-tuning bulk in Single mode reaches the dormant Performance.
    Dispatcher d;
    d.Send(OctaveBulk());
    std::lock_guard<std::mutex> lock(d.k().StateMutex());
    EXPECT_TRUE(d.k().Model().dormantPerformance.tuning.IsPresent(kOctaveTable));
  }
  {
    // A VMEM bulk reloads the Single voice from the selected number.
    Dispatcher d;
    {
      // The inner scope gives the mutex back before the send, since a std::mutex cannot be taken
      // twice by one thread.
      std::lock_guard<std::mutex> lock(d.k().StateMutex());
      d.k().Model().selectedSingleVoiceNumber = 5;
    }
    LogMark mark;
    d.Send(VmemBulk());
    // Selected number 5 picks bank index 5, whose algorithm is 5 % 8 = 5.
    EXPECT_EQ(d.Value(kAlgorithm), 5);
    EXPECT_TRUE(mark.Has("SysExIn: VMEM stored (0 out-of-range values clamped); edit buffer reloaded from the selected number"));
    std::lock_guard<std::mutex> lock(d.k().StateMutex());
    EXPECT_TRUE(d.k().Model().internalVmemBank.received);
  }
  {
    // A system setup bulk on the basic channel sets the setup.
    Dispatcher d;
    std::vector<uint8_t> setup(27, 0);
    setup[1] = 3;
    // Byte 7 is the Exclusive switch; left at zero, the bulk would turn off reception of further
    // messages.
    setup[7] = 1;
    setup[8] = 1;
    d.Send(BuildLmBulk(0, kHeaderSysSetup, setup.data(), setup.size()));
    std::lock_guard<std::mutex> lock(d.k().StateMutex());
    EXPECT_EQ(d.k().Model().programReceive.basicChannel, 3);
    EXPECT_TRUE(d.k().Model().programReceive.memoryProtect);
  }
}

TEST(SysExIn, AtMostOneHundredDroppedLines) {
  Dispatcher d;
  LogMark mark;
  const SysExMessage foreign = {0xF0, 0x41, 0x10, 0x42, 0xF7};
  // One message more than the limit, so that the last is dropped without a line.
  for (int i = 0; i < 101; ++i) d.Send(foreign);
  EXPECT_EQ(mark.CountStartingWith("SysExIn: dropped ("), 100u);
  // The counter stops with the log: it counts lines written, not messages dropped.
  EXPECT_EQ(d.k().SysExDroppedLines(), 100);
}

TEST(SysExIn, FromTheHostAtTheNextIdleTick) {
  Dispatcher d;
  d.h.host().OpenEditor(true);
  d.h.host().Idle(1);
  // Clears what opening the editor caused, so the reports and scripts checked below come from the
  // received voice.
  d.h.host().ClearRecordings();
  LogMark mark;
  // Offsets 17 and 30 both lie inside the 64-frame block rendered next.
  d.h.host().AddSysEx(17, VcedBulk(0, Voice(4)));
  d.h.host().AddSysEx(30, {0xF0, 0x43, 0x00, 0x03, 0x00, 0xF7});  // malformed
  d.h.Render(64);
  EXPECT_NE(d.Value(kAlgorithm), 4);  // not before the idle tick
  d.h.host().Idle(1);
  EXPECT_EQ(d.Value(kAlgorithm), 4);
  // The 101 bytes are six of header, 93 of voice data, the checksum and F7.
  EXPECT_TRUE(mark.Has("HostSysExIn: first sysex accepted from the host MIDI in (101 bytes)"));
  EXPECT_EQ(DropReason(mark), "unsupported TX81Z format (VMEM/PMEM/PCED/Setup/request or malformed)");
  // The host is told of each parameter and the editor gets SPVFD.
  bool hostTold = false;
  for (const auto& r : d.h.host().ParamReports()) hostTold |= r.paramIdx == kAlgorithm;
  EXPECT_TRUE(hostTold);
  bool shown = false;
  // The comma after the index belongs to the match; without it, index 5 would also match a call
  // for 52.
  for (const std::string& s : d.h.host().Scripts()) shown |= s.rfind("SPVFD(" + std::to_string(kAlgorithm) + ", ", 0) == 0;
  EXPECT_TRUE(shown);
  // The Single engine plays the new voice from the next block.
  d.h.Render(64);
  EXPECT_EQ(d.k().SingleEngine().voice()[kAlgorithm], 4);
}

}  // namespace
}  // namespace vzor
