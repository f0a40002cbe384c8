// The idle tick: every 20 ms on the UI thread, editor open or not. It takes
// what the audio thread and the host left for the page and pushes it there;
// with no editor open the scripts are dropped by the kit, but every queue is
// still drained and every flag taken.

#include <array>
#include <cstdint>
#include <mutex>

#include "common/clock.h"
#include "common/log.h"
#include "editor/idle_values.h"
#include "editor/message_tags.h"
#include "editor/param_real_value.h"
#include "editor/window_state.h"
#include "plugin/kelvorin.h"

using namespace vzor::MsgTag;
using namespace vzor::CtrlTag;

void Kelvorin::OnIdle() {
  // The steps run in this order; the missing ones come with their owners
  // at their places. In the VST3 build a watch on the host window's size
  // goes first: a Linux host need not report its window's resizes.
  if (GetAPI() == kit::EAPI::kAPIVST3) ParentSizeWatch();
  {
    // 1: the audio thread's newest copy of the Performance.
    std::lock_guard<std::mutex> lock(library_.stateMutex);
    AdoptAudioSelectedPerformance();
  }
  ProvideEffectStorage();
  hardware_.hardwareLink.IdleTick();  // 2 to 4: the link's timed work
  PushVoiceValues();     // 5
  PushPerformanceState();  // 6
  DrainParamFifo();      // 7
  midiMap_.DrainLearn();        // 8
  midiMap_.DrainActions();      // 9
  midiMap_.DrainPresetSteps();  // 10
  PushRestoredValues();  // 11
  RestoreLinkPorts();    // 12
  AssembleFromPort();    // 13
  HostSysExIn();
  LogMidiDrops();
  // 14, 15: live displays only, so not while the editor's window is
  // hidden; the first tick after it shows again brings them up to date.
  // The meters' peaks fall at every tick all the same, so a window shown
  // again starts from what is left of them, not from a peak heard hidden.
  const kit::NativeWindow* parent = editor_.window.parent;
  const bool shown = parent == nullptr || !parent->IsMinimized();
  PushMeters(shown);
  if (shown) PushControls();
  const int64_t now = vzor::NowMs();  // 16
  vzor::WindowState::PollSize(editor_.windowSize, now, editor_.window.parent, GetAPI() == kit::EAPI::kAPIAAX);
  vzor::WindowState::Save(editor_.windowSize, false, now);
}

void Kelvorin::PushVoiceValues() {
  if (!editor_.voiceParamsChanged.exchange(false, std::memory_order_acq_rel)) return;
  for (int i = 0; i < vzor::kVoiceParamCount; ++i) {
    SendParameterValueFromDelegate(i, ParamNormalized(i), true);
    const auto record = vzor::EncodeParamRealValue(i, ParamValue(i));
    SendArbitraryMsgFromDelegate(kParamRealValue, static_cast<int>(record.size()), record.data());
  }
}

void Kelvorin::PushPerformanceState() {
  // Once per raised flag, however many changes raised it since the last tick.
  if (!editor_.uiRefreshPending.exchange(false, std::memory_order_acq_rel)) return;
  nlohmann::json members = nlohmann::json::object();
  BuildPerformanceStateJson(members);
  SendJsonMsg(kPresetLibrary, members);
}

void Kelvorin::DrainParamFifo() {
  // Coalesced per parameter, so a fast controller sends one value per tick.
  // Only the page is told: the value is already set, and the host learns
  // nothing of a controller it sent itself.
  constexpr int kShown = vzor::kNumSoundParams;  // 0..159
  std::array<double, kShown> last{};
  std::array<bool, kShown> seen{};
  std::array<int, kShown> order{};
  int count = 0;
  vzor::ParamFifoEntry entry;
  while (paramFifo_.Pop(entry)) {
    if (entry.index < 0 || entry.index >= kShown) continue;
    const auto i = static_cast<size_t>(entry.index);
    if (!seen[i]) {
      seen[i] = true;
      order[static_cast<size_t>(count++)] = static_cast<int>(entry.index);
    }
    last[i] = entry.normalized;
  }
  for (int n = 0; n < count; ++n) {
    const int index = order[static_cast<size_t>(n)];
    SendParameterValueFromDelegate(index, last[static_cast<size_t>(index)], true);
  }
}

void Kelvorin::PushRestoredValues() {
  if (editor_.fullRefreshDue.exchange(false, std::memory_order_acq_rel)) SendAllParamValues();
}

void Kelvorin::PushMeters(bool shown) {
  const int tags[2] = {kOutMeterL, kOutMeterR};
  // The peaks fall at every tick; a shown page gets them at a meter's rate,
  // the first time at once.
  const bool pushMeters = shown && editor_.meterTicks++ % vzor::kMeterPushTicks == 0;
  if (!shown) editor_.meterTicks = 0;
  for (size_t c = 0; c < 2; ++c) {
    // Decay by compare-and-swap: a peak the audio thread raises meanwhile is
    // kept, not overwritten with the decayed old one.
    float peak = shown_.meters[c].load(std::memory_order_relaxed);
    while (!shown_.meters[c].compare_exchange_weak(peak, peak * vzor::kMeterDecayPerTick, std::memory_order_relaxed)) {
    }
    if (pushMeters) SendControlIfChanged(tags[c], vzor::MeterLevelDb(peak));
  }
}

void Kelvorin::PushControls() {
  SendControlIfChanged(kPitchBend, vzor::PitchBendControl(shown_.pitchBendShown.load(std::memory_order_relaxed)));
  SendControlIfChanged(kModWheel, shown_.modWheelShown.load(std::memory_order_relaxed));
  SendControlIfChanged(kPerfVolume, shown_.volumeShown.load(std::memory_order_relaxed));
  SendControlIfChanged(kHostTempo, GetTempo() / 1000.0);
}

void Kelvorin::SendControlIfChanged(int tag, double value) {
  // Each script costs the page a run and a redraw: an idle editor sends none.
  double& sent = editor_.controlsSent[static_cast<size_t>(tag)];
  if (sent == value) return;
  sent = value;
  SendControlValueFromDelegate(tag, value);
}

void Kelvorin::ForgetControlsSent() {
  editor_.controlsSent.fill(EditorState::kNotSent);
  editor_.meterTicks = 0;  // a new page gets its meters at the next tick
}

void Kelvorin::LogMidiDrops() {
  // Counted on the audio thread, which may not log; reported here.
  const uint64_t dropped = midi_.midiQueue.Dropped();
  if (dropped == editor_.midiDropsLogged) return;
  vzor::Logger::Instance().Printf("MIDI: %llu messages dropped (more than %d in one block)",
                                  static_cast<unsigned long long>(dropped - editor_.midiDropsLogged),
                                  midi_.midiQueue.Capacity());
  editor_.midiDropsLogged = dropped;
}
