// The component in-process, with fakes of the host's handler and streams:
// the queued host calls, the idle tick without an editor, host MIDI through
// the mapping parameters against the kit's headless host, and MIDI out.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "formats/vst3/vst3_component.h"
#include "formats/vst3/vst3_executor.h"
#include "formats/vst3/vst3_factory.h"
#include "formats/vst3/vst3_text.h"
#include "dsp/effect_type.h"
#include "engine/voice_params.h"
#include "kit/headless_host.h"
#include "kit/plugin.h"
#include "plugin/kelvorin.h"
#include "plugin/param_ids.h"
#include "sysex/sysex_messages.h"
#include "test_host.h"

using namespace vst3_test;
using vst3::Vst3Component;

namespace {

struct Instance {
  Instance() : comp(Vst3Component::Create()), d(static_cast<IComponent*>(comp)) {}
  // Runs f as the UI side does: under the UI mutex.
  template <typename F>
  void OnUiSide(F f) {
    std::lock_guard<std::mutex> ui(vst3::UiMutex());
    comp->Plug().MarkUiThread();
    f(comp->Plug());
  }
  Vst3Component* comp;
  Driver d;
};

ParamID Mapped(int channel, int controller) { return 0x10000u + static_cast<ParamID>(channel * 130 + controller); }

}  // namespace

TEST(Vst3Component, GesturesGoToTheHandlerAndOwnChangesToTheProcessOutput) {
  Instance in;
  ASSERT_TRUE(in.d.Initialize());
  ASSERT_TRUE(in.d.Start(48000, 512, kSample64));
  RecordingHandler handler;
  in.d.controller->setComponentHandler(&handler);

  // Inside the page's gesture: one begin, the performs, one end. Nothing
  // reaches the host until the host's UI thread delivers.
  in.OnUiSide([](kit::Plugin& p) {
    p.OnMessageFromWebView(R"({"msg":"BPCFUI","paramIdx":4})");
    p.SetParameterValue(4, 0.25);
    p.SetParameterValue(4, 0.5);
    p.OnMessageFromWebView(R"({"msg":"EPCFUI","paramIdx":4})");
  });
  EXPECT_TRUE(handler.calls.empty());
  in.comp->DeliverHostCalls();
  ASSERT_EQ(handler.calls.size(), 4u);
  EXPECT_EQ(handler.calls[0], "begin 4");
  EXPECT_EQ(handler.calls[1].rfind("perform 4 0.25", 0), 0u);
  EXPECT_EQ(handler.calls[2].rfind("perform 4 0.5", 0), 0u);
  EXPECT_EQ(handler.calls[3], "end 4");

  // The plug-in's own changes (outside a gesture) are no edits of the
  // user's: the next process call reports them, the latest value per
  // parameter, once; a block without the host's list keeps them.
  handler.calls.clear();
  in.OnUiSide([](kit::Plugin& p) {
    p.SetParameterValue(3, 0.5);
    for (double v : {0.1, 0.9, 0.3}) p.SetParameterValue(5, v);
    p.SetParameterValue(6, 1.0);
  });
  in.comp->DeliverHostCalls();
  EXPECT_TRUE(handler.calls.empty());
  ASSERT_EQ(in.d.Process(64), kResultOk);
  ParamChanges out;
  in.d.outParams = &out;
  ParamChanges hostSets;
  hostSets.Add(6, 0, 0.0);  // the host's value is newer than ours
  ASSERT_EQ(in.d.Process(64, nullptr, &hostSets), kResultOk);
  ASSERT_EQ(out.queues.size(), 2u);
  for (const ParamID id : {3u, 5u}) {
    const ValueQueue& q = out.queues[id == 3u ? 0 : 1];
    EXPECT_EQ(q.id, id);
    EXPECT_EQ(q.points, (std::vector<std::pair<int32, ParamValue>>{{0, in.d.controller->getParamNormalized(id)}}));
  }
  ParamChanges next;
  in.d.outParams = &next;
  ASSERT_EQ(in.d.Process(64), kResultOk);
  EXPECT_TRUE(next.queues.empty());
  in.d.outParams = nullptr;
  in.d.controller->setComponentHandler(nullptr);
}

