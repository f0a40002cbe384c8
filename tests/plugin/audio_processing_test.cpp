/*
 * Drives the plug-in through a headless host and checks what audio processing makes of MIDI,
 * SysEx, parameters, Performances and unusual host settings. Most tests queue messages with
 * AddMidi or set parameters as the editor would, call Render, and then judge the samples, the busy
 * voices or the values the plug-in shows. Some call the plug-in directly to reach its queues or to
 * hand it a block of their own. Message offsets count from the start of the next block, so the
 * order of queueing and rendering is part of each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kit/make_plug.h"
#include "plugin_fixture.h"

namespace vzor {
namespace {

using test::PluginHost;

// Gives the index of the first sample whose magnitude exceeds the level, or -1 when none does, so
// callers can tell silence from a sound at sample 0.
int FirstSoundAbove(const std::vector<double>& x, double level) {
  for (size_t i = 0; i < x.size(); ++i) {
    if (std::fabs(x[i]) > level) return static_cast<int>(i);
  }
  return -1;
}

// In these tests a voice is no longer busy one 64-frame block after its note-off, unless the
// sustain pedal holds it.
int BusyVoices(Kelvorin& k) {
  int n = 0;
  for (int v = 0; v < 32; ++v) n += k.SingleEngine().slot(v).Busy() ? 1 : 0;
  return n;
}

TEST(AudioProcessing, NotesStartAtTheirSampleOffset) {
  std::vector<int> onsets;
  for (int offset : {10, 37}) {
    PluginHost p;
    p.Render(64);
    p.host().AddMidi(kit::IMidiMsg::NoteOn(0, 69, 100, offset));
    const auto out = p.Render(1024);
    onsets.push_back(FirstSoundAbove(out, 1e-3));
  }
  // The sound comes later than the offset by a delay that is the same in both runs, so only the
  // difference is exact: 37 - 10 = 27. A silent first run gives -1 and stops here.
  ASSERT_GT(onsets[0], 10);
  EXPECT_EQ(onsets[1] - onsets[0], 27);
}

TEST(AudioProcessing, EventsAtOneOffsetKeepTheirOrder) {
  PluginHost p;
  // On then off at one offset must end silent, and off then on must leave the note held. Sorting
  // equal offsets by message type would break one of the two cases.
  p.host().AddMidi(kit::IMidiMsg::NoteOn(0, 60, 100, 5));
  p.host().AddMidi(kit::IMidiMsg::NoteOff(0, 60, 0, 5));
  p.Render(64);
  EXPECT_EQ(BusyVoices(p.plug()), 0);

  p.host().AddMidi(kit::IMidiMsg::NoteOff(0, 62, 0, 5));
  p.host().AddMidi(kit::IMidiMsg::NoteOn(0, 62, 100, 5));
  p.Render(64);
  EXPECT_EQ(BusyVoices(p.plug()), 1);
  p.host().AddMidi(kit::IMidiMsg(3, 0x90, 62, 0));  // velocity 0 is a note-off
  p.Render(64);
  EXPECT_EQ(BusyVoices(p.plug()), 0);
}

TEST(AudioProcessing, EveryShortMessageIsPassedThru) {
  PluginHost p;
  const std::vector<kit::IMidiMsg> sent{
      {0, 0x91, 60, 100}, {1, 0x81, 60, 0}, {2, 0xB0, 7, 90}, {3, 0xC0, 5, 0},
      {4, 0xA0, 60, 30},  {5, 0xD0, 70, 0}, {6, 0xE0, 0, 64}, {7, 0xF8, 0, 0},
  };
  for (const auto& m : sent) p.host().AddMidi(m);
  p.Render(64);
  const auto& out = p.host().MidiOut();
  // Messages come out in the order they went in, with status and data bytes unchanged, including
  // the timing clock 0xF8, which has no channel.
  ASSERT_EQ(out.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(out[i].mStatus, sent[i].mStatus);
    EXPECT_EQ(out[i].mData1, sent[i].mData1);
    EXPECT_EQ(out[i].mData2, sent[i].mData2);
  }
}

TEST(AudioProcessing, HostSysExRingLimits) {
  PluginHost p;
  Kelvorin& k = p.plug();
  // One byte more than the longest message the ring takes. Of the four calls below only the first
  // is stored: 4105 bytes is too long, and an empty message or a null pointer is dropped.
  std::vector<uint8_t> big(4105, 0xAA);
  k.ProcessSysEx(kit::ISysEx(3, big.data(), 4104));
  k.ProcessSysEx(kit::ISysEx(3, big.data(), 4105));
  k.ProcessSysEx(kit::ISysEx(3, big.data(), 0));
  k.ProcessSysEx(kit::ISysEx(3, nullptr, 10));
  EXPECT_EQ(k.GetHostSysExRing().Size(), 1u);
  // One message is already waiting, so 63 of these 70 fit and the last 7 are dropped. The oldest
  // entry, offset 3, is still the first to come out.
  for (int i = 0; i < 70; ++i) k.ProcessSysEx(kit::ISysEx(i, big.data(), 4104));
  EXPECT_EQ(k.GetHostSysExRing().Size(), 64u);  // the 65th and later are dropped

  HostSysExSlot slot;
  ASSERT_TRUE(k.GetHostSysExRing().Pop(slot));
  EXPECT_EQ(slot.offset, 3);
  EXPECT_EQ(slot.size, 4104);
  // Empties the ring, so that the two short messages are the only ones left to pop.
  while (k.GetHostSysExRing().Pop(slot)) {
  }
  const uint8_t shortMessage[] = {0xF0, 0x43, 0x10, 0xF7};
  k.ProcessSysEx(kit::ISysEx(9, shortMessage, 4));
  k.ProcessSysEx(kit::ISysEx(11, shortMessage, 4));  // lands in a slot that held a long message
  ASSERT_TRUE(k.GetHostSysExRing().Pop(slot));
  ASSERT_TRUE(k.GetHostSysExRing().Pop(slot));
  EXPECT_EQ(slot.offset, 11);
  EXPECT_EQ(slot.size, 4);
  EXPECT_EQ(std::vector<uint8_t>(slot.data, slot.data + 4), std::vector<uint8_t>(shortMessage, shortMessage + 4));
  // Bytes past the size must be zero, with nothing of the earlier 0xAA message left in the slot.
  for (int i = 4; i < HostSysExSlot::kMaxBytes; ++i) ASSERT_EQ(slot.data[i], 0) << i;
}

TEST(AudioProcessing, PortamentoControllerSetsTheParameterAtOnce) {
  PluginHost p;
  Kelvorin& k = p.plug();
  p.host().AddMidi(kit::IMidiMsg::ControlChange(0, 5, 127, 10));
  p.Render(64);
  EXPECT_EQ(k.SingleEngine().voice()[kPortamentoTime], 99);  // 127 x 100 / 128
  EXPECT_EQ(k.GetParam(kPortamentoTime)->Value(), 99.0);
  EXPECT_TRUE(p.host().ParamReports().empty());  // the host is not told
  ParamFifoEntry entry;
  // The change is queued in the parameter fifo exactly once. 99 is the top of the range, hence 1.0
  // normalized.
  ASSERT_TRUE(k.GetParamFifo().Pop(entry));
  EXPECT_EQ(entry.index, kPortamentoTime);
  EXPECT_DOUBLE_EQ(entry.normalized, 1.0);
  EXPECT_FALSE(k.GetParamFifo().Pop(entry));
}

TEST(AudioProcessing, SustainPedalUnlessTheControllerIsLearned) {
  for (bool learned : {false, true}) {
    PluginHost p;
    // Each parameter has a companion parameter that holds its learned controller number. Giving
    // Master Tune controller 64 takes it away from the sustain pedal, so the note-off ends the
    // note at once.
    if (learned) p.SetFromUi(kParamCcMapFirst + kParamMasterTune, 64);
    p.host().AddMidi(kit::IMidiMsg::NoteOn(0, 60, 100, 0));
    p.host().AddMidi(kit::IMidiMsg::ControlChange(0, 64, 127, 1));
    p.host().AddMidi(kit::IMidiMsg::NoteOff(0, 60, 0, 2));
    p.Render(64);
    EXPECT_EQ(BusyVoices(p.plug()), learned ? 0 : 1) << learned;
    // Lifting the pedal releases the note it held; in the learned run no voice is left by now.
    p.host().AddMidi(kit::IMidiMsg::ControlChange(0, 64, 0, 0));
    p.Render(64);
    EXPECT_EQ(BusyVoices(p.plug()), 0);
  }
}

TEST(AudioProcessing, PitchBendAndPressureShownToTheEditor) {
  PluginHost p;
  p.host().AddMidi(kit::IMidiMsg(0, 0xE0, 127, 127));
  p.host().AddMidi(kit::IMidiMsg(1, 0xD0, 127, 0));
  p.host().AddMidi(kit::IMidiMsg::ControlChange(0, 1, 127, 2));
  p.Render(64);
  // Both data bytes at 127 make 127 x 128 + 127 = 16383, which is 8191 above the centre of 8192.
  // The lowest value is a full 8192 below it, so only the downward bend reaches exactly 1 in size.
  EXPECT_DOUBLE_EQ(p.plug().PitchBendShown(), 8191.0 / 8192.0);
  // Channel pressure is what the editor sees as breath.
  EXPECT_DOUBLE_EQ(p.plug().BreathShown(), 1.0);
  EXPECT_DOUBLE_EQ(p.plug().ModWheelShown(), 1.0);
  p.host().AddMidi(kit::IMidiMsg(0, 0xE0, 0, 0));
  p.Render(64);
  EXPECT_DOUBLE_EQ(p.plug().PitchBendShown(), -1.0);
}

TEST(AudioProcessing, EngineBendsByTheTopSevenBitsOnly) {
  std::vector<std::vector<double>> outputs;
  for (uint8_t lsb : {0, 127, 64}) {
    PluginHost p;
    // The third run is the reference without bend: its top seven bits are 64, the centre, and its
    // low bits must not count. The other two share the top value 127 and differ only in the low
    // bits.
    p.host().AddMidi(kit::IMidiMsg(0, 0xE0, lsb, lsb == 64 ? 64 : 127));
    p.host().AddMidi(kit::IMidiMsg::NoteOn(0, 69, 100, 1));
    outputs.push_back(p.Render(4096));
  }
  EXPECT_EQ(outputs[0], outputs[1]);  // 127/127 bends as far as 0/127
  EXPECT_NE(outputs[0], outputs[2]);  // and does bend
}

TEST(AudioProcessing, AllNotesOffControllers) {
  // 123 is All Notes Off; 127 is Poly Mode On, which by the MIDI standard also ends all notes.
  for (int controller : {123, 127}) {
    PluginHost p;
    p.host().AddMidi(kit::IMidiMsg::NoteOn(0, 60, 100, 0));
    p.host().AddMidi(kit::IMidiMsg::NoteOn(0, 64, 100, 0));
    p.Render(64);
    EXPECT_EQ(BusyVoices(p.plug()), 2);
    p.host().AddMidi(kit::IMidiMsg::ControlChange(0, controller, 0, 0));
    p.Render(64);
    EXPECT_EQ(BusyVoices(p.plug()), 0) << controller;
  }
}

TEST(AudioProcessing, ZeroFrameBlockStillAdoptsAndConsumes) {
  PluginHost p;
  Kelvorin& k = p.plug();
  auto& published = k.PublishedPerformances().WriteSlot();
  published.enabled = true;
  published.generation = 5;
  published.sequence = 0;
  k.PublishedPerformances().Publish();
  PerformanceCommand now, later;
  now.generation = 5;
  later.generation = 6;  // for a Performance not adopted yet: waits
  now.kind = later.kind = kCmdAssignMode;
  ASSERT_TRUE(k.PerformanceCommands().Push(now));
  ASSERT_TRUE(k.PerformanceCommands().Push(later));

  // No frames and null buffers: the state must advance without any sample being touched.
  k.ProcessBlock(nullptr, nullptr, 0);
  EXPECT_TRUE(k.PerformanceModeOnAudio());
  EXPECT_EQ(k.TakenGeneration(), 5u);
  // Commands are numbered from 1 as they are pushed. The first matches the adopted generation 5
  // and is applied; the second, for generation 6, stays at the front of the queue with number 2.
  EXPECT_EQ(k.AppliedSequence(), 1u);
  uint64_t waiting = 0;
  ASSERT_NE(k.PerformanceCommands().Front(&waiting), nullptr);
  EXPECT_EQ(waiting, 2u);
  // Even a block without frames publishes a snapshot, and the counter of 1 shows that it is the
  // first.
  ASSERT_TRUE(k.AudioSnapshots().Update());
  EXPECT_EQ(k.AudioSnapshots().Read().publishedGeneration, 5u);
  EXPECT_EQ(k.AudioSnapshots().Read().appliedSequence, 1u);
  EXPECT_EQ(k.AudioSnapshots().Read().snapshotCounter, 1u);
}

TEST(AudioProcessing, PerformanceAdoptionStopsSingleNotes) {
  PluginHost p;
  Kelvorin& k = p.plug();
  p.host().AddMidi(kit::IMidiMsg::NoteOn(0, 60, 100, 0));
  p.Render(64);
  EXPECT_EQ(BusyVoices(k), 1);
  auto& published = k.PublishedPerformances().WriteSlot();
  published.enabled = false;  // a disabled Performance leaves Single mode in force
  published.generation = 2;
  k.PublishedPerformances().Publish();
  p.Render(64);
  // No note-off was sent, so taking over generation 2 is what ended the note, although the mode
  // did not change.
  EXPECT_EQ(BusyVoices(k), 0);
  EXPECT_FALSE(k.PerformanceModeOnAudio());
  EXPECT_EQ(k.TakenGeneration(), 2u);
}

TEST(AudioProcessing, LongHostBlocksRenderInPreparedPieces) {
  PluginHost pieces;  // the kit splits the block
  PluginHost whole;   // the plug-in is handed the whole block
  // The note goes straight to each plug-in, so the two differ only in how the 200 frames are
  // handed over.
  for (PluginHost* p : {&pieces, &whole}) p->plug().ProcessMidiMsg(kit::IMidiMsg::NoteOn(0, 69, 100, 0));
  pieces.host().Process(200);
  std::vector<double> left(200), right(200);
  double* outs[2] = {left.data(), right.data()};
  whole.plug().ProcessBlock(nullptr, outs, 200);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(left[static_cast<size_t>(i)], pieces.host().Output(0)[static_cast<size_t>(i)]) << i;
  // The buffer began as zeros, so a last sample that is not zero shows that rendering reached the
  // end and that two silent outputs were not compared.
  EXPECT_NE(left[199], 0.0);
}

TEST(AudioProcessing, ProgramChangesLeaveTheSoundAlone) {
  std::vector<std::vector<double>> outputs;
  for (bool program : {false, true}) {
    PluginHost p;
    p.host().AddMidi(kit::IMidiMsg::NoteOn(0, 57, 100, 3));
    // The program change falls inside the note, and the samples must still be identical.
    if (program) p.host().AddMidi(kit::IMidiMsg(20, 0xC0, 9, 0));
    outputs.push_back(p.Render(2048));
  }
  EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(AudioProcessing, AnalogOutColoursTheChipOutput) {
  std::vector<std::vector<double>> outputs;
  for (double analogOut : {1.0, 0.0}) {
    PluginHost p;
    p.SetFromUi(kParamAnalogOut, analogOut);
    p.SetFromUi(kAlgorithm, 7);  // four carriers: plenty of high partials
    p.SetFromUi(1, 4);           // OP1 wave 5
    p.host().AddMidi(kit::IMidiMsg::NoteOn(0, 96, 127, 0));
    outputs.push_back(p.Render(4096));
  }
  double onEnergy = 0.0, offEnergy = 0.0;
  for (size_t i = 1; i < outputs[0].size(); ++i) {  // energy of the first difference: the highs
    onEnergy += std::pow(outputs[0][i] - outputs[0][i - 1], 2.0);
    offEnergy += std::pow(outputs[1][i] - outputs[1][i - 1], 2.0);
  }
  // outputs[0] is the run with Analog Out on. It must lose at least a tenth of the high-frequency
  // energy, so a tiny numeric difference is not enough.
  EXPECT_LT(onEnergy, offEnergy * 0.9);
}

// A host that names no usable rate or block size gets the defaults (48 kHz,
// 512 frames) in the render, and a clean sound.
TEST(AudioProcessing, UnusableRatesAndBlocksFallBack) {
  for (double rate : {0.0, -44100.0, std::nan(""), HUGE_VAL}) {
    PluginHost p(rate, 0);
    // 41 samples is the latency at 48 kHz, so this shows that the default rate is in force.
    EXPECT_EQ(p.plug().ReportedLatency(), 41) << rate;
    p.host().AddMidi(kit::IMidiMsg::NoteOn(0, 69, 100, 0));
    const auto out = p.Render(1024);
    for (double s : out) ASSERT_TRUE(std::isfinite(s)) << rate;
    EXPECT_GT(FirstSoundAbove(out, 1e-3), 0) << rate;
  }
}

// The kit always resets before it renders, but a block that comes first stays
// inside the buffers and is silent (no gain is applied before a reset).
TEST(AudioProcessing, ABlockBeforeTheFirstResetIsSilent) {
  test::PrivateFolders();
  std::unique_ptr<kit::Plugin> plugin(MakePlug(kit::InstanceInfo{kit::EAPI::kAPIVST3}));
  plugin->ProcessMidiMsg(kit::IMidiMsg::NoteOn(0, 69, 100, 0));
  // Filled with 1.0, so zeros afterwards prove that the plug-in wrote silence and did not just
  // leave the buffer alone.
  std::vector<double> left(512, 1.0), right(512, 1.0);
  double* outs[2] = {left.data(), right.data()};
  plugin->ProcessBlock(nullptr, outs, 512);
  for (double s : left) ASSERT_EQ(s, 0.0);
}

// Analog Out switched off and on again during silence: the filter starts
// from rest, so what follows is exactly what an unfiltered instance plays
// (silence), not the tail of the sound before.
TEST(AudioProcessing, AnalogOutBackOnStartsFromRest) {
  std::vector<std::vector<double>> outputs;
  for (bool backOn : {true, false}) {
    PluginHost p;
    p.host().AddMidi(kit::IMidiMsg::NoteOn(0, 45, 127, 0));
    p.Render(2048);
    p.host().AddMidi(kit::IMidiMsg::NoteOff(0, 45, 0, 0));
    p.Render(1024);  // the release ends; the filter still holds its tail
    p.SetFromUi(kParamAnalogOut, 0);
    // A block has to run while the filter is off; otherwise the switch would be back on before
    // audio processing had seen it off.
    p.Render(64);
    if (backOn) p.SetFromUi(kParamAnalogOut, 1);
    outputs.push_back(p.Render(2048));
  }
  EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(AudioProcessing, LatencyIsReportedWhenItChanges) {
  PluginHost p;
  p.host().Reset(48000.0, 128);
  p.host().Reset(96000.0, 128);
  p.host().Reset(44100.0, 64);
  // The latency follows the rate: 41 at 48 kHz doubles to 82 at 96 kHz, and 41 x 44100 / 48000 =
  // 37.7 gives 38.
  EXPECT_EQ(p.host().LatencyReports(), (std::vector<int>{41, 82, 38}));
  EXPECT_EQ(p.plug().ReportedLatency(), 38);
}

// The meters hold the loudest output sample until the UI side decays them;
// a quieter block never lowers them, a reset clears them.
TEST(AudioProcessing, MetersHoldThePeakUntilReset) {
  PluginHost p;
  Kelvorin& k = p.plug();
  p.host().AddMidi(kit::IMidiMsg::NoteOn(0, 69, 127, 0));
  const auto loud = p.Render(2048);
  double peak = 0.0;
  for (double s : loud) peak = std::max(peak, std::fabs(s));
  ASSERT_GT(peak, 0.01);
  // The meter holds a float, so the peak is narrowed the same way before the exact comparison.
  // Both channels must show the same peak.
  EXPECT_EQ(k.OutputMeter(0), static_cast<float>(peak));
  EXPECT_EQ(k.OutputMeter(1), static_cast<float>(peak));
  p.host().AddMidi(kit::IMidiMsg::ControlChange(0, 7, 10, 0));  // much quieter
  p.Render(2048);
  EXPECT_EQ(k.OutputMeter(0), static_cast<float>(peak));
  p.host().Reset(48000.0, 64);
  EXPECT_EQ(k.OutputMeter(0), 0.0f);
  EXPECT_EQ(k.OutputMeter(1), 0.0f);
}

TEST(AudioProcessing, OutputDipOnlyLengthens) {
  PluginHost p;
  p.plug().RequestOutputDip(0.040);
  // 0.040 s x 48000 = 1920 samples. The 0.010 s asked for next is only 480, so the longer dip
  // stays.
  EXPECT_EQ(p.plug().Output().DipCounts().total, 1920);
  p.plug().RequestOutputDip(0.010);
  EXPECT_EQ(p.plug().Output().DipCounts().total, 1920);
  p.plug().RequestOutputDip(0.00001);  // under one sample: nothing
  // 0.00001 s is 0.48 of a sample. No block has run since the first request, so all 1920 samples
  // still remain.
  EXPECT_EQ(p.plug().Output().DipCounts().remaining, 1920);
}

}  // namespace
}  // namespace vzor
