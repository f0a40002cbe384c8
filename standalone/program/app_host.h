#pragma once
// The standalone program's host object: one per process, reached through
// AppHostInstance. It makes the plug-in object once and owns it (deleted
// last), keeps the device settings (settings.ini), runs the plug-in's idle
// tick on the UI thread's timer from Init on, and opens the editor in the
// main window. The audio and MIDI steps are in place with their final
// signatures and open no device yet.
//
// UI thread, but for the audio and MIDI callbacks of the device code.

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "kit/app_processor.h"
#include "kit/native_window.h"
#include "kit/plugin.h"
#include "kit/timer.h"
#include "standalone/host_settings.h"

class IPlugAPPHost {
 public:
  enum class MidiDirection { kInput, kOutput };

  // Makes the host and its plug-in object (through MakePlug, as "APP") and
  // makes it the process's host; an earlier host is destroyed first.
  static std::unique_ptr<IPlugAPPHost> Create();
  ~IPlugAPPHost();

  IPlugAPPHost(const IPlugAPPHost&) = delete;
  IPlugAPPHost& operator=(const IPlugAPPHost&) = delete;

  // The timer that drives the plug-in's idle tick (the GTK main loop's in
  // the program); set before Init.
  void SetIdleTimerFactory(kit::TimerFactory factory) { mIdleTimerFactory = std::move(factory); }

  // Host identification, settings, the audio driver and MIDI devices in
  // their order, the parameter reset and activation, and the idle timer.
  // True unless the settings cannot be loaded (they always can).
  bool Init();

  // --- Settings (settings.ini). ---
  // Reads the file when it exists, then writes it back; always true.
  bool LoadSettings();
  void SaveSettings();
  const std::filesystem::path& SettingsPath() const { return mSettingsPath; }
  vzor::HostSettings& Settings() { return mSettings; }
  vzor::HostSettings& DialogSettings() { return mDialogSettings; }
  vzor::HostSettings& AppliedSettings() { return mAppliedSettings; }

  // --- Audio (the device code replaces these). ---
  void SelectAudioDriver();
  void ProbeAudioIO();
  // Resolves the stored devices and opens the stream; true in no-I/O mode.
  bool InitAudio();
  void CloseAudio();

  // --- MIDI (the device code replaces these). ---
  bool InitMidi();
  void ProbeMidiIO();
  bool SelectMIDIDevice(MidiDirection direction, const std::string& name);
  void CloseMergedMIDIInputs();

  // --- Mode. ---
  void SetNoIO(bool noIO) { mNoIO = noIO; }
  bool NoIO() const { return mNoIO; }
  void SetScreenshotPath(const std::string& path) { mScreenshotPath = path; }
  const std::string& ScreenshotPath() const { return mScreenshotPath; }

  // --- Editor. ---
  void OpenEditor(kit::NativeWindow* window);
  void CloseEditor();

  kit::Plugin& GetPlug() { return *mPlug; }
  // Turns the audio device's callbacks into 64-frame plug-in blocks.
  kit::AppProcessor& GetProcessor() { return *mProcessor; }

 private:
  IPlugAPPHost() = default;

  std::unique_ptr<kit::Plugin> mPlug;
  std::unique_ptr<kit::AppProcessor> mProcessor;
  kit::TimerFactory mIdleTimerFactory;
  vzor::HostSettings mSettings;
  vzor::HostSettings mDialogSettings;
  vzor::HostSettings mAppliedSettings;
  double mSampleRate = 44100.0;
  uint32_t mBufferFrames = 512;
  // Set first when the host goes: MIDI callbacks then queue nothing.
  std::atomic<bool> mExiting{false};
  bool mNoIO = false;
  std::filesystem::path mSettingsPath;
  std::string mScreenshotPath;
  bool mEditorOpen = false;
};

// The process's host, or null before Create and after its destruction.
extern IPlugAPPHost* AppHostInstance;