// The values of the issue as a host with 32-bit values set them: the
// controller reads back the value the engine holds, on the parameter's step
// with halves away from zero, and its text shows it; zero shows no sign.
TEST(Vst3Component, HostValuesBetweenStepsReadBackOnTheirStep) {
  Instance in;
  ASSERT_TRUE(in.d.Initialize());
  const struct {
    ParamID id;
    double set, read;
    const char* text;
  } cases[] = {
      {106, -3.21, -3.0, "-3.0"}, {106, 1.25, 1.5, "1.5"}, {104, 1.25, 1.5, "1.5"},
      {105, -0.5, -1.0, "-1"},   {105, -2.5, -3.0, "-3"},  {105, 0.0, 0.0, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " set to " + std::to_string(c.set));
    const kit::IParam& p = *in.comp->Plug().GetParam(static_cast<int>(c.id));
    const float hostValue = static_cast<float>((c.set - p.GetMin()) / p.GetRange());
    String128 shownBefore{};
    ASSERT_EQ(in.d.controller->getParamStringByValue(c.id, hostValue, shownBefore), kResultOk);
    EXPECT_EQ(vst3::Utf16ToUtf8(shownBefore), c.text);
    ASSERT_EQ(in.d.controller->setParamNormalized(c.id, hostValue), kResultOk);
    const ParamValue back = in.d.controller->getParamNormalized(c.id);
    EXPECT_EQ(in.d.controller->normalizedParamToPlain(c.id, back), c.read);
    EXPECT_EQ(p.Value(), c.read);
    String128 shown{};
    ASSERT_EQ(in.d.controller->getParamStringByValue(c.id, back, shown), kResultOk);
    EXPECT_EQ(vst3::Utf16ToUtf8(shown), c.text);
  }
}

// A TX81Z parameter change from the host's MIDI (transpose, parameter 100,
// to 36): the host hears the new value from the process call, with no
// editor open.
TEST(Vst3Component, ASysExChangeReachesTheHostWithoutAnEditor) {
  Instance in;
  ASSERT_TRUE(in.d.Initialize());
  ASSERT_TRUE(in.d.Start(48000, 512, kSample64));
  RecordingHandler handler;
  in.d.controller->setComponentHandler(&handler);
  constexpr ParamID kTranspose = 100;
  const vzor::VoiceParamLocation at = vzor::VoiceParamRecordLocation(kTranspose);
  const vzor::SysExMessage change = vzor::BuildVcedParamChange(0, at.byte, 36);
  EventList events;
  Event e{};
  e.type = kDataEvent;
  e.data = {static_cast<uint32>(change.size()), kMidiSysEx, change.data()};
  events.events.push_back(e);
  ASSERT_EQ(in.d.Process(512, &events), kResultOk);
  const double want = in.comp->Plug().GetParam(kTranspose)->ToNormalized(36);
  ParamChanges out;
  in.d.outParams = &out;
  // The UI side's idle tick applies the message; the block after it reports.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (out.queues.empty() && std::chrono::steady_clock::now() < end) {
    ASSERT_EQ(in.d.Process(512), kResultOk);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(out.queues.size(), 1u);
  EXPECT_EQ(out.queues[0].id, kTranspose);
  ASSERT_EQ(out.queues[0].points.size(), 1u);
  EXPECT_DOUBLE_EQ(out.queues[0].points[0].second, want);
  EXPECT_DOUBLE_EQ(in.d.controller->getParamNormalized(kTranspose), want);
  in.comp->DeliverHostCalls();
  EXPECT_TRUE(handler.calls.empty());
  in.d.outParams = nullptr;
  in.d.controller->setComponentHandler(nullptr);
}

