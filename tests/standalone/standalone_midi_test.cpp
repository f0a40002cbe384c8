// The standalone host's MIDI: merged inputs by name, the output, the
// fall-backs to "off", thru at each message's own length through the
// sender, the queues' limits end to end, our own ports, the claim between
// the playing inputs and the hardware link, and the library's failures.

#include <algorithm>

#include "host_fixture.h"
#include "midi/midi_port_io.h"
#include "standalone/midi_input_names.h"
#include "standalone/preferences_model.h"
#include "standalone/program/preferences_host.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Dir = IPlugAPPHost::MidiDirection;
using LinesMark = testsupport::LogMark;

// Runs the host against an in-process MIDI back end with named ports. A message handed to an input
// port is queued by the host, taken up by the next audio block, played by the plug-in and sent on
// as thru through the sender's thread. Tests of that path therefore open the ports, start audio,
// deliver, and only then call PlayOneBlock. The others look at which ports are open, what the
// settings and settings.ini hold afterwards, and which lines or notices tell of a failure.
class StandaloneMidiHost : public hosttest::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    loop.midi.SetInPorts({"A", "B", "C", "virtual input"});
    loop.midi.SetOutPorts({"Out 1", "Out 2"});
    audio.devices = {hosttest::Device("Card", 2, 2, true, true)};
  }
  // One plug-in block and the sender's drain: what went out.
  std::vector<Bytes> PlayOneBlock() {
    // The block has to come first, as it fills the sender's queue. Drain then waits for the queue,
    // so the result doesn't depend on the sender thread's timing.
    audio.Pump(64);
    host->MidiSender().Drain();
    return loop.midi.Sent();
  }
};

