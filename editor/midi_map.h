#pragma once
// The MIDI map: which control changes drive which sound parameters, preset
// steps and Performance mixer functions, how a controller takes a value over,
// MIDI learn, and the map files.
//
// Threads: HandleCc runs on the audio thread and only reads the words below,
// writes the take-over records and edge states (which only it touches) and
// pushes into the rings. Everything else runs on the UI thread, except
// RefreshCcCache and the slot setters, which a state restore may call on the
// host's thread. Every word both sides use is an atomic with relaxed order: a
// change takes effect with the next controller message. A reset asked for
// from outside the audio thread raises the target's reset counter; HandleCc
// resets the record itself before it next uses it, so nothing blocks, no
// record is ever half reset and no reset is lost.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/midi_learn_state.h"
#include "kit/native_window.h"
#include "kit/spsc_ring.h"

namespace kit {
class Plugin;
}

namespace vzor {

// What the map needs of the plug-in beyond the kit's parameters.
class MidiMapHost {
public:
  struct PartMixer {
    int pan = 0;        // -100..100
    int volume = 99;    // 0..99
    bool muted = false;  // output assignment off
  };
  // Audio thread: the audio thread's own Performance copy.
  virtual bool PlaysPerformance() const = 0;
  virtual PartMixer AudioPartMixer(int part) const = 0;
  virtual int32_t SoloPart() const = 0;
  // The effect parameter a knob position 108..151 stands for, or -1.
  virtual int MapFxKnobToParam(int paramIdx) const = 0;
  // The plug-in's ring of values the audio thread set, for the editor.
  virtual void PushParamValue(int paramIdx, double normalized) = 0;
  // UI thread.
  virtual int32_t ExchangeSoloPart(int32_t part) = 0;
  virtual void MarkLibraryStateChanged() = 0;
  // A mixer edit of the active Performance (kind 12 pan, 2 volume, 13 mute).
  virtual void SubmitMixerEdit(int kind, int part, int value) = 0;
  virtual void StepPreset(int steps) = 0;
  virtual bool PresetActionRunning() const = 0;
  virtual void SendMapMessage(int msgTag, const nlohmann::json& value) = 0;
  virtual kit::NativeWindow* DialogOwner() const = 0;
  virtual std::filesystem::path LibraryRoot() const = 0;

protected:
  ~MidiMapHost() = default;
};

class MidiMap {
public:
  static constexpr int kParamTargets = 160;
  static constexpr int kStepSlots = 2;
  static constexpr int kMixerSlots = 32;
  static constexpr int kPresetPrev = 10000;
  static constexpr int kPresetNext = 10001;
  static constexpr int kMixerFirst = 20000;
  static constexpr int kCcMapFirst = 160;  // parameter 160 + i holds the controller of i
  static constexpr size_t kMaxFileBytes = 1u << 20;

  enum Mode : int32_t { kJump = 0, kPickup = 1, kScale = 2 };

  // Per parameter target and mixer slot; only the audio thread touches it.
  struct TakeoverState {
    int32_t lastCc = -1;      // last controller value, -1 none
    double lastSent = -1.0;   // normalised, -1 none
    double anchor = -1.0;     // normalised, -1 none
    void Reset() { *this = TakeoverState{}; }
  };
  struct TakeoverResult {
    bool apply = false;
    double value = 0.0;
  };

  struct CcActionEntry {
    int32_t part = 0;
    int32_t function = 0;  // 0 pan, 1 volume, 2 mute, 3 solo
    int32_t value = 0;
  };
  using CcLearnFifo = kit::SpscRing<int64_t, 65>;
  using CcActionFifo = kit::SpscRing<CcActionEntry, 129>;
  using PresetStepFifo = kit::SpscRing<int32_t, 33>;

  MidiMap(kit::Plugin& plugin, MidiMapHost& host);
  MidiMap(const MidiMap&) = delete;
  MidiMap& operator=(const MidiMap&) = delete;

  // The take-over rule: whether to apply, and what, for a controller value
  // 0..127 against the target's current normalised value.
  static TakeoverResult Takeover(TakeoverState& record, int mode, int value, double current);
  static bool IsTarget(int64_t target);

  // --- Audio thread. ---
  void HandleCc(int controller, int value);
  // Whether any target listens to the controller (the built-in Single-mode
  // controllers then leave it alone).
  bool Claims(int controller) const;

