// The Preferences dialog's model over a fake host: the cases of the dialog
// as the user meets them.

#include "standalone/preferences_model.h"
#include "tests/standalone/fake_preferences_host.h"

#include <gtest/gtest.h>


namespace vzor {
namespace {

// Runs the model over a FakeHost with two driver types: 0 is shown as ALSA and 1 as JACK. A test
// sets the host's fields first, then calls Open, then acts on the model as the dialog would and
// reads the host's records.
class Preferences : public ::testing::Test {
 protected:
  void SetUp() override {
    // Mic has no outputs, so the input list is Mic, Card while the output list holds Card alone.
    host.drivers[0] = {{"Mic", 2, 0, {48000, 44100, 96000}}, {"Card", 2, 8, {44100, 48000}}};
    host.drivers[1] = {{"system", 2, 2, {48000}}};
    // The first two names are choices and not ports, so the model's input rows begin at A, which
    // is row 0.
    host.midiIns = {"off", "all inputs (merged)", "A", "B", "TX81Z", "virtual input"};
    host.midiOuts = {"off", "Out 1", "TX81Z Out"};
  }
  // Probes before opening, because the fake has no devices listed until then. Each call makes a
  // new model and destroys the one before, so a reference from an earlier Open is dead afterwards.
  PreferencesModel& Open() {
    host.ProbeAudioIO();
    model = std::make_unique<PreferencesModel>(host, [this](bool own) { warnings.push_back(own); });
    model->Open();
    return *model;
  }
  FakeHost host;
  std::unique_ptr<PreferencesModel> model;
  // One entry for each warning: true when the link holds the port, false for another failure.
  std::vector<bool> warnings;
};

TEST_F(Preferences, DriverSwitchesKeepTheListsWhole) {
  host.settings.audioInputDevice = "Card";
  host.settings.audioOutputDevice = "Card";
  PreferencesModel& m = Open();
  EXPECT_EQ(m.driver.items, (std::vector<std::string>{"ALSA", "JACK"}));
  // The settings start on driver 0, so 1, 0, 1 are three real changes and make three drivers. Back
  // on driver 0 the stored name "system" is not among the devices, and the first of each list
  // takes its place: Mic for input, Card for output.
  for (int driver : {1, 0, 1}) {
    m.OnDriver(driver);
    EXPECT_EQ(m.bufferSize.items, PreferencesModel::BufferSizeChoices());
    EXPECT_EQ(m.inputDevice.enabled, driver == 0);
    EXPECT_EQ(host.settings.audioInputDevice, driver ? "system" : "Mic");
    EXPECT_EQ(host.settings.audioOutputDevice, driver ? "system" : "Card");
    EXPECT_EQ(host.settings.outputChannelLeft, 1u);
    EXPECT_EQ(host.settings.outputChannelRight, 2u);
    EXPECT_FALSE(m.configEnabled);
  }
  EXPECT_EQ(host.driversMade, 3);
  // Choosing the driver in force does nothing.
  m.OnDriver(1);
  EXPECT_EQ(host.driversMade, 3);
}

// The two lists place the same device differently: "system" is at index 1 of the inputs, after
// "capture only", and at index 0 of the outputs.
TEST_F(Preferences, JackShowsTheOutputsPlaceInTheDisabledInputList) {
  host.drivers[1] = {{"capture only", 2, 0, {48000}}, {"system", 2, 2, {48000}}};
  host.settings.driverType = 1;
  host.settings.audioInputDevice = "system";  // second in the input list
  host.settings.audioOutputDevice = "system";  // first in the output list
  PreferencesModel& m = Open();
  EXPECT_FALSE(m.inputDevice.enabled);
  EXPECT_EQ(m.outputDevice.selected, 0);
  EXPECT_EQ(m.inputDevice.selected, 0);  // the output's position, not the stored input's
}

TEST_F(Preferences, ChannelListsOfAnEightChannelDevice) {
  host.settings.audioInputDevice = "Card";
  host.settings.audioOutputDevice = "Card";
  PreferencesModel& m = Open();
  // The left list stops one short of the channel count, since the right channel is the one after
  // the left: 8 channels give lefts 1 to 7.
  EXPECT_EQ(m.outputLeft.items, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7"}));
  EXPECT_EQ(m.outputRight.items.size(), 8u);
  // Index 2 is channel 3, and the right channel follows to 4, which is index 3.
  m.OnOutputLeft(2);  // "3"
  EXPECT_EQ(m.outputRight.selected, 3);
  EXPECT_EQ(host.settings.outputChannelLeft, 3u);
  EXPECT_EQ(host.settings.outputChannelRight, 4u);
  m.OnOutputRight(5);  // "6" is put back to 4
  EXPECT_EQ(m.outputRight.selected, 3);
  EXPECT_EQ(host.settings.outputChannelRight, 4u);
  // A one-channel device leaves the left list empty.
  host.drivers[0] = {{"Mono", 1, 1, {48000}}};
  // The new device list needs a probe to reach the model. Opening the same model again, and not
  // through the fixture's Open, keeps m valid.
  host.ProbeAudioIO();
  m.OnOutputDevice(0);
  m.OnDriver(0);
  host.settings.audioOutputDevice = "Mono";
  model->Open();
  EXPECT_TRUE(m.outputLeft.items.empty());
  EXPECT_TRUE(m.inputLeft.items.empty());
  EXPECT_EQ(m.outputRight.items, (std::vector<std::string>{"1"}));
}

TEST_F(Preferences, RatesAndBufferSizes) {
  // In the first case 22050 is dropped because the output lacks it, and the input's order is kept,
  // so 48000 is at index 1. A selection of -1 means that the stored value is not among the items.
  const struct {
    const char* what;
    std::vector<FakeDevice> devices;
    uint32_t rate, buffer;
    std::vector<std::string> rates;
    int rateSelected, bufferSelected;
  } cases[] = {
      {"the input's order, what the output supports",
       {{"In", 2, 0, {96000, 48000, 44100, 22050}}, {"Out", 0, 2, {44100, 48000, 96000}}},
       48000, 256, {"96000", "48000", "44100"}, 1, 5},
      {"no input devices: the output's rates", {{"Out", 0, 2, {44100, 48000}}}, 44100, 512, {"44100", "48000"}, 0, 6},
      {"a stored rate and buffer not offered", {{"Out", 0, 2, {44100, 48000}}}, 22050, 500, {"44100", "48000"}, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.drivers[0] = c.devices;
    host.settings.sampleRate = c.rate;
    host.settings.bufferSize = c.buffer;
    PreferencesModel& m = Open();
    EXPECT_EQ(m.sampleRate.items, c.rates);
    EXPECT_EQ(m.sampleRate.selected, c.rateSelected);
    EXPECT_EQ(m.bufferSize.selected, c.bufferSelected);
  }
  // Acts on the model of the last case, whose rates are 44100 and 48000, so index 1 stores 48000.
  // Index 10 of the buffer sizes is 8192.
  model->OnSampleRate(1);
  EXPECT_EQ(host.settings.sampleRate, 48000u);
  model->OnBufferSize(10);
  EXPECT_EQ(host.settings.bufferSize, 8192u);
}

TEST_F(Preferences, TicksOpenInputsAndRefuseTheLinksPort) {
  host.heldIn = "TX81Z";
  PreferencesModel& m = Open();
  // Rows are A, B, TX81Z and the virtual input; "off" and "all inputs (merged)" get no row.
  ASSERT_EQ(m.inputs.size(), 4u);
  m.OnInputToggled(0, true);  // A
  EXPECT_EQ(host.saved.midiInput, "A");
  m.OnInputToggled(2, true);  // TX81Z: held by the link
  // The refusal gives the warning for a held port, takes the tick back and leaves the saved list
  // at A.
  EXPECT_EQ(warnings, std::vector<bool>{true});
  EXPECT_FALSE(m.inputs[2].ticked);
  EXPECT_EQ(host.saved.midiInput, "A");
  m.OnInputToggled(0, false);
  // Unticking the last port stores the word off and not an empty list.
  EXPECT_EQ(host.saved.midiInput, "off");
  // Another failure shows the general text.
  host.refusedIns = {"B"};
  m.OnInputToggled(1, true);
  EXPECT_EQ(warnings, (std::vector<bool>{true, false}));
}

TEST_F(Preferences, AllInputsTicksEveryPortButTheVirtualOneAndOneChangeStoresTheList) {
  host.settings.midiInput = "all inputs (merged)";
  PreferencesModel& m = Open();
  std::vector<bool> ticks;
  for (const auto& r : m.inputs) ticks.push_back(r.ticked);
  EXPECT_EQ(ticks, (std::vector<bool>{true, true, true, false}));
  // Unticking B turns the merged choice into a list of the other ticked ports, joined by tabs. The
  // virtual input was not ticked, so it is not in the list.
  m.OnInputToggled(1, false);
  EXPECT_EQ(host.saved.midiInput, "A\tTX81Z");
}

TEST_F(Preferences, MidiOutputThatCannotOpenReturnsToOff) {
  // The result is the same whether the link holds the port or it cannot be opened; only the
  // warning's flag differs.
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held);
    warnings.clear();
    host.heldOut = held ? "TX81Z Out" : "";
    host.refusedOuts = held ? std::vector<std::string>{} : std::vector<std::string>{"TX81Z Out"};
    PreferencesModel& m = Open();
    // Index 2 is "TX81Z Out". The fake stores and saves off on the failure, and the model has to
    // show index 0 to agree with it.
    m.OnMidiOutput(2);
    EXPECT_EQ(m.midiOutput.selected, 0);
    EXPECT_EQ(host.settings.midiOutput, "off");
    EXPECT_EQ(host.saved.midiOutput, "off");
    EXPECT_EQ(warnings, std::vector<bool>{held});
  }
  model->OnMidiOutput(1);
  EXPECT_EQ(host.openOutput, "Out 1");
}

TEST_F(Preferences, AStoredOutputMissingFromThePortsStaysChosenAndShown) {
  host.settings.midiOutput = "Gone";
  host.saved = host.settings;
  PreferencesModel& m = Open();
  // The three real outputs take indexes 0 to 2, so the missing one is added at 3. Opening the
  // dialog must not replace the stored name.
  ASSERT_EQ(m.midiOutput.selected, 3);
  EXPECT_EQ(m.midiOutput.items[3], "Gone");
  EXPECT_EQ(host.settings.midiOutput, "Gone");
  EXPECT_EQ(host.saved.midiOutput, "Gone");
}

TEST_F(Preferences, UnderJackTheServersRateAndPeriodAreShownFixed) {
  // The stored rate and period differ from the server's on purpose, so that a fixed value written
  // into the settings would show.
  host.settings.driverType = 1;
  host.settings.audioOutputDevice = "system";
  host.settings.sampleRate = 44100;
  host.settings.bufferSize = 256;
  host.fixedRate = 48000;
  host.fixedFrames = 1024;
  PreferencesModel& m = Open();
  EXPECT_EQ(m.bufferSize.items, std::vector<std::string>{"1024"});
  EXPECT_EQ(m.bufferSize.selected, 0);
  EXPECT_FALSE(m.bufferSize.enabled);
  EXPECT_EQ(m.sampleRate.items, std::vector<std::string>{"48000"});
  EXPECT_EQ(m.sampleRate.selected, 0);
  EXPECT_FALSE(m.sampleRate.enabled);
  // The stored choice stays for the other drivers.
  EXPECT_EQ(host.settings.sampleRate, 44100u);
  EXPECT_EQ(host.settings.bufferSize, 256u);
  // Without a fixing server the lists are the user's again.
  host.fixedRate = host.fixedFrames = 0;
  // Changing from driver 1 to 0 is what rebuilds the lists; choosing the driver in force would do
  // nothing.
  m.OnDriver(0);
  EXPECT_EQ(m.bufferSize.items, PreferencesModel::BufferSizeChoices());
  EXPECT_TRUE(m.bufferSize.enabled);
  EXPECT_TRUE(m.sampleRate.enabled);
}

TEST_F(Preferences, AllInputsMergedIsOfferedAndStored) {
  PreferencesModel& m = Open();
  EXPECT_FALSE(m.allInputs);
  m.OnAllInputsToggled(true);
  EXPECT_TRUE(m.allInputs);
  EXPECT_EQ(host.saved.midiInput, "all inputs (merged)");
  // The ports are opened one by one under their own names, though the stored setting is the single
  // merged choice.
  EXPECT_EQ(host.openInputs, (std::vector<std::string>{"A", "B", "TX81Z"}));
  std::vector<bool> ticks;
  for (const auto& r : m.inputs) ticks.push_back(r.ticked);
  EXPECT_EQ(ticks, (std::vector<bool>{true, true, true, false}));
  // Shown ticked when the dialog opens again; one port's tick stores the list.
  PreferencesModel& again = Open();
  // From here m refers to a destroyed model, since Open has replaced it.
  EXPECT_TRUE(again.allInputs);
  again.OnInputToggled(0, false);
  EXPECT_FALSE(again.allInputs);
  EXPECT_EQ(host.saved.midiInput, "B\tTX81Z");
  again.OnAllInputsToggled(true);
  again.OnAllInputsToggled(false);
  // Switching the merged choice off does not bring back the earlier list B, TX81Z: no port stays
  // open.
  EXPECT_EQ(host.saved.midiInput, "off");
  EXPECT_TRUE(host.openInputs.empty());
}

TEST_F(Preferences, ApplyListsTheMidiPortsAfresh) {
  PreferencesModel& m = Open();
  // Taken after Open, so that only probes made by Apply are counted.
  const int probes = host.probes;
  host.midiIns.push_back("New");
  host.midiOuts.push_back("New Out");
  m.OnApply();
  EXPECT_EQ(host.probes, probes + 1);
  EXPECT_EQ(m.inputs.back().name, "New");
  EXPECT_EQ(m.midiOutput.items.back(), "New Out");
}

TEST_F(Preferences, OkApplyAndCancel) {
  host.settings.audioOutputDevice = "Card";
  // With the applied record equal to the settings, the first OK has nothing to start.
  host.applied = host.settings;
  PreferencesModel& m = Open();
  m.OnOk();
  EXPECT_EQ(host.starts, 0);
  m.OnMidiInputChannel(3);
  m.OnOk();
  EXPECT_EQ(host.starts, 1);
  m.OnApply();
  m.OnApply();
  // OK restarts only after a change, but Apply restarts each time: one start from OK and two from
  // Apply make 3.
  EXPECT_EQ(host.starts, 3);

  // Cancel after audio changes restores them, makes the driver again and
  // restarts.
  Open();
  // Taken after Open, so Cancel is measured against the state in which the dialog opened.
  const HostSettings before = host.settings;
  model->OnBufferSize(0);
  model->OnDriver(1);
  const int made = host.driversMade, starts = host.starts;
  model->OnCancel();
  EXPECT_EQ(host.settings, before);
  // One more driver is made because the type went from 0 to 1 and has to go back.
  EXPECT_EQ(host.driversMade, made + 1);
  EXPECT_EQ(host.starts, starts + 1);
}

// MIDI choices take effect and are saved at once, so Cancel leaves them and takes back only the
// audio changes.
TEST_F(Preferences, CancelKeepsTheMidiPortsInForceAndTheFileAgrees) {
  host.settings.audioOutputDevice = "Card";
  PreferencesModel& m = Open();
  const int starts = host.starts;
  m.OnBufferSize(2);  // unapplied
  m.OnInputToggled(0, true);
  // Index 2 is 96, which reaches the file with the tick although it was not applied. Cancel
  // therefore has to save again to bring the file back to 512.
  EXPECT_EQ(host.saved.bufferSize, 96u);  // a tick writes the whole record
  m.OnMidiOutput(1);
  m.OnCancel();
  EXPECT_EQ(host.settings.bufferSize, 512u);
  EXPECT_EQ(host.saved.bufferSize, 512u);
  EXPECT_EQ(host.saved.midiInput, "A");
  EXPECT_EQ(host.settings.midiOutput, "Out 1");
  EXPECT_EQ(host.openInputs, std::vector<std::string>{"A"});
  EXPECT_EQ(host.starts, starts + 1);
  // Nothing changed: Cancel does nothing.
  Open();
  // Counted after reopening, so a save made by Cancel itself would show.
  const int saves = host.saves;
  model->OnCancel();
  EXPECT_EQ(host.saves, saves);
}

// Only the MIDI half goes empty; the audio lists are still filled.
TEST_F(Preferences, NoMidiObjectsLeaveTheMidiControlsEmpty) {
  host.midiObjects = false;
  PreferencesModel& m = Open();
  EXPECT_FALSE(m.midiAvailable);
  EXPECT_TRUE(m.inputs.empty());
  EXPECT_TRUE(m.midiOutput.items.empty());
  EXPECT_TRUE(m.midiInputChannel.items.empty());
  EXPECT_FALSE(m.outputDevice.items.empty());
}

}  // namespace
}  // namespace vzor
