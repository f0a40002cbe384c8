#pragma once
// The Preferences dialog without a toolkit: the state of every control (its
// entries, selection and whether it is enabled) and what each choice of the
// user does to the host's settings, ports and stream. A view shows the state
// and hands the user's choices to the On... calls, then shows the state
// again. MIDI choices act at once, audio choices with Apply, with OK when
// anything differs from the running stream, and Cancel undoes the audio part.
//
// Threads: UI thread only.

#include <functional>
#include <string>
#include <vector>

#include "standalone/host_settings.h"

namespace vzor {

// What the dialog needs of the standalone host.
class PreferencesHost {
 public:
  virtual ~PreferencesHost() = default;
  virtual HostSettings& Settings() = 0;
  virtual HostSettings& DialogSettings() = 0;
  virtual HostSettings& AppliedSettings() = 0;
  virtual void SaveSettings() = 0;
  // Audio: the driver of the stored type, its devices, the stream.
  virtual void SelectAudioDriver() = 0;
  virtual void ProbeAudioIO() = 0;
  virtual bool InitAudio() = 0;
  virtual std::vector<int> InputDeviceIds() = 0;
  virtual std::vector<int> OutputDeviceIds() = 0;
  virtual std::string DeviceName(int id) = 0;
  virtual unsigned InputChannels(int id) = 0;
  virtual unsigned OutputChannels(int id) = 0;
  virtual std::vector<unsigned> SampleRates(int id) = 0;
  // The rate and period a server fixes (JACK); 0 where the user chooses.
  virtual unsigned FixedSampleRate() { return 0; }
  virtual unsigned FixedBufferFrames() { return 0; }
  // MIDI.
  virtual bool HasMidiObjects() = 0;
  virtual void ProbeMidiIO() = 0;
  virtual std::vector<std::string> MidiInputNames() = 0;
  virtual std::vector<std::string> MidiOutputNames() = 0;
  virtual void SelectMIDIInputs(const std::vector<std::string>& wanted, std::vector<std::string>* opened) = 0;
  // Every input port but ours, merged; false when none could be opened.
  virtual bool SelectAllMIDIInputs() = 0;
  virtual bool SelectMIDIOutput(const std::string& name) = 0;
  // The ports the hardware link holds ("" when none).
  virtual std::string HeldInPortName() = 0;
  virtual std::string HeldOutPortName() = 0;
};

class PreferencesModel {
 public:
  // A drop-down list.
  struct Choice {
    std::vector<std::string> items;
    int selected = -1;
    bool enabled = true;
  };
  struct InputRow {
    std::string name;
    bool ticked = false;
  };

  static const std::vector<std::string>& BufferSizeChoices();
  static const std::vector<std::string>& DriverNames();  // position = driver type
  // The two texts of the port-in-use warning (English, a blank line,
  // Japanese): the program's own TX81Z connection holds the port, or not.
  static std::string WarningText(bool ownConnection);

  // warn: shows the port-in-use warning.
  PreferencesModel(PreferencesHost& host, std::function<void(bool ownConnection)> warn);

  // Fills every control, lists the MIDI ports afresh, takes the dialog copy.
  void Open();

  // The user's choices (positions in the lists).
  void OnDriver(int index);
  void OnInputDevice(int index);
  void OnOutputDevice(int index);
  void OnBufferSize(int index);
  void OnSampleRate(int index);
  void OnInputLeft(int index);
  void OnInputRight(int index);
  void OnOutputLeft(int index);
  void OnOutputRight(int index);
  void OnMidiOutput(int index);
  void OnMidiInputChannel(int index);
  void OnMidiOutputChannel(int index);
  // A tick of the user (none while the program fills the list).
  void OnInputToggled(int row, bool ticked);
  // "All inputs (merged)": every port, and those that come later.
  void OnAllInputsToggled(bool ticked);
  // Starts audio again and lists the devices and ports afresh.
  void OnApply();
  // OK and Cancel end the dialog; the caller writes the settings after OK.
  void OnOk();
  void OnCancel();

  Choice driver, inputDevice, outputDevice, bufferSize, sampleRate;
  Choice inputLeft, inputRight, outputLeft, outputRight;
  Choice midiOutput, midiInputChannel, midiOutputChannel;
  bool configEnabled = false;  // neither driver has a control panel
  std::vector<InputRow> inputs;
  bool allInputs = false;  // the "All inputs (merged)" tick
  std::vector<unsigned> rateValues;  // the data of sampleRate's entries
  bool midiAvailable = false;
  // Notifications of the input list are off while the program fills it.
  bool suppressInputNotifications = false;

 private:
  void PopulateAudioControls();
  void PopulateAudioDeviceLists();
  void PopulateChannelLists(Choice& left, Choice& right, unsigned channels, uint32_t storedLeft, uint32_t storedRight);
  void PopulateSampleRateList(int inputId, int outputId, bool hasInput, bool hasOutput);
  bool PopulateMidiLists();
  void ApplyMidiInputChecks();

  PreferencesHost& mHost;
  std::function<void(bool)> mWarn;
  std::vector<int> mInputIds, mOutputIds;
};

}  // namespace vzor