TEST(Vst3Component, AHandlerThatCallsBackFromPerformEditDoesNotDeadlock) {
  Instance in;
  ASSERT_TRUE(in.d.Initialize());
  RecordingHandler handler;
  IEditController* controller = in.d.controller;
  handler.onPerform = [&](ParamID id, ParamValue v) {
    EXPECT_EQ(controller->setParamNormalized(id, v), kResultOk);
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(id), v);
    MemoryStream s;
    EXPECT_EQ(in.d.component->getState(&s), kResultOk);
  };
  controller->setComponentHandler(&handler);
  in.OnUiSide([](kit::Plugin& p) {
    p.OnMessageFromWebView(R"({"msg":"BPCFUI","paramIdx":7})");
    p.SetParameterValue(7, 1.0);
    p.OnMessageFromWebView(R"({"msg":"EPCFUI","paramIdx":7})");
  });
  std::thread host([&] { in.comp->DeliverHostCalls(); });
  host.join();  // a deadlock hangs here and the test times out
  EXPECT_EQ(handler.calls.size(), 3u);
  controller->setComponentHandler(nullptr);
}

TEST(Vst3Component, ARestoreAnnouncesNothingThatLooksLikeAnEdit) {
  Instance a, b;
  ASSERT_TRUE(a.d.Initialize());
  ASSERT_TRUE(b.d.Initialize());
  ASSERT_TRUE(b.d.Start(48000, 512, kSample64));
  a.OnUiSide([](kit::Plugin& p) { p.SetParameterValue(96, 0.75); });
  RecordingHandler handler;
  b.d.controller->setComponentHandler(&handler);
  MemoryStream s(GetState(a.d.component));
  ASSERT_EQ(b.d.component->setState(&s), kResultOk);
  EXPECT_DOUBLE_EQ(b.d.controller->getParamNormalized(96), a.d.controller->getParamNormalized(96));
  // The host restored the state and reads the values from the controller:
  // no restart request, no edit, no reported change follows.
  b.comp->DeliverHostCalls();
  ParamChanges out;
  b.d.outParams = &out;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(b.d.Process(512), kResultOk);
  b.comp->DeliverHostCalls();
  EXPECT_TRUE(handler.restarts.empty());
  EXPECT_TRUE(handler.calls.empty());
  EXPECT_TRUE(out.queues.empty());
  b.d.outParams = nullptr;
  // The controller's own state calls carry nothing: one component, one state.
  MemoryStream controllerState;
  EXPECT_EQ(b.d.controller->getState(&controllerState), kResultOk);
  EXPECT_TRUE(controllerState.data.empty());
  b.d.controller->setComponentHandler(nullptr);
}

// A reverb chosen by the host's automation inside the process call switches
// in that block, on the spare lines made when the plug-in was set up; chosen
// by a restored state, the first block already runs it.
TEST(Vst3Component, AReverbChosenByAutomationOrARestoreGetsItsLines) {
  Instance in;
  ASSERT_TRUE(in.d.Initialize());
  ASSERT_TRUE(in.d.Start(48000, 512, kSample64));
  vzor::dsp::EffectChain& effects = static_cast<Kelvorin&>(in.comp->Plug()).Effects();
  EXPECT_EQ(effects.slot(0).reverb().lines(), nullptr);  // slots off: no lines
  ParamChanges automation;
  automation.Add(static_cast<ParamID>(vzor::FxTypeParam(0)), 0, static_cast<int>(vzor::dsp::kEffectReverb) / 15.0);
  ASSERT_EQ(in.d.Process(512, nullptr, &automation), kResultOk);
  EXPECT_EQ(effects.slot(0).type(), vzor::dsp::kEffectReverb);
  EXPECT_NE(effects.slot(0).reverb().lines(), nullptr);

  Instance restored;
  ASSERT_TRUE(restored.d.Initialize());
  ASSERT_TRUE(restored.d.Start(48000, 512, kSample64));
  MemoryStream s(GetState(in.d.component));
  ASSERT_EQ(restored.d.component->setState(&s), kResultOk);
  ASSERT_EQ(restored.d.Process(512), kResultOk);
  vzor::dsp::EffectSlot& slot = static_cast<Kelvorin&>(restored.comp->Plug()).Effects().slot(0);
  EXPECT_EQ(slot.type(), vzor::dsp::kEffectReverb);
  EXPECT_NE(slot.reverb().lines(), nullptr);
}

