/*
 * Stands in for a real host with plain public fields: a test fills in devices, ports and failures,
 * runs the model, then reads back the counters and records. SaveSettings copies settings to saved
 * and InitAudio copies it to applied, so a test can tell what is chosen, written and in force.
 * Devices go from drivers through ProbeAudioIO into listed, so a probe has to come before a call
 * that takes a device id.
 */
#pragma once
// A standalone host for the Preferences dialog's tests: devices per driver
// type, MIDI ports that can be refused or held by the link, and what was
// written, opened and restarted.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "standalone/preferences_model.h"

namespace vzor {

struct FakeDevice {
  std::string name;
  unsigned in, out;
  std::vector<unsigned> rates;
};

class FakeHost : public PreferencesHost {
 public:
  // Devices of each driver type.
  std::map<uint32_t, std::vector<FakeDevice>> drivers;
  std::vector<std::string> midiIns{"off", "all inputs (merged)"}, midiOuts{"off"};
  std::vector<std::string> refusedIns, refusedOuts;  // cannot be opened
  std::string heldIn, heldOut;
  bool midiObjects = true;
  HostSettings settings, dialog, applied;
  std::vector<std::string> openInputs;
  std::string openOutput = "off";
  int saves = 0, driversMade = 0, starts = 0;
  HostSettings saved;  // the file
  // The devices of the last probe. A device id is an index into this vector and loses its meaning
  // at the next probe.
  std::vector<FakeDevice> listed;
  // What a JACK server fixes (0: nothing).
  unsigned fixedRate = 0, fixedFrames = 0;
  int probes = 0;

  HostSettings& Settings() override { return settings; }
  HostSettings& DialogSettings() override { return dialog; }
  HostSettings& AppliedSettings() override { return applied; }
  void SaveSettings() override { ++saves, saved = settings; }
  void SelectAudioDriver() override { ++driversMade; }
  void ProbeAudioIO() override { listed = drivers[settings.driverType]; }
  bool InitAudio() override {
    ++starts;
    applied = settings;
    return true;
  }
  std::vector<int> InputDeviceIds() override { return Ids(true); }
  std::vector<int> OutputDeviceIds() override { return Ids(false); }
  std::string DeviceName(int id) override { return listed[id].name; }
  unsigned InputChannels(int id) override { return listed[id].in; }
  unsigned OutputChannels(int id) override { return listed[id].out; }
  std::vector<unsigned> SampleRates(int id) override { return listed[id].rates; }
  bool HasMidiObjects() override { return midiObjects; }
  void ProbeMidiIO() override { ++probes; }
  unsigned FixedSampleRate() override { return fixedRate; }
  unsigned FixedBufferFrames() override { return fixedFrames; }
  std::vector<std::string> MidiInputNames() override { return midiObjects ? midiIns : std::vector<std::string>{}; }
  std::vector<std::string> MidiOutputNames() override { return midiObjects ? midiOuts : std::vector<std::string>{}; }
  // Replaces the whole set of open inputs. Held and refused names are dropped without an error, so
  // a caller finds a failure by comparing opened with wanted.
  void SelectMIDIInputs(const std::vector<std::string>& wanted, std::vector<std::string>* opened) override {
    openInputs.clear();
    for (const auto& n : wanted)
      if (n != heldIn && std::find(refusedIns.begin(), refusedIns.end(), n) == refusedIns.end())
        openInputs.push_back(n);
    *opened = openInputs;
  }
  // Having no real port to open counts as success; it fails when there are ports and none of them
  // opens.
  bool SelectAllMIDIInputs() override {
    std::vector<std::string> all, opened;
    for (const auto& n : midiIns)
      if (n != "off" && n != "all inputs (merged)" && n != "virtual input") all.push_back(n);
    SelectMIDIInputs(all, &opened);
    return !opened.empty() || all.empty();
  }
  // On failure the fallback to off is stored and saved here, before the caller sees false.
  bool SelectMIDIOutput(const std::string& name) override {
    if (name == heldOut || std::find(refusedOuts.begin(), refusedOuts.end(), name) != refusedOuts.end()) {
      openOutput = "off";
      settings.midiOutput = "off";
      SaveSettings();
      return false;
    }
    openOutput = name;
    return true;
  }
  std::string HeldInPortName() override { return heldIn; }
  std::string HeldOutPortName() override { return heldOut; }

 private:
  // Skips devices without channels in the wanted direction, so an id can differ from its place in
  // the result: with Mic (2 in, 0 out) and Card (2 in, 8 out) the outputs are {1}.
  std::vector<int> Ids(bool in) {
    std::vector<int> ids;
    for (int i = 0; i < static_cast<int>(listed.size()); ++i)
      if (in ? listed[i].in : listed[i].out) ids.push_back(i);
    return ids;
  }
};

}  // namespace vzor
