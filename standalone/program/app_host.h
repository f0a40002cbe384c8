#pragma once
// The standalone program's host object: one per process, reached through
// AppHostInstance. It makes the plug-in object once and owns it (deleted
// last), keeps the device settings (settings.ini), runs the plug-in's idle
// tick on the UI thread's timer from Init on, opens the editor in the main
// window, plays the plug-in through one audio stream in 64-frame blocks, feeds
// it from any number of merged MIDI inputs and sends its MIDI output (thru
// and SysEx) to one MIDI output port.
//
// Threads: every operation on the UI thread. The audio callback runs on the
// audio back end's thread (the kit's AppProcessor, and the MIDI output
// ring's producer side), the MIDI input callbacks on the MIDI back end's
// threads (into the AppProcessor's queues under its mutex), the MIDI output's
// library calls on the sender's thread.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit/app_processor.h"
#include "kit/host_callbacks.h"
#include "kit/native_window.h"
#include "kit/plugin.h"
#include "kit/timer.h"
#include "midi/midi_backend.h"
#include "standalone/audio_backend.h"
#include "standalone/held_notes.h"
#include "standalone/host_settings.h"
#include "standalone/midi_out_sender.h"

class IPlugAPPHost final : private kit::HostCallbacks {
 public:
  enum class MidiDirection { kInput, kOutput };
  // A message box: title and text (the program shows it owned by the main
  // window when there is one).
  using MessageSink = std::function<void(const std::string& title, const std::string& text)>;

  static constexpr const char* kAllInputs = "all inputs (merged)";
  static constexpr const char* kVirtualInput = "virtual input";
  // The JACK client's name (RtAudio would otherwise call it "RtApiJack").
  static constexpr const char* kStreamName = "Kelvorin";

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

  // --- Audio. ---
  // The driver objects (RtAudio by default); set before Init.
  void SetAudioBackendFactory(vzor::AudioBackendFactory factory) { mAudioFactory = std::move(factory); }
  // Where one-time messages go (a port that could not be opened); set
  // before Init. The program shows them without waiting for an answer.
  void SetMessageSink(MessageSink sink) { mMessageSink = std::move(sink); }
  // What the user is to know of the devices while it lasts: audio that could
  // not be started ("Please check the audio settings" with the reason), MIDI
  // that could not be started (with its API and the reason). The sink hears
  // every change, with an empty text once both are solved (a server that
  // came back); it is called at once with the notice in force.
  void SetNoticeSink(MessageSink sink);
  static constexpr const char* kNoticeTitle = "Error";
  const std::string& NoticeText() const { return mNoticeText; }
  // Closes the stream and makes the driver of the stored type (none in
  // no-I/O mode or for an unknown type).
  void SelectAudioDriver();
  // Lists the driver's devices: ids with inputs, with outputs, defaults.
  void ProbeAudioIO();
  // The device's name after its first colon (or whole).
  std::string GetAudioDeviceName(int id) const;
  std::optional<int> GetAudioDeviceIndex(const std::string& name) const;
  // Resolves the stored devices and opens the stream; true in no-I/O mode.
  // Under JACK the stream runs at the server's rate and period; the stored
  // ones stay for the other drivers.
  bool InitAudio();
  bool OpenAudioStream(std::optional<int> inputId, int outputId, uint32_t sampleRate, uint32_t bufferFrames);
  // Stops (bounded) and closes the stream.
  void CloseAudio();
  // Any thread, the audio API's own included: copies the text only; the
  // next idle tick prints and logs it.
  static void AudioErrorCallback(const char* text);
  // The host's idle work (run after the plug-in's tick): error texts, a
  // stream that stopped on its own, dropped MIDI output, and every second the
  // devices: a JACK server that came back gets the stream and the chosen MIDI
  // ports again, an input port that went away lets go of its notes, and a
  // chosen port that appears is opened.
  void OnHostIdle();
  // While the Preferences dialog is open the idle work leaves the devices
  // alone, and the dialog tells the user of ports it cannot open itself.
  void SetPreferencesOpen(bool open) { mPreferencesOpen = open; }
  // The rate and period a JACK server fixes (0 for other drivers).
  unsigned FixedSampleRate();
  unsigned FixedBufferFrames();

  vzor::AudioBackend* AudioDriver() { return mDriver.get(); }
  const std::vector<vzor::AudioDevice>& AudioDevices() const { return mDevices; }
  const std::vector<int>& InputDeviceIds() const { return mInputIds; }
  const std::vector<int>& OutputDeviceIds() const { return mOutputIds; }
  std::optional<int> DefaultInputDevice() const { return mDefaultIn; }
  std::optional<int> DefaultOutputDevice() const { return mDefaultOut; }
  bool StreamRunning() const { return mStreamRunning; }
  uint32_t BufferFrames() const { return mBufferFrames; }
  double SampleRate() const { return mSampleRate; }

  // --- MIDI. ---
  bool InitMidi();
  void ProbeMidiIO();
  // 0 for "off", index + 1 for a port of that exact name, -1 otherwise.
  int GetMIDIPortNumber(MidiDirection direction, const std::string& name);
  // An input: true when one of the named ports is open. The output: false
  // only when its port refused (or MIDI is missing); a chosen port that is
  // absent stays chosen and opens when it appears.
  bool SelectMIDIDevice(MidiDirection direction, const std::string& name);
  bool SelectAllMIDIInputs();
  // Makes the merged inputs match the wanted names; opened gets those open.
  void SelectMIDIInputs(const std::vector<std::string>& wanted, std::vector<std::string>* opened);
  void CloseMergedMIDIInputs();
  // A MIDI input's message (the back end's threads).
  static void MidiInputCallback(const uint8_t* bytes, size_t size, void* host);