// An automated switch to a reverb (and on to a delay) sounds the same
// whatever the idle ticks do meanwhile: rendered with a tick after every
// block, and with every tick held off (the UI side busy, or an offline
// render far faster than the ticks' clock), sample for sample.
TEST(Vst3Component, AnAutomatedSwitchSoundsTheSameAtAnyRenderSpeed) {
  std::vector<std::vector<double>> renders;
  for (const bool ticks : {true, false}) {
    Instance in;
    ASSERT_TRUE(in.d.Initialize());
    ASSERT_TRUE(in.d.Start(48000, 256, kSample64));
    std::vector<double> out;
    {
      std::unique_lock<std::mutex> noTicks(vst3::UiMutex(), std::defer_lock);
      if (!ticks) noTicks.lock();  // the executor's tick waits for this mutex
      for (int block = 0; block < 24; ++block) {
        EventList notes;
        if (block == 0) notes.NoteOn(0, 0, 60, 0.8f);
        if (block == 6) notes.NoteOff(0, 0, 60);
        ParamChanges automation;
        if (block == 3 || block == 12) {
          const int type = block == 3 ? vzor::dsp::kEffectReverb : vzor::dsp::kEffectDelay;
          automation.Add(static_cast<ParamID>(vzor::FxTypeParam(0)), 100, type / 15.0);
          automation.Add(static_cast<ParamID>(vzor::FxValueParam(0, 7)), 100, 0.8);  // mix
        }
        ASSERT_EQ(in.d.Process(256, &notes, &automation), kResultOk);
        out.insert(out.end(), in.d.left.begin(), in.d.left.begin() + 256);
        out.insert(out.end(), in.d.right.begin(), in.d.right.begin() + 256);
        if (ticks) in.OnUiSide([](kit::Plugin& p) { p.RunIdleTick(); });
      }
    }
    renders.push_back(std::move(out));
  }
  ASSERT_EQ(renders[0].size(), renders[1].size());
  for (size_t i = 0; i < renders[0].size(); ++i) ASSERT_EQ(renders[0][i], renders[1][i]) << "sample " << i;
}

