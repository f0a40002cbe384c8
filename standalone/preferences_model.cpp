/*
 * Holds the state of the audio and MIDI preferences dialog and writes the user's choices into the
 * host's settings. Open fills the lists and keeps a snapshot of the settings; it has to run first,
 * because the handlers accept only positions in filled lists. Audio choices change the settings,
 * and a new driver is also probed, but InitAudio waits for OnApply or OnOk. MIDI port choices go
 * to the host at once. OnCancel puts the snapshot back, except for the MIDI ports.
 */
#include "standalone/preferences_model.h"

#include <algorithm>
#include <string>

#include "standalone/midi_input_names.h"

namespace vzor {
namespace {

constexpr const char* kAllInputs = "all inputs (merged)";
constexpr const char* kVirtualInput = "virtual input";
// The place of "JACK" in DriverNames, and so also the driverType stored for it; the two have to
// change together.
constexpr int kJack = 1;

int IndexOf(const std::vector<std::string>& items, const std::string& text) {
  const auto it = std::find(items.begin(), items.end(), text);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

bool Valid(const PreferencesModel::Choice& c, int index) {
  return index >= 0 && index < static_cast<int>(c.items.size());
}

}  // namespace

const std::vector<std::string>& PreferencesModel::BufferSizeChoices() {
  // The entries serve as menu text and as values: OnBufferSize parses them back with std::stoul,
  // so each has to stay a plain decimal number.
  static const std::vector<std::string> choices = {"32",  "64",   "96",   "128",  "192", "256",
                                                   "512", "1024", "2048", "4096", "8192"};
  return choices;
}

const std::vector<std::string>& PreferencesModel::DriverNames() {
  static const std::vector<std::string> names = {"ALSA", "JACK"};
  return names;
}

std::string PreferencesModel::WarningText(bool ownConnection) {
  if (ownConnection) {
    return "This MIDI port is used by Kelvorin's own TX81Z connection. That port is chosen with the MIDI port menu "
           "next to the SYSEX label in the editor; choosing no port there releases it.\n\n"
           "このMIDIポートはKelvorin自身のTX81Z接続が使用しています。このポートはエディターのSYSEXラベルの横にあるMIDI"
           "ポートメニューで選択されています。そこでポートの選択を解除すると解放されます。";
  }
  return "This MIDI port cannot be selected because it is already in use, perhaps by another application or by "
         "Kelvorin's own TX81Z port.\n\n"
         "このMIDIポートは既に使用中のため選択できません。他のアプリケーション、またはKelvorin自身のTX81Zポートが使用"
         "している可能性があります。";
}

PreferencesModel::PreferencesModel(PreferencesHost& host, std::function<void(bool)> warn)
    : mHost(host), mWarn(std::move(warn)) {}

void PreferencesModel::Open() {
  driver.items = DriverNames();
  const uint32_t type = mHost.Settings().driverType;
  driver.selected = type < driver.items.size() ? static_cast<int>(type) : -1;
  PopulateAudioControls();
  if (mHost.HasMidiObjects()) mHost.ProbeMidiIO();
  PopulateMidiLists();
  // The snapshot that OnCancel compares with and restores; it is taken after the probe and before
  // a handler can change a setting.
  mHost.DialogSettings() = mHost.Settings();
}

void PreferencesModel::PopulateAudioControls() {
  PopulateAudioDeviceLists();
  // A JACK server fixes the period: it is shown, not offered.
  const unsigned fixed = mHost.FixedBufferFrames();
  bufferSize.items = fixed ? std::vector<std::string>{std::to_string(fixed)} : BufferSizeChoices();
  bufferSize.enabled = fixed == 0;
  bufferSize.selected = fixed ? 0 : IndexOf(bufferSize.items, std::to_string(mHost.Settings().bufferSize));
}

void PreferencesModel::PopulateAudioDeviceLists() {
  HostSettings& s = mHost.Settings();
  const bool jack = driver.selected == kJack;
  inputDevice.enabled = !jack;
  configEnabled = false;
  // The id lists run parallel to the item lists, so one position serves for the id, the name and
  // the selection.
  mInputIds = mHost.InputDeviceIds();
  mOutputIds = mHost.OutputDeviceIds();
  inputDevice.items.clear();
  outputDevice.items.clear();
  for (int id : mInputIds) inputDevice.items.push_back(mHost.DeviceName(id));
  for (int id : mOutputIds) outputDevice.items.push_back(mHost.DeviceName(id));
  // A stored device that is not listed falls back to the first one; the stored name is not changed
  // here. An empty list gives 0 too, so the ids below are read only after a check for emptiness.
  const int inPos = std::max(IndexOf(inputDevice.items, s.audioInputDevice), 0);
  const int outPos = std::max(IndexOf(outputDevice.items, s.audioOutputDevice), 0);
  outputDevice.selected = mOutputIds.empty() ? -1 : outPos;
  // JACK uses one device: the disabled input list shows the output's place.
  const int shownIn = jack ? outPos : inPos;
  inputDevice.selected = Valid(inputDevice, shownIn) ? shownIn : -1;
  inputLeft.items.clear(), inputRight.items.clear(), outputLeft.items.clear(), outputRight.items.clear();
  inputLeft.selected = inputRight.selected = outputLeft.selected = outputRight.selected = -1;
  if (!mInputIds.empty())
    PopulateChannelLists(inputLeft, inputRight, mHost.InputChannels(mInputIds[inPos]), s.inputChannelLeft,
                         s.inputChannelRight);
  if (!mOutputIds.empty())
    PopulateChannelLists(outputLeft, outputRight, mHost.OutputChannels(mOutputIds[outPos]), s.outputChannelLeft,
                         s.outputChannelRight);
  PopulateSampleRateList(mInputIds.empty() ? -1 : mInputIds[inPos], mOutputIds.empty() ? -1 : mOutputIds[outPos],
                         !mInputIds.empty(), !mOutputIds.empty());
}

void PreferencesModel::PopulateChannelLists(Choice& left, Choice& right, unsigned channels, uint32_t storedLeft,
                                            uint32_t storedRight) {
  // The left list never offers the last channel: the right one follows it.
  for (unsigned c = 1; c < channels; ++c) left.items.push_back(std::to_string(c));
  // With 4 channels the left list is 1 to 3 and the right one 1 to 4. Stored channels count from 1
  // and positions from 0, so a stored 3 selects position 2, while 0 or a channel past the list
  // gives -1. A mono device leaves the left list empty.
  for (unsigned c = 1; c <= channels; ++c) right.items.push_back(std::to_string(c));
  left.selected = Valid(left, static_cast<int>(storedLeft) - 1) ? static_cast<int>(storedLeft) - 1 : -1;
  right.selected = Valid(right, static_cast<int>(storedRight) - 1) ? static_cast<int>(storedRight) - 1 : -1;
}

void PreferencesModel::PopulateSampleRateList(int inputId, int outputId, bool hasInput, bool hasOutput) {
  sampleRate.items.clear();
  // Holds the numbers behind the item texts at the same positions; OnSampleRate reads it by the
  // chosen index, so both must be filled together.
  rateValues.clear();
  // A JACK server fixes the rate likewise.
  const unsigned fixed = mHost.FixedSampleRate();
  sampleRate.enabled = fixed == 0;
  if (fixed) {
    sampleRate.items = {std::to_string(fixed)};
    rateValues = {fixed};
    sampleRate.selected = 0;
    return;
  }
  if (hasOutput) {
    const std::vector<unsigned> outRates = mHost.SampleRates(outputId);
    // Without input devices the output's rates are offered (the plug-in
    // needs no input); else the input's rates, in its order, that the
    // output also supports.
    const std::vector<unsigned> candidates = hasInput ? mHost.SampleRates(inputId) : outRates;
    // Input rates 48000, 44100, 96000 against output rates 44100, 48000 leave 48000, 44100.
    // Without an output device the list stays empty and nothing is selected.
    for (unsigned rate : candidates) {
      if (std::find(outRates.begin(), outRates.end(), rate) == outRates.end()) continue;
      sampleRate.items.push_back(std::to_string(rate));
      rateValues.push_back(rate);
    }
  }
  sampleRate.selected = IndexOf(sampleRate.items, std::to_string(mHost.Settings().sampleRate));
}

bool PreferencesModel::PopulateMidiLists() {
  inputs.clear();
  allInputs = false;
  midiOutput = {};
  midiInputChannel = {};
  midiOutputChannel = {};
  midiAvailable = mHost.HasMidiObjects();
  if (!midiAvailable) return false;
  HostSettings& s = mHost.Settings();
  // While this is set OnInputToggled records a tick without applying it, so filling the rows
  // cannot select ports again.
  suppressInputNotifications = true;
  const bool merged = s.midiInput == kAllInputs;
  allInputs = merged;
  const std::vector<std::string> wanted = SplitMidiInputNames(s.midiInput);
  for (const std::string& name : mHost.MidiInputNames()) {
    if (name == "off" || name == kAllInputs) continue;
    // Merged mode ticks every listed port but the virtual input; otherwise a row is ticked if its
    // name is one of the pieces of the setting.
    const bool ticked = merged ? name != kVirtualInput : std::find(wanted.begin(), wanted.end(), name) != wanted.end();
    inputs.push_back({name, ticked});
  }
  suppressInputNotifications = false;
  midiOutput.items = mHost.MidiOutputNames();
  midiOutput.selected = IndexOf(midiOutput.items, s.midiOutput);
  // A chosen port that is not there now (its synthesizer or server not
  // started yet) stays chosen and shown: it is opened when it appears.
  if (midiOutput.selected < 0 && !s.midiOutput.empty()) {
    midiOutput.items.push_back(s.midiOutput);
    midiOutput.selected = static_cast<int>(midiOutput.items.size()) - 1;
  }
  for (Choice* c : {&midiInputChannel, &midiOutputChannel}) {
    c->items = {"all"};
    for (int ch = 1; ch <= 16; ++ch) c->items.push_back(std::to_string(ch));
  }
  // Position 0 is "all" and 1 to 16 are the channels themselves, so the setting is used as the
  // index unchanged; 17 or more selects nothing.
  midiInputChannel.selected = s.midiInputChannel <= 16 ? static_cast<int>(s.midiInputChannel) : -1;
  midiOutputChannel.selected = s.midiOutputChannel <= 16 ? static_cast<int>(s.midiOutputChannel) : -1;
  return true;
}

void PreferencesModel::OnDriver(int index) {
  if (!Valid(driver, index)) return;
  driver.selected = index;
  HostSettings& s = mHost.Settings();
  // Choosing the current driver again stops here, so the device names and channels already set are
  // kept.
  if (static_cast<uint32_t>(index) == s.driverType) return;
  s.driverType = static_cast<uint32_t>(index);
  mHost.SelectAudioDriver();
  mHost.ProbeAudioIO();
  const std::vector<int> ins = mHost.InputDeviceIds(), outs = mHost.OutputDeviceIds();
  // The stored names belong to the old driver, so the first devices of the new one replace them;
  // where a list is empty the old name stays.
  if (!ins.empty()) s.audioInputDevice = mHost.DeviceName(ins.front());
  if (!outs.empty()) s.audioOutputDevice = mHost.DeviceName(outs.front());
  s.outputChannelLeft = 1;
  s.outputChannelRight = 2;
  PopulateAudioControls();
}

void PreferencesModel::OnInputDevice(int index) {
  if (!Valid(inputDevice, index)) return;
  HostSettings& s = mHost.Settings();
  s.audioInputDevice = inputDevice.items[index];
  s.inputChannelLeft = 1;
  s.inputChannelRight = 2;
  PopulateAudioDeviceLists();
}

void PreferencesModel::OnOutputDevice(int index) {
  if (!Valid(outputDevice, index)) return;
  HostSettings& s = mHost.Settings();
  s.audioOutputDevice = outputDevice.items[index];
  s.outputChannelLeft = 1;
  s.outputChannelRight = 2;
  PopulateAudioDeviceLists();
}

void PreferencesModel::OnBufferSize(int index) {
  if (!Valid(bufferSize, index)) return;
  bufferSize.selected = index;
  mHost.Settings().bufferSize = static_cast<uint32_t>(std::stoul(bufferSize.items[index]));
}

void PreferencesModel::OnSampleRate(int index) {
  if (!Valid(sampleRate, index)) return;
  sampleRate.selected = index;
  mHost.Settings().sampleRate = rateValues[index];
}

void PreferencesModel::OnInputLeft(int index) {
  if (!Valid(inputLeft, index)) return;
  inputLeft.selected = index;
  mHost.Settings().inputChannelLeft = static_cast<uint32_t>(index + 1);
  // Position 2 means left channel 3 and right channel 4, which is position 3 in the right list.
  // The left list ends one short of the last channel, so the pair fits the device.
  mHost.Settings().inputChannelRight = static_cast<uint32_t>(index + 2);
  inputRight.selected = Valid(inputRight, index + 1) ? index + 1 : -1;
}

void PreferencesModel::OnInputRight(int) {
  // The right channel always follows the left one.
  const int back = static_cast<int>(mHost.Settings().inputChannelRight) - 1;
  inputRight.selected = Valid(inputRight, back) ? back : -1;
}

void PreferencesModel::OnOutputLeft(int index) {
  if (!Valid(outputLeft, index)) return;
  outputLeft.selected = index;
  mHost.Settings().outputChannelLeft = static_cast<uint32_t>(index + 1);
  mHost.Settings().outputChannelRight = static_cast<uint32_t>(index + 2);
  outputRight.selected = Valid(outputRight, index + 1) ? index + 1 : -1;
}

// The chosen index is ignored: the right channel in the settings is selected again, as it follows
// the left one.
void PreferencesModel::OnOutputRight(int) {
  const int back = static_cast<int>(mHost.Settings().outputChannelRight) - 1;
  outputRight.selected = Valid(outputRight, back) ? back : -1;
}

void PreferencesModel::OnMidiOutput(int index) {
  if (!Valid(midiOutput, index)) return;
  midiOutput.selected = index;
  const std::string name = midiOutput.items[index];
  mHost.Settings().midiOutput = name;
  // A refusal of entry 0 ends here too, as it is itself the fallback. For any other entry the
  // refused name must not stay in the settings, so entry 0 is selected, stored and saved before
  // the warning.
  if (mHost.SelectMIDIOutput(name) || index == 0) return;
  midiOutput.selected = 0;
  mHost.Settings().midiOutput = midiOutput.items[0];
  mHost.SaveSettings();
  const std::string held = mHost.HeldOutPortName();
  mWarn(!held.empty() && held == name);
}

void PreferencesModel::OnMidiInputChannel(int index) {
  if (!Valid(midiInputChannel, index)) return;
  midiInputChannel.selected = index;
  mHost.Settings().midiInputChannel = static_cast<uint32_t>(index);
}

void PreferencesModel::OnMidiOutputChannel(int index) {
  if (!Valid(midiOutputChannel, index)) return;
  midiOutputChannel.selected = index;
  mHost.Settings().midiOutputChannel = static_cast<uint32_t>(index);
}

void PreferencesModel::OnInputToggled(int row, bool ticked) {
  if (row < 0 || row >= static_cast<int>(inputs.size())) return;
  inputs[row].ticked = ticked;
  if (!suppressInputNotifications) ApplyMidiInputChecks();
}

void PreferencesModel::OnAllInputsToggled(bool ticked) {
  if (!midiAvailable) return;
  allInputs = ticked;
  HostSettings& s = mHost.Settings();
  if (ticked) {
    s.midiInput = kAllInputs;
    if (!mHost.SelectAllMIDIInputs()) {
      allInputs = false;
      mWarn(false);
    }
  } else {
    std::vector<std::string> opened;
    mHost.SelectMIDIInputs({}, &opened);
    s.midiInput = "off";
  }
  mHost.SaveSettings();
  // Set directly and not through OnInputToggled, which would call ApplyMidiInputChecks and end the
  // merged mode.
  for (InputRow& r : inputs) r.ticked = allInputs && r.name != kVirtualInput;
}

void PreferencesModel::ApplyMidiInputChecks() {
  std::vector<std::string> wanted, opened;
  for (const InputRow& r : inputs)
    if (r.ticked) wanted.push_back(r.name.substr(0, 511));
  mHost.SelectMIDIInputs(wanted, &opened);
  // Some port was refused. With A and B wanted and only A opened, B's row is unticked and the
  // setting becomes "A". However many fail, mWarn is called once, with true if the held port is
  // among them.
  if (opened.size() < wanted.size()) {
    suppressInputNotifications = true;
    const std::string held = mHost.HeldInPortName();
    bool own = false;
    for (InputRow& r : inputs) {
      if (!r.ticked || std::find(opened.begin(), opened.end(), r.name) != opened.end()) continue;
      r.ticked = false;
      own = own || (!held.empty() && r.name == held);
    }
    suppressInputNotifications = false;
    mWarn(own);
  }
  // Only opened ports are recorded, so the setting agrees with them; none opened gives "off".
  // Applying single rows also ends the merged mode.
  mHost.Settings().midiInput = JoinMidiInputNames(opened);
  allInputs = false;
  mHost.SaveSettings();
}

void PreferencesModel::OnApply() {
  mHost.InitAudio();
  // The lists are filled again from what the host reports after InitAudio. The snapshot is not
  // retaken here, so a later OnCancel still goes back to the settings from Open.
  PopulateAudioControls();
  if (mHost.HasMidiObjects()) mHost.ProbeMidiIO();
  PopulateMidiLists();
}

void PreferencesModel::OnOk() {
  if (!(mHost.AppliedSettings() == mHost.Settings())) mHost.InitAudio();
}

void PreferencesModel::OnCancel() {
  HostSettings& s = mHost.Settings();
  const HostSettings& copy = mHost.DialogSettings();
  const bool differed = !AudioSettingsEqual(s, copy) || !MidiSettingsEqual(s, copy);
  if (!differed) return;
  // The MIDI ports chosen while the dialog was open stay open, so their
  // texts stay with them: record, file and ports agree.
  const std::string midiIn = s.midiInput, midiOut = s.midiOutput;
  // Replaces the whole record, MIDI channels included, so the two port texts had to be copied
  // first.
  s = copy;
  s.midiInput = midiIn;
  s.midiOutput = midiOut;
  mHost.SaveSettings();
  mHost.SelectAudioDriver();
  mHost.ProbeAudioIO();
  mHost.InitAudio();
}

}  // namespace vzor
