/*
 * Passes the Preferences model's requests on to the running host, apart from the held port names,
 * which come from MidiPortIo. Its lifetime also brackets the time the host counts preferences as
 * open.
 */
#pragma once
// The standalone host as the Preferences dialog sees it. UI thread only.

#include "midi/midi_port_io.h"
#include "standalone/preferences_model.h"
#include "standalone/program/app_host.h"

class AppHostPreferences final : public vzor::PreferencesHost {
 public:
  // Tied to construction and destruction, so the mark is taken back on every way out of the scope,
  // an exception included.
  explicit AppHostPreferences(IPlugAPPHost& host) : mHost(host) { mHost.SetPreferencesOpen(true); }
  ~AppHostPreferences() override { mHost.SetPreferencesOpen(false); }
  // These three hand out references, so what the model writes lands directly in the host's own
  // records.
  vzor::HostSettings& Settings() override { return mHost.Settings(); }
  vzor::HostSettings& DialogSettings() override { return mHost.DialogSettings(); }
  vzor::HostSettings& AppliedSettings() override { return mHost.AppliedSettings(); }
  void SaveSettings() override { mHost.SaveSettings(); }
  void SelectAudioDriver() override { mHost.SelectAudioDriver(); }
  void ProbeAudioIO() override { mHost.ProbeAudioIO(); }
  bool InitAudio() override { return mHost.InitAudio(); }
  std::vector<int> InputDeviceIds() override { return mHost.InputDeviceIds(); }
  std::vector<int> OutputDeviceIds() override { return mHost.OutputDeviceIds(); }
  std::string DeviceName(int id) override { return mHost.GetAudioDeviceName(id); }
  // An id without a device, such as -1, yields an empty device's values here instead of an index
  // out of bounds.
  unsigned InputChannels(int id) override { return Device(id).inputChannels; }
  unsigned OutputChannels(int id) override { return Device(id).outputChannels; }
  std::vector<unsigned> SampleRates(int id) override { return Device(id).sampleRates; }
  unsigned FixedSampleRate() override { return mHost.FixedSampleRate(); }
  unsigned FixedBufferFrames() override { return mHost.FixedBufferFrames(); }
  bool HasMidiObjects() override { return mHost.HasMidiObjects(); }
  void ProbeMidiIO() override { mHost.ProbeMidiIO(); }
  std::vector<std::string> MidiInputNames() override { return mHost.MidiInputNames(); }
  std::vector<std::string> MidiOutputNames() override { return mHost.MidiOutputNames(); }
  void SelectMIDIInputs(const std::vector<std::string>& wanted, std::vector<std::string>* opened) override {
    mHost.SelectMIDIInputs(wanted, opened);
  }
  bool SelectAllMIDIInputs() override { return mHost.SelectAllMIDIInputs(); }
  bool SelectMIDIOutput(const std::string& name) override {
    return mHost.SelectMIDIDevice(IPlugAPPHost::MidiDirection::kOutput, name);
  }
  std::string HeldInPortName() override { return vzor::MidiPortIo::HeldInPortName(); }
  std::string HeldOutPortName() override { return vzor::MidiPortIo::HeldOutPortName(); }

 private:
  // Ids are indices into the host's device list: with three devices, 0 to 2 are found, while -1
  // and 3 give the empty one.
  const vzor::AudioDevice& Device(int id) {
    // Static because a reference to it is returned and must stay valid after the call.
    static const vzor::AudioDevice none;
    const auto& devices = mHost.AudioDevices();
    return id >= 0 && id < static_cast<int>(devices.size()) ? devices[id] : none;
  }
  // Not owned; the host must outlive this object, whose destructor still calls it.
  IPlugAPPHost& mHost;
};
