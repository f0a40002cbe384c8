#pragma once
// kit::Plugin: the base class of a plug-in. It joins the parameters and state
// (PluginBase), the audio side (Processor) and the editor (EditorDelegate),
// and carries what crosses between the threads:
// - a parameter changed by the host is announced on the UI thread at the next
//   idle tick (OnParamChangeUI and the page's value);
// - MIDI from the editor's page reaches ProcessMidiMsg at the start of the
//   next block, through a fixed ring;
// - the idle tick (OnIdle) runs every 20 ms from the timer a host starts,
//   whether or not an editor is open.

#include <atomic>
#include <memory>

#include "kit/config.h"
#include "kit/editor_delegate.h"
#include "kit/host_callbacks.h"
#include "kit/midi.h"
#include "kit/plugin_base.h"
#include "kit/processor.h"
#include "kit/spsc_ring.h"
#include "kit/timer.h"

namespace kit {

class Plugin : public PluginBase, public Processor, public EditorDelegate {
 public:
  // Slots of the ring that carries MIDI from the editor to the audio thread.
  static constexpr size_t kUiMidiSlots = 257;

  Plugin(const Config& config, const InstanceInfo& info);
  ~Plugin() override;

  // --- Setting parameters. ---
  // As the editor does (UI thread): stores the normalised value, informs the
  // host, then OnParamChange(kUI) and OnParamChangeUI(kUI). Non-finite input
  // or a bad index changes nothing. The host sees the change inside a
  // gesture: the editor's open one, else a begin and an end of its own.
  void SetParameterValue(int paramIdx, double normalized);
  // As a host does (any host thread): stores the normalised value and calls
  // OnParamChange(kHost); the editor learns it at the next idle tick.
  void SetParameterValueFromHost(int paramIdx, double normalized);
  // Tells the host a parameter's new normalised value without setting it
  // again (UI thread), inside a gesture as SetParameterValue does.
  void InformHostOfParamChange(int paramIdx, double normalized);
  // Reports every parameter's current value to the host (UI thread), so that
  // a host saves the plug-in's changed state with its project.
  void DirtyParametersFromUI();
  // Whether the editor holds a gesture open on the parameter (UI thread).
  bool GestureOpen(int paramIdx) const;
  // Ends every gesture the editor left open (UI thread): a closed editor or a
  // page loaded again never sends their ends.
  void EndOpenGestures();
  // Marks a parameter for announcement on the UI thread at the next idle tick
  // (OnParamChangeUI with that source and the page's value). Any thread.
  void QueueParamChangeUI(int paramIdx, EParamSource source);

  // --- Editor pushes. ---
  // The parameter descriptions as message -1 ({"id":"params",...}), through
  // SendArbitraryMsgFromDelegate.
  void SendParamDescriptions();
  // "SPVFD" with the normalised value of every parameter, in index order.
  void SendAllParamValues();

  // --- Editor window and page. ---
  void CloseWindow() override;
  void OnWebContentLoaded() override;

  // --- Idle. ---
  // The plug-in's periodic UI-thread work.
  virtual void OnIdle() {}
  // One tick: announces queued parameter changes, then OnIdle().
  void RunIdleTick();
  // Starts the 20 ms idle timer with the given factory (replacing a running
  // one). A host stops it (StopIdleTimer) before it deletes the plug-in: a
  // tick must not reach a half-destroyed object.
  void StartIdleTimer(const TimerFactory& factory);
  void StopIdleTimer();

  // --- Driving the audio side (hosts and wrappers). ---
  void SetHostCallbacks(HostCallbacks* host);
  HostCallbacks* GetHostCallbacks() const { return mHost; }
  // Sets rate and block size (sanitised: SanitizeSampleRate,
  // SanitizeBlockSize) and calls OnReset().
  void Reset(double sampleRate, int blockSize);
  // One host block: the editor's MIDI first (offset 0), then the host's
  // messages in offset order (offsets clamped into the block), then
  // ProcessBlock. A block longer than the block size is rendered in pieces of
  // at most the block size, each with the messages that fall into it.
  void ProcessHostBlock(sample** inputs, sample** outputs, int nFrames, const IMidiMsg* midi = nullptr,
                        int nMidi = 0, const ISysEx* sysex = nullptr, int nSysex = 0);

  // Editor MIDI that waits for the audio thread (approximate).
  size_t PendingUiMidi() const { return mUiMidi.Size(); }

 protected:
  void SetParameterValueFromUI(int paramIdx, double normalized) override { SetParameterValue(paramIdx, normalized); }
  void BeginInformHostOfParamChangeFromUI(int paramIdx) override;
  void EndInformHostOfParamChangeFromUI(int paramIdx) override;
  void SendMidiMsgFromUI(const IMidiMsg& msg) override;
  bool EditorResizeFromHost(int width, int height) override;
  // The host told of one change, inside the open gesture or one of its own.
  // ownChange: a value the plug-in set itself (else an edit of the user's).
  void PerformForHost(int paramIdx, double normalized, bool ownChange = true);
  int NParamsForEditor() const override { return NParams(); }
  double NormalizedForEditor(int paramIdx, double plainValue) const override;

 private:
  HostCallbacks* mHost = nullptr;
  // Per parameter: the source of a change still to announce on the UI
  // thread, or -1.
  std::unique_ptr<std::atomic<int8_t>[]> mPendingUi;
  // Per parameter: whether the editor holds a gesture open (UI thread).
  std::unique_ptr<bool[]> mGestureOpen;
  SpscRing<IMidiMsg, kUiMidiSlots> mUiMidi;
  std::unique_ptr<Timer> mIdleTimer;
};

}  // namespace kit
