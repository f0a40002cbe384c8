/*
 * Checks the test host itself, with DummyPlug and CountingPlug as probes whose recordings show
 * what reached the plug-in. Most tests reset the stream, queue MIDI or SysEx, process a block and
 * then compare the output and the recorded messages. Others cover latency reports, transport, idle
 * ticks, and the scripts sent while an editor opens, runs and closes.
 */
#include "kit/headless_host.h"

#include <gtest/gtest.h>

#include <limits>

#include "counting_plug.h"
#include "dummy_plug.h"
#include "kit/make_plug.h"

// The host's default constructor gets its plug-in from this function, so tests that pass no
// factory run a DummyPlug.
kit::Plugin* MakePlug(const kit::InstanceInfo& info) { return new kit_test::DummyPlug(info); }

namespace {

using kit::HeadlessHost;
using kit::IMidiMsg;
using kit_test::DummyPlug;

TEST(HeadlessHost, MakesThePlugInThroughMakePlugAndNamesTheFormat) {
  HeadlessHost app;
  EXPECT_STREQ(app.Plug().GetAPIName(), "APP");
  EXPECT_EQ(app.Plug().NParams(), 3);
  EXPECT_EQ(app.Plug().GetPluginVersionStr(), "1.0.2");
  HeadlessHost vst3([](const kit::InstanceInfo& info) { return std::make_unique<DummyPlug>(info); },
                    kit::EAPI::kAPIVST3);
  EXPECT_STREQ(vst3.Plug().GetAPIName(), "VST3");
  EXPECT_STREQ(kit::GetAPIName(kit::EAPI::kAPIAAX), "AAX");
}

TEST(HeadlessHost, ResetSetsTheStreamAndRecordsLatencyReports) {
  HeadlessHost host;
  auto& plug = host.PlugAs<DummyPlug>();
  host.Reset(44100, 64);
  EXPECT_EQ(plug.resets, 1);
  EXPECT_EQ(plug.GetSampleRate(), 44100);
  EXPECT_EQ(plug.GetBlockSize(), 64);
  host.Reset(48000, 64);  // same latency: not reported again
  host.Reset(48000, 512);
  // DummyPlug reports an eighth of the block size, so 64 gives 8, the repeated 64 adds nothing and
  // 512 gives 64.
  EXPECT_EQ(host.LatencyReports(), (std::vector<int>{8, 64}));
  EXPECT_EQ(plug.GetLatency(), 64);
}

TEST(HeadlessHost, DeclaredLatencyHoldsUntilThePlugInReportsOne) {
  kit::Config config = kit_test::DummyConfig();
  config.latency = 41;
  // The plain base class is used because DummyPlug would set its own latency on reset and hide the
  // declared one.
  HeadlessHost host([&](const kit::InstanceInfo& info) { return std::make_unique<kit::Plugin>(config, info); });
  EXPECT_EQ(host.Plug().GetLatency(), 41);
  host.Reset(48000, 64);
  EXPECT_TRUE(host.LatencyReports().empty());
  host.Plug().SetLatency(41);  // the first report goes out even when it matches
  host.Plug().SetLatency(41);
  EXPECT_EQ(host.LatencyReports(), (std::vector<int>{41}));
}

TEST(HeadlessHost, MidiArrivesAtItsOffsetAndIsPassedThrough) {
  HeadlessHost host;
  host.Reset(48000, 64);
  // Added out of time order on purpose: the host has to sort by offset, or the release at 30 would
  // be handled before the note at 10.
  host.AddMidi(IMidiMsg::NoteOff(0, 60, 0, 30));
  host.AddMidi(IMidiMsg::NoteOn(0, 60, 100, 10));
  host.AddMidi(IMidiMsg(20, 0xC0, 3, 0));  // program change: passed on, not played
  host.Process(64);
  const auto& out = host.Output(0);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(out[static_cast<size_t>(i)], (i >= 10 && i < 30) ? 1.0 : 0.0) << i;
  ASSERT_EQ(host.MidiOut().size(), 3u);
  EXPECT_EQ(host.MidiOut()[0].mOffset, 10);  // delivered in offset order
  EXPECT_EQ(host.MidiOut()[1].mStatus, 0xC0);
  EXPECT_EQ(host.MidiOut()[2].mOffset, 30);
}

TEST(HeadlessHost, LongBlocksAreRenderedInPiecesOfTheBlockSize) {
  HeadlessHost host;
  auto& plug = host.PlugAs<DummyPlug>();
  host.Reset(48000, 32);
  host.AddMidi(IMidiMsg::NoteOn(0, 60, 100, 50));
  host.AddMidi(IMidiMsg::NoteOn(0, 61, 100, 500));  // beyond the block: at its last frame
  // With a block size of 32 the 100 frames become pieces of 32, 32, 32 and 4, the last one
  // starting at frame 96.
  host.Process(100);
  EXPECT_EQ(plug.maxFrames, 32);
  const auto& out = host.Output(1);
  EXPECT_EQ(out[49], 0.0);
  EXPECT_EQ(out[50], 1.0);
  EXPECT_EQ(out[98], 1.0);
  // The note asked for at 500 is moved to frame 99, where it joins the one already held.
  EXPECT_EQ(out[99], 2.0);
  ASSERT_EQ(host.MidiOut().size(), 2u);
  EXPECT_EQ(host.MidiOut()[0].mOffset, 50 - 32);  // relative to its piece
  EXPECT_EQ(host.MidiOut()[1].mOffset, 99 - 96);
}

// A block of no frames still hands over its messages and calls ProcessBlock,
// so that a plug-in can do its per-block work.
TEST(HeadlessHost, AnEmptyBlockStillDeliversItsMessages) {
  HeadlessHost host([](const kit::InstanceInfo& info) { return std::make_unique<kit_test::CountingPlug>(info); });
  auto& plug = host.PlugAs<kit_test::CountingPlug>();
  host.Reset(48000, 64);
  host.AddMidi(IMidiMsg::NoteOn(0, 60, 100, 17));
  host.AddSysEx(3, {0xF0, 0x7E, 0xF7});
  host.Process(0);
  EXPECT_EQ(plug.blockLengths, (std::vector<int>{0}));
  ASSERT_EQ(plug.midi.size(), 1u);
  // With no frames there is no valid offset but 0, so the requested 17 is pulled back.
  EXPECT_EQ(plug.midi[0].mOffset, 0);
  EXPECT_EQ(plug.sysexSizes, (std::vector<int>{3}));
}

TEST(HeadlessHost, SysExArrivesWithItsOffset) {
  HeadlessHost host;
  host.Reset(48000, 64);
  host.AddSysEx(12, {0xF0, 0x43, 0x10, 0xF7});
  host.Process(64);
  const auto sysex = host.SysExOut();
  ASSERT_EQ(sysex.size(), 1u);
  EXPECT_EQ(sysex[0].offset, 12);
  EXPECT_EQ(sysex[0].bytes, (std::vector<uint8_t>{0xF0, 0x43, 0x10, 0xF7}));
}

TEST(HeadlessHost, TransportDefaultsTo120BpmStoppedAndAdvancesWhileRunning) {
  HeadlessHost host;
  auto& plug = host.PlugAs<DummyPlug>();
  host.Reset(48000, 480);
  host.Process(480);
  host.SetTransport(90, true, 4.0);
  host.Process(480);
  host.Process(480);
  ASSERT_EQ(plug.tempoSeen.size(), 3u);
  EXPECT_EQ(plug.tempoSeen[0], 120.0);
  EXPECT_FALSE(plug.runningSeen[0]);
  EXPECT_EQ(plug.tempoSeen[1], 90.0);
  EXPECT_TRUE(plug.runningSeen[1]);
  EXPECT_DOUBLE_EQ(plug.ppqSeen[1], 4.0);
  // At 90 BPM, 480 frames at 48000 Hz last 10 ms, which moves the position on by 0.015 quarter
  // notes.
  EXPECT_DOUBLE_EQ(plug.ppqSeen[2], 4.0 + 480 * 90.0 / (60.0 * 48000));
  host.SetTransport(std::numeric_limits<double>::quiet_NaN(), true, 1.0);  // a broken host
  host.Process(480);
  // A tempo that is not a number is replaced by the default, so the plug-in does not see the NaN.
  EXPECT_EQ(plug.tempoSeen.back(), 120.0);
}

TEST(HeadlessHost, IdleRunsWithoutAnEditorAndScriptsAreDroppedThen) {
  HeadlessHost host;
  auto& plug = host.PlugAs<DummyPlug>();
  host.Idle(3);
  EXPECT_EQ(plug.idles.load(), 3);
  EXPECT_TRUE(host.Scripts().empty());
  plug.EvaluateJavaScript("x", [&](const char*) { plug.viewport = "called"; });
  // With no page to run the script, the callback is not called either, not even with a null
  // result.
  EXPECT_EQ(plug.viewport, "");
}

TEST(HeadlessHost, EditorReceivesInitLoadDescriptionsAndIdleScripts) {
  HeadlessHost host;
  auto& plug = host.PlugAs<DummyPlug>();
  // Has to be set before opening, because the viewport query runs while the editor opens.
  host.SetScriptResult("{\"iw\":1420}");
  host.OpenEditor();
  EXPECT_EQ(host.WebRecord().loadedFiles, (std::vector<std::string>{"/nonexistent/web/index.html"}));
  // One script for the descriptions, one for each of the three parameters and one for the viewport
  // query.
  ASSERT_EQ(host.Scripts().size(), 5u);
  const std::string json = host.Plug().ParamDescriptionsJson();
  // The descriptions travel as an arbitrary message with tag -1.
  EXPECT_EQ(host.Scripts()[0],
            kit::EditorDelegate::MakeArbitraryMsgScript(-1, static_cast<int>(json.size()), json.data()));
  EXPECT_EQ(host.Scripts()[1], "SPVFD(0, 0.714286)");  // 0 dB of -30..12
  EXPECT_EQ(host.Scripts()[2], "SPVFD(1, 0.333333)");
  // The default -1 is also the minimum, hence zero.
  EXPECT_EQ(host.Scripts()[3], "SPVFD(2, 0.000000)");
  EXPECT_EQ(host.Scripts()[4], "JSON.stringify({iw: window.innerWidth})");
  EXPECT_EQ(plug.viewport, "{\"iw\":1420}");
  host.ClearRecordings();
  host.Idle();
  EXPECT_EQ(host.Scripts(), (std::vector<std::string>{"SCVFD(5, 0.120000)", "SAMFD(200, 9, 'AQIDBA==')"}));
  host.CloseEditor();
  host.Idle();
  // The count is still that of the tick before closing, so the second tick added no scripts.
  EXPECT_EQ(host.Scripts().size(), 2u);
}

}  // namespace