  // --- Any thread. ---
  // Cache entry of parameter target i from parameter 160 + i; its record is
  // reset when the controller changed (or always, with alwaysReset).
  void RefreshCcEntry(int target, bool alwaysReset);
  // Every cache entry from its controller parameter; a target's record is
  // reset when its controller changed, or always with force.
  void RefreshCcCache(bool force = false);
  void SetActionCc(int slot, int controller);
  void SetPerformanceCc(int slot, int controller);
  int CachedCc(int target) const;
  int ActionCc(int slot) const;
  int PerformanceCc(int slot) const;
  // Every record and edge state starts again (a reset of the plug-in).
  void ResetAllTakeovers();
  int KnobMode() const { return knobMode_.load(std::memory_order_relaxed); }
  void SetKnobMode(int mode) { knobMode_.store(mode, std::memory_order_relaxed); }

  // --- UI thread. ---
  void SetParamCc(int paramIdx, int controller);
  void Reset();
  bool LearnActive() const { return learnActive_.load(std::memory_order_relaxed) != 0; }
  int SelectedTarget() const { return selected_.load(std::memory_order_relaxed); }
  MidiLearnSnapshot Snapshot() const;
  void SendLearnState();
  // Message 218.
  void OnLearnRequest(const std::string& payload);
  // The idle steps, in this order.
  void DrainLearn();
  void DrainActions();
  void DrainPresetSteps();

  // --- Map files (UI thread). ---
  nlohmann::json BuildFile() const;
  bool WriteFile(const std::filesystem::path& path, std::string& error) const;
  static bool IsMapDocument(const nlohmann::json& document);
  using Pairs = std::vector<std::pair<int32_t, int32_t>>;
  static Pairs ParseParamAssignments(const nlohmann::json& document);
  static Pairs ParseActionAssignments(const nlohmann::json& document);
  static Pairs ParsePerformanceAssignments(const nlohmann::json& document);
  // Reads, checks and applies a map file; false with the reply's text.
  bool LoadFile(const std::filesystem::path& path, std::string& error);
  void SaveWithDialog();
  void LoadFromDialog();
  void SaveDefault();
  // At construction: applies the default map without informing the host;
  // the caller rebuilds the cache afterwards.
  void LoadDefault();
  static std::filesystem::path DefaultMapPath();

private:
  // Record index: parameter targets 0..159, mixer slots 160..191; the edge
  // states of the preset steps have counters 192 and 193.
  static constexpr int kRecords = kParamTargets + kMixerSlots;
  static constexpr int kCounters = kRecords + kStepSlots;

  void RequestReset(int counter) { resets_[static_cast<size_t>(counter)].fetch_add(1, std::memory_order_relaxed); }
  // Audio thread: takes a pending reset of a record or edge state.
  bool TakeReset(int counter);
  TakeoverState& Record(int index);
  void HandleMixer(int controller, int value, int mode);
  void HandleParam(int target, int value, int mode);
  void ApplyPairs(const Pairs& params, const Pairs& actions, const Pairs& mixers, bool informHost);
  void Reply(const std::string& op, const std::string& status, const std::string& message,
             const std::filesystem::path& path);

  kit::Plugin& plugin_;
  MidiMapHost& host_;

  std::array<std::atomic<int32_t>, kParamTargets> cache_;
  std::array<std::atomic<int32_t>, kStepSlots> stepCc_;
  std::array<std::atomic<int32_t>, kMixerSlots> mixerCc_;
  std::atomic<int32_t> learnActive_{0};
  std::atomic<int32_t> selected_{-1};
  std::atomic<int32_t> knobMode_{kScale};
  std::array<std::atomic<uint32_t>, kCounters> resets_;

  // Audio thread only.
  std::array<TakeoverState, kRecords> records_{};
  std::array<int32_t, kStepSlots> stepEdge_{};
  std::array<uint32_t, kCounters> seenResets_{};

  CcLearnFifo learnFifo_;
  CcActionFifo actionFifo_;
  PresetStepFifo stepFifo_;
  int pendingSteps_ = 0;  // UI thread: summed steps held while a preset action runs
};

// The reply to "save", "load" and "setDefault" (message 220), without
// "filePath".
nlohmann::json MakeMidiMapReply(const std::string& op, const std::string& status, const std::string& message);

}  // namespace vzor