// The plug-in's whole state goes through the component's state calls: what
// one instance saves, another restores and saves again byte for byte; a
// stream cut inside the parameter values is refused and changes nothing.
TEST(Vst3Component, StateRoundTripThroughTheHostsStream) {
  Instance a, b;
  ASSERT_TRUE(a.d.Initialize());
  ASSERT_TRUE(b.d.Initialize());
  a.OnUiSide([](kit::Plugin& p) {
    auto& k = static_cast<Kelvorin&>(p);
    k.SetParameterValue(105, 0.25);  // Master Tune
    k.SetParameterValue(158, 0.0);     // Analog Out, carried in the extension
    k.SetParameterValue(160 + 7, 75.0 / 128.0);  // controller 74 learned for parameter 7
    k.SetBankStateText("{\"patch\":{\"name\":\"Round trip\"}}");
    k.LearnMap().SetPerformanceCc(9, 21);
    std::lock_guard<std::mutex> lock(k.StateMutex());
    k.Model().selectedSingleVoiceNumber = 42;
  });
  double tune = 0.0;
  a.OnUiSide([&](kit::Plugin& p) { tune = p.GetParam(105)->Value(); });
  const std::vector<uint8_t> saved = GetState(a.d.component);
  MemoryStream s(saved);
  ASSERT_EQ(b.d.component->setState(&s), kResultOk);
  b.OnUiSide([&](kit::Plugin& p) {
    auto& k = static_cast<Kelvorin&>(p);
    EXPECT_NE(tune, k.GetParam(105)->GetDefault());
    EXPECT_EQ(k.GetParam(105)->Value(), tune);
    EXPECT_EQ(k.GetParam(158)->Value(), 0.0);
    EXPECT_EQ(k.LearnedController(7), 74);
    EXPECT_EQ(k.LearnMap().PerformanceCc(9), 21);
    EXPECT_EQ(k.BankStateText(), "{\"patch\":{\"name\":\"Round trip\"}}");
    std::lock_guard<std::mutex> lock(k.StateMutex());
    EXPECT_EQ(k.Model().selectedSingleVoiceNumber, 42);
  });
  EXPECT_EQ(GetState(b.d.component), saved);

  Instance c;
  ASSERT_TRUE(c.d.Initialize());
  const std::vector<uint8_t> before = GetState(c.d.component);
  MemoryStream cut(std::vector<uint8_t>(saved.begin(), saved.begin() + 8 + 316 * 8 - 1));
  EXPECT_EQ(c.d.component->setState(&cut), kResultFalse);
  EXPECT_EQ(GetState(c.d.component), before);
}

TEST(Vst3Component, IdleTicksEvery20msWithoutAnEditorAndOnlyWhileInitialized) {
  {
    Instance scanOnly;  // created and released without initialize
    EXPECT_FALSE(vst3::Executor::Running());
  }
  Instance in;
  ASSERT_TRUE(in.d.Initialize());
  EXPECT_TRUE(vst3::Executor::Running());
  // Ten ticks must come (the limit only ends a stuck run), and no faster
  // than one each 20 ms: a loaded machine delays ticks, never adds them.
  const uint64_t before = vst3::Executor::TickCount();
  const auto start = std::chrono::steady_clock::now();
  while (vst3::Executor::TickCount() - before < 10 && std::chrono::steady_clock::now() - start < std::chrono::minutes(1))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const uint64_t ticks = vst3::Executor::TickCount() - before;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_GE(ticks, 10u);
  EXPECT_LE(ticks, static_cast<uint64_t>(elapsed.count() / 20 + 2));
  in.d.component->terminate();
  EXPECT_FALSE(vst3::Executor::Running());
}

namespace {

// The same MIDI through the kit's headless host and through the VST3 mapping
// parameters and events, 64-bit, 48 kHz, 512 frames.
struct TimedMidi {
  int block;
  kit::IMidiMsg msg;
};

void RenderBoth(const std::vector<TimedMidi>& midi, int blocks, std::vector<double>& viaKit,
                std::vector<double>& viaVst3, Instance& in) {
  kit::HeadlessHost host(kit::EAPI::kAPIVST3);
  host.Reset(48000, 512);
  ASSERT_TRUE(in.d.Initialize());
  ASSERT_TRUE(in.d.Start(48000, 512, kSample64));
  for (int b = 0; b < blocks; ++b) {
    EventList events;
    ParamChanges params;
    for (const TimedMidi& t : midi) {
      if (t.block != b) continue;
      host.AddMidi(t.msg);
      const kit::IMidiMsg& m = t.msg;
      const int16 ch = static_cast<int16>(m.Channel());
      switch (m.StatusMsg()) {
        case kit::IMidiMsg::kNoteOn: events.NoteOn(m.mOffset, ch, m.mData1, m.mData2 / 127.0f); break;
        case kit::IMidiMsg::kNoteOff: events.NoteOff(m.mOffset, ch, m.mData1); break;
        case kit::IMidiMsg::kControlChange: params.Add(Mapped(ch, m.mData1), m.mOffset, m.mData2 / 127.0); break;
        case kit::IMidiMsg::kChannelAftertouch: params.Add(Mapped(ch, 128), m.mOffset, m.mData1 / 127.0); break;
        case kit::IMidiMsg::kPitchWheel:
          params.Add(Mapped(ch, 129), m.mOffset, (m.mData1 | m.mData2 << 7) / 16383.0);
          break;
        default: break;
      }
    }
    host.Process(512);
    ASSERT_EQ(in.d.Process(512, &events, &params), kResultOk);
    viaKit.insert(viaKit.end(), host.Output(0).begin(), host.Output(0).begin() + 512);
    viaVst3.insert(viaVst3.end(), in.d.left.begin(), in.d.left.end());
  }
}

}  // namespace