// The names are separated by tabs because port names may contain blanks: "A B" stays one name.
// Empty pieces are skipped, so "\tA\t\tB\t" gives just A and B. No input at all is written as
// "off", and both "off" and an empty string read back as no names.
TEST(MidiInputNames, JoinAndSplit) {
  EXPECT_EQ(vzor::JoinMidiInputNames({}), "off");
  EXPECT_EQ(vzor::JoinMidiInputNames({"A", "B"}), "A\tB");
  EXPECT_TRUE(vzor::SplitMidiInputNames("off").empty());
  EXPECT_TRUE(vzor::SplitMidiInputNames("").empty());
  EXPECT_EQ(vzor::SplitMidiInputNames("\tA\t\tB\t"), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(vzor::SplitMidiInputNames("A B"), (std::vector<std::string>{"A B"}));
}

TEST_F(StandaloneMidiHost, MergedInputsFollowTheWantedNames) {
  WriteSettings("[midi]\nindev=A\tB\n");
  LinesMark mark;
  Make();
  EXPECT_EQ(host->MergedInputNames(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(mark.Lines("SelectMIDIInputs:").back(), "SelectMIDIInputs: 2/2 ports open");
  // The address is kept to show below that B is the same object after the change. A port wanted
  // before and after stays open, so only A is closed and only C is opened.
  const vzor::MidiInputSide* b = host->MergedInput("B");
  ASSERT_TRUE(host->SelectMIDIDevice(Dir::kInput, "B\tC"));
  EXPECT_EQ(host->MergedInputNames(), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(host->MergedInput("B"), b);
  EXPECT_EQ(mark.Count("SelectMIDIInputs: closed 'A'"), 1);
  EXPECT_EQ(loop.midi.OpenInputs(), 2);
  // Notes from both reach the plug-in (and come out as thru).
  ASSERT_TRUE(host->SelectMIDIDevice(Dir::kOutput, "Out 2"));
  ASSERT_TRUE(host->InitAudio());
  loop.midi.DeliverTo("B", {0x90, 60, 100});
  loop.midi.DeliverTo("C", {0x90, 64, 100});
  loop.midi.DeliverTo("A", {0x90, 67, 100});  // closed: nothing
  // Both notes come out in the order they were delivered, in one block, and the note for A is
  // absent because that port was closed.
  EXPECT_EQ(PlayOneBlock(), (std::vector<Bytes>{{0x90, 60, 100}, {0x90, 64, 100}}));
  EXPECT_EQ(loop.midi.OpenOut(), 1);
}

// Inputs and the output treat a missing name differently. A missing input is skipped and its name
// stays in the settings. A missing output also stays chosen, as with "Gone", except for the file's
// default "no output", which is turned into "off".
TEST_F(StandaloneMidiHost, InputAndOutputFallBacks) {
  struct Case {
    const char* what;
    std::string settings;
    const char* logLine;
    std::string inputAfter, outputAfter;
    int openInputs;
  };
  const Case cases[] = {
      {"file default 'no input' names no port", "[midi]\nindev=no input\noutdev=off\n",
       "SelectMIDIInputs: 'no input' not found (skipped)", "no input", "off", 0},
      {"file default 'no output' becomes off", "[midi]\nindev=off\noutdev=no output\n",
       "SelectMIDIDevice[out]: name='no output' -> port=-1", "off", "off", 0},
      // Its synthesizer or server may start later: it is opened when it appears.
      {"an absent chosen output stays chosen", "[midi]\nindev=off\noutdev=Gone\n",
       "SelectMIDIDevice[out]: name='Gone' -> port=-1", "off", "Gone", 0},
      {"virtual input is skipped", "[midi]\nindev=virtual input\tA\n", "SelectMIDIInputs: 1/2 ports open",
       "virtual input\tA", "off", 1},
  };
  // The host is made anew in each round, because the names in settings.ini are resolved while it
  // starts.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSettings(c.settings);
    LinesMark mark;
    Make();
    EXPECT_EQ(mark.Count(c.logLine), 1);
    EXPECT_EQ(host->Settings().midiInput, c.inputAfter);
    EXPECT_EQ(host->Settings().midiOutput, c.outputAfter);
    EXPECT_NE(SettingsText().find("outdev=" + c.outputAfter + "\n"), std::string::npos);
    EXPECT_EQ(loop.midi.OpenInputs(), c.openInputs);
    host.reset();
  }
}

// The Preferences dialog lists a kept output whose device is unplugged;
// choosing it again keeps it without a warning, and it opens when the port
// appears. A port that really refuses still warns and falls back to "off".
TEST_F(StandaloneMidiHost, ChoosingAKeptAbsentOutputKeepsItQuietlyAndAPortThatRefusesWarns) {
  WriteSettings("[midi]\nindev=off\noutdev=Gone\n");
  Make();
  std::vector<bool> warnings;
  {
    AppHostPreferences prefs(*host);
    vzor::PreferencesModel dialog(prefs, [&](bool own) { warnings.push_back(own); });
    dialog.Open();
    const auto& items = dialog.midiOutput.items;
    const int kept = static_cast<int>(std::find(items.begin(), items.end(), "Gone") - items.begin());
    // If the name is not in the list, find returns the end and kept equals the list's size, which
    // would be no valid choice below.
    ASSERT_LT(kept, static_cast<int>(items.size()));
    dialog.OnMidiOutput(1);  // another port first, then the kept one again
    dialog.OnMidiOutput(kept);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(dialog.midiOutput.items[dialog.midiOutput.selected], "Gone");
    EXPECT_EQ(host->Settings().midiOutput, "Gone");
    EXPECT_NE(SettingsText().find("outdev=Gone\n"), std::string::npos);
    EXPECT_FALSE(host->MidiOutputOpen());

    loop.midi.Fail(&testsupport::LoopbackMidi::Failures::openOut, "busy");
    dialog.OnMidiOutput(1);
    // One warning in all so far, from the port that refused: the absent output chosen before added
    // none.
    EXPECT_EQ(warnings, std::vector<bool>{false});
    EXPECT_EQ(host->Settings().midiOutput, "off");
    loop.midi.SetFailures({});
    // The choice has fallen back to "off" by now, so this picks the absent name afresh. It must
    // again be kept without a second warning.
    dialog.OnMidiOutput(kept);
  }
  EXPECT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(messages.empty());
  // Until now "Gone" was only a name in the settings. Once the port is listed, the idle tick opens
  // it without the user choosing again, at index 2 of the new list.
  loop.midi.SetOutPorts({"Out 1", "Out 2", "Gone"});
  host->OnHostIdle();
  EXPECT_TRUE(host->MidiOutputOpen());
  EXPECT_EQ(loop.midi.OpenOut(), 2);
}

// The wish for all inputs covers the four ports of the fixture. When none of them opens, 0/4, the
// setting becomes "off" and is saved that way. A named input that is merely missing keeps its name
// instead.
TEST_F(StandaloneMidiHost, AllInputsWhoseOpeningsAllFailBecomesOff) {
  WriteSettings("[midi]\nindev=all inputs (merged)\n");
  loop.midi.Fail(&testsupport::LoopbackMidi::Failures::openIn, "busy");
  LinesMark mark;
  Make();
  EXPECT_EQ(host->Settings().midiInput, "off");
  EXPECT_NE(SettingsText().find("[midi]\nindev=off\n"), std::string::npos);
  EXPECT_EQ(mark.Count("SelectMIDIInputs: 'A' FAILED: busy (skipped)"), 1);
  EXPECT_EQ(mark.Count("SelectMIDIInputs: 0/4 ports open"), 1);
}

// The host's own MIDI output can show up in the system as an input port. Merging it would feed the
// thru back into the plug-in, so it is left out of the list, out of "all inputs" and out of the
// lookup by name, which gives -1.
TEST_F(StandaloneMidiHost, OwnPortsAreNeverInputs) {
  loop.midi.SetInPorts({"A", "RtMidi Output Client:RtMidi Output", "B"});
  loop.midi.SetOwnInPorts({"RtMidi Output Client:RtMidi Output"});
  WriteSettings("[midi]\nindev=all inputs (merged)\n");
  Make();
  EXPECT_EQ(host->MidiInputNames(), (std::vector<std::string>{"off", "all inputs (merged)", "A", "B"}));
  EXPECT_EQ(host->MergedInputNames(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(host->GetMIDIPortNumber(Dir::kInput, "RtMidi Output Client:RtMidi Output"), -1);
}

// A program change leaves with two bytes, active sensing with one and a note with three. The other
// four are dropped: 0xFB and 0xC8 are above 127 and so no data bytes, {0x90, 0x3C} lacks its
// velocity, and {0x3C, 0x64, 0x00} begins without a status byte.
TEST_F(StandaloneMidiHost, ThruLeavesAtEachMessagesLengthAndBadMessagesAreDropped) {
  WriteSettings("[midi]\nindev=A\noutdev=Out 1\n");
  Make();
  ASSERT_TRUE(host->InitAudio());
  for (const Bytes& m : std::vector<Bytes>{{0xC0, 0x05}, {0xFE}, {0x90, 0x3C, 0x64}, {0xB0, 0xFB, 0x00}, {0x90, 0x3C},
                                           {0x3C, 0x64, 0x00}, {0xB0, 0xC8, 0x00}})
    loop.midi.DeliverTo("A", m);
  EXPECT_EQ(PlayOneBlock(), (std::vector<Bytes>{{0xC0, 0x05}, {0xFE}, {0x90, 0x3C, 0x64}}));
}

TEST_F(StandaloneMidiHost, QueueLimitsHoldFromThePortToTheBlock) {
  WriteSettings("[midi]\nindev=A\noutdev=Out 1\n");
  Make();
  ASSERT_TRUE(host->InitAudio());
  // Forty notes, numbered 20 to 59, arrive before a block takes them. The first 32 are kept and
  // the later ones dropped, so the last one sent is 20 + 31 = 51.
  for (int i = 0; i < 40; ++i) loop.midi.DeliverTo("A", {0x90, static_cast<uint8_t>(20 + i), 100});
  const auto sent = PlayOneBlock();
  ASSERT_EQ(sent.size(), 32u);
  EXPECT_EQ(sent.back(), (Bytes{0x90, 51, 100}));
}

TEST_F(StandaloneMidiHost, ThePortsOfTheHardwareLinkAndOfThePlayingInputsExcludeEachOther) {
  Make();
  // The link gets a back end of its own from the same loopback, so what keeps the two sides apart
  // is the claim on the port's name and not a shared object.
  vzor::MidiPortIo link(loop.midi.MakeBackend());
  ASSERT_TRUE(link.OpenIn("C"));
  LinesMark mark;
  std::vector<std::string> opened;
  host->SelectMIDIInputs({"A", "C"}, &opened);
  EXPECT_EQ(opened, (std::vector<std::string>{"A"}));
  EXPECT_EQ(mark.Count("SelectMIDIInputs: 'C' FAILED: the port is in use by the TX81Z connection (skipped)"), 1);
  // The reverse: the link cannot take a playing input.
  EXPECT_FALSE(link.OpenIn("A"));
  // Nor a port the standalone plays out of, and the standalone refuses the
  // link's MIDI OUT.
  ASSERT_TRUE(host->SelectMIDIDevice(Dir::kOutput, "Out 1"));
  EXPECT_FALSE(link.OpenOut("Out 1"));
  ASSERT_TRUE(link.OpenOut("Out 2"));
  // A refused output is handled like one that fails to open: the call returns false and the
  // setting falls to "off", so "Out 1" doesn't stay selected.
  EXPECT_FALSE(host->SelectMIDIDevice(Dir::kOutput, "Out 2"));
  EXPECT_EQ(host->Settings().midiOutput, "off");
  link.CloseIn();
  link.CloseOut();
}

// A MIDI stack that cannot start is told as audio that cannot start is:
// beside the window, with the API and the reason, and gone once MIDI starts.
TEST_F(StandaloneMidiHost, AMidiStackThatCannotStartIsToldWithItsApiAndReason) {
  audio.devices = {};
  std::vector<std::string> shown;
  for (auto which : {&testsupport::LoopbackMidi::Failures::createIn, &testsupport::LoopbackMidi::Failures::createOut}) {
    loop.midi.Fail(which, "MidiInAlsa::initialize: error creating ALSA sequencer client object");
    // Leaves Init to the test, so that the notice sink is in place before MIDI fails and the first
    // notice is caught.
    Make(false);
    shown.clear();
    host->SetNoticeSink([&](const std::string& title, const std::string& text) {
      EXPECT_EQ(title, "Error");
      shown.push_back(text);
    });
    ASSERT_TRUE(host->Init());
    EXPECT_FALSE(host->InitAudio());
    // The sink is called on each change with the whole text, so the last entry holds both parts:
    // audio first, then MIDI after an empty line.
    ASSERT_EQ(shown.size(), 3u);  // at once, the MIDI part, the audio part before it
    EXPECT_EQ(shown[1],
              "No MIDI will come in or go out (loopback MIDI): MidiInAlsa::initialize: error creating ALSA sequencer "
              "client object");
    EXPECT_EQ(shown[2].rfind("Please check the audio settings\n\nNo audio output device was found (", 0), 0u);
    EXPECT_NE(shown[2].find("\n\n" + shown[1]), std::string::npos) << shown[2];
    loop.midi.SetFailures({});
    ASSERT_TRUE(host->InitMidi());
    // Audio still has no device at this point, so the notice stays up and loses only its MIDI
    // part. It becomes empty once audio starts as well.
    EXPECT_EQ(shown.back().find("MIDI"), std::string::npos) << shown.back();
    audio.devices = {hosttest::Device("Card", 2, 2, true, true)};
    ASSERT_TRUE(host->InitAudio());
    EXPECT_EQ(shown.back(), "");
    EXPECT_TRUE(messages.empty());
    host.reset();
    // Takes the device away again, as the next round also expects audio to fail.
    audio.devices = {};
  }
}

// Creating, opening and listing can each throw, and the host must still come up, with the failure
// in the log. The unknown flag makes the back end throw something that carries no message, which
// gives the lines with "unknown exception".
TEST_F(StandaloneMidiHost, LibraryFailuresGiveTheirLogLines) {
  const struct {
    std::string testsupport::LoopbackMidi::Failures::*which;
    bool unknown;
    std::string settings;
    const char* line;
  } cases[] = {
      {&testsupport::LoopbackMidi::Failures::createIn, false, "", "InitMidi: RtMidiIn creation FAILED: no sequencer"},
      {&testsupport::LoopbackMidi::Failures::createOut, false, "", "InitMidi: RtMidiOut creation FAILED: no sequencer"},
      {&testsupport::LoopbackMidi::Failures::openIn, true, "[midi]\nindev=A\n",
       "SelectMIDIInputs: 'A' FAILED (unknown exception, skipped)"},
      {&testsupport::LoopbackMidi::Failures::openOut, false, "[midi]\noutdev=Out 1\n",
       "SelectMIDIDevice[out]: FAILED to open 'Out 1': no sequencer \u2014 falling back to off"},
      {&testsupport::LoopbackMidi::Failures::openOut, true, "[midi]\noutdev=Out 1\n",
       "SelectMIDIDevice[out]: FAILED to open 'Out 1' (unknown exception) \u2014 falling back to off"},
      {&testsupport::LoopbackMidi::Failures::list, false, "[midi]\nindev=A\n",
       "GetMIDIPortNumber[in]: exception 'no sequencer' while resolving 'off'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    WriteSettings(c.settings);
    loop.midi.Fail(c.which, "no sequencer", c.unknown);
    LinesMark mark;
    Make();
    // Finding the number of a named port needs the list of ports, so it meets the exception and
    // gives -1. "off" is answered with 0 before any listing.
    if (c.which == &testsupport::LoopbackMidi::Failures::list) {
      // "off" needs no port; a name does.
      EXPECT_EQ(host->GetMIDIPortNumber(Dir::kInput, "off"), 0);
      LinesMark listing;
      EXPECT_EQ(host->GetMIDIPortNumber(Dir::kInput, "A"), -1);
      EXPECT_EQ(listing.Count("GetMIDIPortNumber[in]: exception 'no sequencer' while resolving 'A'"), 1);
      EXPECT_EQ(mark.Count("ProbeMidiIO: in[0] getPortName failed: no sequencer"), 0);
    } else {
      EXPECT_EQ(mark.Count(c.line), 1);
    }
    // The failure is lifted before the host goes, so that neither its shutdown nor the next case
    // meets it.
    loop.midi.SetFailures({});
    host.reset();
  }
}

}  // namespace