  const std::vector<std::string>& MidiInputNames() const { return mMidiInNames; }
  const std::vector<std::string>& MidiOutputNames() const { return mMidiOutNames; }
  bool HasMidiObjects() const { return mPrimaryIn && mMidiOut; }
  // The merged inputs' names and objects, in the order they were opened.
  std::vector<std::string> MergedInputNames() const;
  const vzor::MidiInputSide* MergedInput(const std::string& name) const;
  // Whether the output has a port open (as the UI thread last made it).
  bool MidiOutputOpen() const { return mMidiOutOpen; }
  vzor::MidiOutSender& MidiSender() { return *mSender; }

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

  // What an open input's messages reach, on its thread.
  struct MergedReceiver {
    IPlugAPPHost* host;
    vzor::HeldNotes held;
  };
  struct MergedMidiInput {
    std::string name;  // as asked for
    std::string port;  // as the library names the port
    std::unique_ptr<MergedReceiver> receiver;  // outlives the input
    std::unique_ptr<vzor::MidiInputSide> input;
  };

  // kit::HostCallbacks: the plug-in's MIDI output (audio thread).
  bool SendMidiMsg(const kit::IMidiMsg& msg) override;
  bool SendSysEx(const kit::ISysEx& msg) override;

  static void MergedInputCallback(const uint8_t* bytes, size_t size, void* receiver);
  // Closes the input and plays note-offs for what it held down.
  void LetGo(MergedMidiInput& merged);
  void PollDevices();
  void PollMidiPorts();
  static void RenderAudio(double* const* inputs, int nIn, double* const* outputs, int nOut, int nFrames, void* user);
  void StopStream();
  void ShowMessage(const std::string& title, const std::string& text);
  // The audio or MIDI part of the notice ("" when solved).
  void SetAudioNotice(const std::string& text);
  void SetMidiNotice(const std::string& text);
  void UpdateNotice();
  std::unique_ptr<vzor::MidiInputSide> MakeMidiInput();
  // The input ports' names, leaving out ports of this process.
  std::vector<std::string> ForeignInputNames(vzor::MidiInputSide& side, bool* failed, std::string* error);
  void PublishInputClaims();
  void SendToOutput(const uint8_t* data, size_t size);

  std::unique_ptr<kit::Plugin> mPlug;
  std::unique_ptr<kit::AppProcessor> mProcessor;
  kit::TimerFactory mIdleTimerFactory;
  vzor::HostSettings mSettings;
  vzor::HostSettings mDialogSettings;
  vzor::HostSettings mAppliedSettings;
  double mSampleRate = 44100.0;
  uint32_t mBufferFrames = 512;

  // Audio.
  vzor::AudioBackendFactory mAudioFactory = vzor::MakeRtAudioBackend;
  MessageSink mMessageSink;
  MessageSink mNoticeSink;
  std::string mAudioNotice, mMidiNotice, mNoticeText;
  std::unique_ptr<vzor::AudioBackend> mDriver;
  std::vector<vzor::AudioDevice> mDevices;
  std::vector<int> mInputIds, mOutputIds;
  std::optional<int> mDefaultIn, mDefaultOut;
  bool mStreamRunning = false;
  // Counts the callbacks, for the watch on a stream that stopped on its own.
  std::atomic<uint64_t> mCallbackTicks{0};
  uint64_t mWatchedTicks = 0;
  int64_t mTicksChangedMs = 0;
  // A stream lost with its device or server: RtAudio closes it from a thread
  // of its own; the driver object is deleted once that is done (or late).
  bool mAudioLost = false;
  int64_t mLostDeadlineMs = 0;
  bool mLostClosedSeen = false;
  int64_t mDropLogMs = 0;
  // Why the device listing failed ("" when it did not).
  std::string mProbeError;
  // A JACK stream lost or never started for want of a server: opened again
  // by the idle work once a server (another than the one tried) answers.
  bool mReconnectAudio = false;
  uint64_t mAudioServerTried = 0;
  // The idle work's retries tell the log, not the user.
  bool mQuietAudio = false;
  bool mPreferencesOpen = false;
  int64_t mNextPollMs = 0;

  // MIDI.
  std::unique_ptr<vzor::MidiBackend> mMidiBackend;
  std::unique_ptr<vzor::MidiInputSide> mPrimaryIn;
  std::unique_ptr<vzor::MidiOutputSide> mMidiOut;
  std::vector<MergedMidiInput> mMerged;
  std::vector<std::string> mMidiInNames, mMidiOutNames;
  bool mMidiOutOpen = false;
  // The port the output has open (the library's name).
  std::string mMidiOutPort;
  // JACK MIDI: the objects belong to this server (0: none answered).
  bool mJackMidi = false;
  uint64_t mMidiServer = 0;
  // Chosen inputs the idle work could not open: not tried again until they
  // have gone and come back. And whether a failure goes to the log only.
  std::vector<std::string> mRefusedInputs;
  bool mQuietMidi = false;
  std::unique_ptr<vzor::MidiOutSender> mSender;
  // Set first when the host goes: MIDI callbacks then queue nothing.
  std::atomic<bool> mExiting{false};
  bool mNoIO = false;
  std::filesystem::path mSettingsPath;
  std::string mScreenshotPath;
  bool mEditorOpen = false;
};

// The process's host, or null before Create and after its destruction.
extern IPlugAPPHost* AppHostInstance;