TEST(Vst3Component, HostMidiThroughTheMappingMatchesTheKitSampleForSample) {
  const std::vector<TimedMidi> midi = {
      {0, kit::IMidiMsg::NoteOn(0, 60, 100, 37)},
      {1, kit::IMidiMsg::ControlChange(0, 1, 90, 5)},     // mod wheel
      {2, {200, 0xD0, 70, 0}},                             // channel pressure
      {3, {11, 0xE0, 0x7F, 0x7F}},                         // pitch bend up full
      {4, {300, 0xE0, 0x00, 0x40}},                        // centre
      {5, kit::IMidiMsg::ControlChange(0, 2, 64, 450)},   // breath
      {6, kit::IMidiMsg::NoteOff(0, 60, 0, 99)},
  };
  Instance in;
  std::vector<double> viaKit, viaVst3;
  RenderBoth(midi, 20, viaKit, viaVst3, in);
  ASSERT_EQ(viaKit.size(), viaVst3.size());
  double energy = 0;
  for (size_t i = 0; i < viaKit.size(); ++i) {
    ASSERT_EQ(viaKit[i], viaVst3[i]) << "frame " << i;
    energy += viaKit[i] * viaKit[i];
  }
  EXPECT_GT(energy, 0.0);
}

TEST(Vst3Component, SustainThroughTheMappingHoldsAReleasedNote) {
  const auto levelAfterRelease = [](bool sustain) {
    std::vector<TimedMidi> midi = {{0, kit::IMidiMsg::NoteOn(0, 69, 100, 0)},
                                   {10, kit::IMidiMsg::NoteOff(0, 69, 0, 0)}};
    if (sustain) midi.push_back({1, kit::IMidiMsg::ControlChange(0, 64, 127, 0)});
    Instance in;
    std::vector<double> viaKit, viaVst3;
    RenderBoth(midi, 200, viaKit, viaVst3, in);
    double e = 0;
    for (size_t i = viaVst3.size() - 4800; i < viaVst3.size(); ++i) e += viaVst3[i] * viaVst3[i];
    return e;
  };
  EXPECT_GT(levelAfterRelease(true), 100 * levelAfterRelease(false) + 1e-9);
}

TEST(Vst3Component, PortamentoTimeControllerSetsItsParameterAtOnce) {
  Instance in;
  ASSERT_TRUE(in.d.Initialize());
  ASSERT_TRUE(in.d.Start(48000, 512, kSample64));
  const double before = in.d.controller->getParamNormalized(96);
  ParamChanges params;
  params.Add(Mapped(0, 5), 10, 100 / 127.0);
  ASSERT_EQ(in.d.Process(512, nullptr, &params), kResultOk);
  EXPECT_NE(in.d.controller->getParamNormalized(96), before);
  EXPECT_NEAR(in.d.controller->getParamNormalized(Mapped(0, 5)), 100 / 127.0, 1e-12);
}

TEST(Vst3Component, MidiInComesOutAsEventsAtItsOffsets) {
  Instance in;
  ASSERT_TRUE(in.d.Initialize());
  ASSERT_TRUE(in.d.Start(48000, 512, kSample32));
  EventList events;
  events.NoteOn(123, 2, 64, 100 / 127.0f);
  ParamChanges params;
  params.Add(Mapped(2, 7), 300, 90 / 127.0);
  params.Add(Mapped(2, 129), 400, 1.0);
  params.Add(Mapped(2, 129), 450, 0.5);  // the centre: LSB 0, MSB 64
  EventList out;
  ASSERT_EQ(in.d.Process(512, &events, &params, &out), kResultOk);
  bool note = false, cc = false, bend = false, centre = false;
  for (const Event& e : out.events) {
    if (e.type == kNoteOnEvent && e.noteOn.pitch == 64) {
      note = true;
      EXPECT_EQ(e.sampleOffset, 123);
      EXPECT_EQ(e.noteOn.channel, 2);
      EXPECT_NEAR(e.noteOn.velocity, 100 / 127.0f, 1e-6);
    }
    if (e.type == kLegacyMIDICCOutEvent && e.midiCCOut.controlNumber == 7) {
      cc = true;
      EXPECT_EQ(e.sampleOffset, 300);
      EXPECT_EQ(e.midiCCOut.channel, 2);
      EXPECT_EQ(e.midiCCOut.value, 90);
    }
    if (e.type == kLegacyMIDICCOutEvent && e.midiCCOut.controlNumber == kPitchBend && e.sampleOffset == 450) {
      centre = true;
      EXPECT_EQ(e.midiCCOut.value, 0);
      EXPECT_EQ(e.midiCCOut.value2, 64);
    } else if (e.type == kLegacyMIDICCOutEvent && e.midiCCOut.controlNumber == kPitchBend) {
      bend = true;
      EXPECT_EQ(e.sampleOffset, 400);
      EXPECT_EQ(e.midiCCOut.value, 127);
      EXPECT_EQ(e.midiCCOut.value2, 127);
    }
  }
  EXPECT_TRUE(note);
  EXPECT_TRUE(cc);
  EXPECT_TRUE(bend);
  EXPECT_TRUE(centre);

  // A full output list drops and counts, never overruns.
  EventList tiny(0);
  EventList more;
  more.NoteOn(0, 0, 60, 0.5f);
  ASSERT_EQ(in.d.Process(64, &more, nullptr, &tiny), kResultOk);
  EXPECT_GE(in.comp->DroppedOutput(), 1u);
}

TEST(Vst3Component, SysExSentFromTheUiSideIsADataEventOfTheNextBlock) {
  Instance in;
  ASSERT_TRUE(in.d.Initialize());
  ASSERT_TRUE(in.d.Start(48000, 512, kSample64));
  // A TX81Z voice bulk request; no MIDI port is open, so the hardware link
  // hands it to the host's output through its ring.
  const std::vector<uint8_t> request = {0xF0, 0x43, 0x20, 0x03, 0xF7};
  bool sent = false;
  in.OnUiSide([&](kit::Plugin& p) { sent = static_cast<Kelvorin&>(p).SysExOut(request); });
  ASSERT_TRUE(sent);
  EventList out;
  ASSERT_EQ(in.d.Process(512, nullptr, nullptr, &out), kResultOk);
  ASSERT_EQ(out.sysexCopies.size(), 1u);
  EXPECT_EQ(out.sysexCopies[0], request);
  int dataEvents = 0;
  for (const Event& e : out.events) dataEvents += e.type == kDataEvent && e.data.type == kMidiSysEx;
  EXPECT_EQ(dataEvents, 1);
  // Sent once: the next block carries none.
  EventList next;
  ASSERT_EQ(in.d.Process(512, nullptr, nullptr, &next), kResultOk);
  EXPECT_TRUE(next.sysexCopies.empty());
}

TEST(Vst3Component, FactoryVendorIsThePluginsMakerAndTheFormatIsVst3) {
  Instance in;
  EXPECT_STREQ(in.comp->Plug().GetMfrName(), vst3::kVendorName);
  EXPECT_STREQ(in.comp->Plug().GetAPIName(), "VST3");
}
