/*
 * Runs MidiPortIo on an in-process loopback back end and checks return values, held port names and
 * exact log lines. The fixture's loopback object supplies the port lists, takes in and gives out
 * messages and raises chosen failures, so no MIDI system is needed. Port lists and failures may be
 * changed after the MidiPortIo is built, and its next call sees them. A failure stays armed until
 * SetFailures({}) clears it, so steps that need that call to work again must clear it first. A log
 * mark counts just the lines written since it was made.
 */
#include <gtest/gtest.h>

#include "midi/midi_port_io.h"
#include "midi_test_env.h"
#include "support/midi_loopback.h"

namespace vzor {
namespace {

using LinesMark = testsupport::LogMark;
using testsupport::LoopbackMidi;

class MidiPortIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::PrivateLogFolder();
    // The order gives the port numbers: "TX81Z In 2" is second and so is logged as port 1.
    midi.SetInPorts({"Keys 1", "TX81Z In 2"});
    midi.SetOutPorts({"TX81Z Out 2", "Synth"});
  }
  LoopbackMidi midi;
};

TEST(PortBaseName, Cases) {
  // Just one trailing number goes, either plain digits or a digits:digits pair, together with the
  // space before it. "USB MIDI Interface MIDI 1 20:0" loses " 20:0" but keeps its 1. A half pair
  // such as "20:" or ":0", or a letter after the digits, leaves the name whole.
  const struct { const char* name; const char* base; } cases[] = {
      {"Port 12", "Port"},
      {"Port 12b", "Port 12b"},
      {"Port", "Port"},
      {"Port ", "Port "},
      {"peer:midi 1", "peer:midi"},
      {"USB MIDI Interface MIDI 1 20:0", "USB MIDI Interface MIDI 1"},
      {"USB MIDI Interface MIDI 1 24:10", "USB MIDI Interface MIDI 1"},
      {"Dev 20:", "Dev 20:"},
      {"Dev :0", "Dev :0"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PortBaseName(c.name), c.base) << c.name;
}

TEST_F(MidiPortIoTest, FindsByExactThenByUniqueBaseName) {
  MidiPortIo io(midi.MakeBackend());
  // Set after the object was built: the open must look at the ports present now, not at a list
  // kept from construction.
  midi.SetOutPorts({"USB MIDI 2", "Other 1"});
  LinesMark mark;
  ASSERT_TRUE(io.OpenOut("USB MIDI 1"));
  EXPECT_EQ(midi.OpenOut(), 0);
  EXPECT_EQ(io.HeldOutName(), "USB MIDI 2");
  EXPECT_EQ(mark.Count("MidiPortIo: 'USB MIDI 1' not found, matched by base name -> port 0"), 1);

  // Both ports reduce to "USB MIDI", so the base name no longer picks one and the open fails. The
  // port held from the open above is given up too, hence the empty held name.
  midi.SetOutPorts({"USB MIDI 2", "USB MIDI 3"});
  EXPECT_FALSE(io.OpenOut("USB MIDI 1"));
  EXPECT_EQ(mark.Count("MidiPortIo[out]: open 'USB MIDI 1' FAILED (port not found)"), 1);
  EXPECT_EQ(io.HeldOutName(), "");

  // The names differ only in the last pair, 20:0 against 24:0, so the base names agree.
  midi.SetOutPorts({"Other 1", "USB MIDI Interface MIDI 1 24:0"});
  EXPECT_TRUE(io.OpenOut("USB MIDI Interface MIDI 1 20:0"));
  EXPECT_EQ(io.HeldOutName(), "USB MIDI Interface MIDI 1 24:0");
}

TEST_F(MidiPortIoTest, OpenCloseAndHeldNames) {
  LinesMark mark;
  {
    // The inner scope destroys the object before the last checks, which look at what its
    // destructor closed and logged.
    MidiPortIo io(midi.MakeBackend());
    EXPECT_EQ(io.InPortNames(), (std::vector<std::string>{"Keys 1", "TX81Z In 2"}));
    EXPECT_EQ(io.OutPortNames(), (std::vector<std::string>{"TX81Z Out 2", "Synth"}));
    EXPECT_TRUE(io.CloseIn());  // nothing open: no line
    ASSERT_TRUE(io.OpenIn("TX81Z In 2"));
    ASSERT_TRUE(io.OpenOut("Synth"));
    EXPECT_TRUE(io.IsInOpen());
    // The static getters need no object, yet must follow each open and close of this one.
    EXPECT_EQ(MidiPortIo::HeldInPortName(), "TX81Z In 2");
    EXPECT_EQ(MidiPortIo::HeldOutPortName(), "Synth");
    EXPECT_TRUE(io.OpenIn("TX81Z In 2"));  // already open under that name
    EXPECT_EQ(mark.Count("MidiPortIo[in]: opened 'TX81Z In 2' (port 1)"), 1);

    midi.Fail(&LoopbackMidi::Failures::openIn, "MidiInJack::openPort: JACK error connecting port");
    EXPECT_FALSE(io.OpenIn("Keys 1"));  // closes the held port first
    EXPECT_EQ(mark.Count("MidiPortIo[in]: closed 'TX81Z In 2'"), 1);
    EXPECT_EQ(mark.Count("MidiPortIo[in]: open 'Keys 1' FAILED: MidiInJack::openPort: JACK error connecting port "
                         "(port busy? held by DAW/other app?)"),
              1);
    EXPECT_FALSE(io.IsInOpen());
    EXPECT_EQ(io.HeldInName(), "");
    EXPECT_EQ(MidiPortIo::HeldInPortName(), "");

    // With true as the third argument the failure reaches MidiPortIo as an exception without a
    // readable text, so "x" must not show up in the log.
    midi.Fail(&LoopbackMidi::Failures::openIn, "x", true);
    EXPECT_FALSE(io.OpenIn("Keys 1"));
    EXPECT_EQ(mark.Count("MidiPortIo[in]: open 'Keys 1' FAILED (unknown exception)"), 1);
    midi.SetFailures({});

    EXPECT_FALSE(io.OpenOut(""));  // an empty name closes
    EXPECT_EQ(mark.Count("MidiPortIo[out]: closed 'Synth'"), 1);
    EXPECT_EQ(MidiPortIo::HeldOutPortName(), "");
    ASSERT_TRUE(io.OpenOut("Synth"));

    // A close that fails returns false, but must not leave the output stuck: the same port opens
    // again below.
    midi.Fail(&LoopbackMidi::Failures::closeOut, "snd_seq_disconnect failed");
    EXPECT_FALSE(io.CloseOut());
    EXPECT_EQ(mark.Count("MidiPortIo[out]: close 'Synth' FAILED: snd_seq_disconnect failed (handle may leak!)"), 1);
    midi.SetFailures({});
    ASSERT_TRUE(io.OpenOut("Synth"));
  }
  EXPECT_EQ(midi.OpenOut(), -1);  // destruction closes
  // One line comes from the empty name and one from the destructor. The failed close wrote its own
  // FAILED line and does not count here.
  EXPECT_EQ(mark.Count("MidiPortIo[out]: closed 'Synth'"), 2);
}

TEST_F(MidiPortIoTest, LibraryObjectsThatCannotBeMade) {
  LinesMark mark;
  // Armed before the object is built, because the constructor makes the library's input object and
  // logs the failure.
  midi.Fail(&LoopbackMidi::Failures::createIn, "MidiInAlsa::initialize: error creating ALSA sequencer client object.");
  MidiPortIo io(midi.MakeBackend());
  EXPECT_EQ(mark.Count("MidiPortIo: RtMidiIn creation FAILED: MidiInAlsa::initialize: error creating ALSA sequencer "
                       "client object."),
            1);
  EXPECT_TRUE(io.InPortNames().empty());
  EXPECT_FALSE(io.OpenIn("Keys 1"));
  EXPECT_EQ(mark.Count("MidiPortIo[in]: open 'Keys 1' skipped (RtMidiIn unavailable)"), 1);
  // Starts with a byte in it to show that a Poll without a message also empties the buffer.
  std::vector<uint8_t> bytes{1};
  EXPECT_FALSE(io.Poll(bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_TRUE(io.OpenOut("Synth"));  // the other side works on
}

TEST_F(MidiPortIoTest, ListingFailureGivesEmptyLists) {
  MidiPortIo io(midi.MakeBackend());
  midi.Fail(&LoopbackMidi::Failures::list, "MidiOutJack::initialize: JACK server not running?");
  EXPECT_TRUE(io.InPortNames().empty());
  EXPECT_TRUE(io.OutPortNames().empty());
  // "Synth" is in the port list, but opening finds a port by listing, so a failed listing fails
  // the open too.
  EXPECT_FALSE(io.OpenOut("Synth"));
}

TEST_F(MidiPortIoTest, SendsWholeMessagesOrFailsLoudly) {
  MidiPortIo io(midi.MakeBackend());
  const std::vector<uint8_t> note{0x90, 0x3C, 0x64};
  EXPECT_FALSE(io.Send(note.data(), 3));  // closed
  ASSERT_TRUE(io.OpenOut("Synth"));
  LinesMark mark;
  EXPECT_FALSE(io.Send(nullptr, 3));
  EXPECT_FALSE(io.Send(note.data(), 0));
  EXPECT_TRUE(io.Send(note.data(), 3));

  std::vector<uint8_t> sysex(MidiPortIo::kMaxSendBytes, 0x11);
  // The F0 and F7 matter: without them anything longer than 3 bytes is refused for not being
  // SysEx, and the size limit would go untested.
  sysex.front() = 0xF0, sysex.back() = 0xF7;
  EXPECT_TRUE(io.Send(sysex.data(), static_cast<int>(sysex.size())));
  for (int size : {16001, 16384}) {
    std::vector<uint8_t> big(static_cast<size_t>(size), 0x11);
    big.front() = 0xF0, big.back() = 0xF7;
    EXPECT_FALSE(io.Send(big.data(), size));
    EXPECT_EQ(mark.Count("MidiPortIo[out]: send of " + std::to_string(size) +
                         " bytes refused on 'Synth' (at most 16000 bytes go out in one message)"),
              1);
  }
  const std::vector<uint8_t> four{0x90, 0x3C, 0x64, 0x00};
  EXPECT_FALSE(io.Send(four.data(), 4));
  EXPECT_EQ(mark.Count("MidiPortIo[out]: send of 4 bytes refused on 'Synth' (not SysEx, and longer than 3 bytes)"), 1);
  // Only the note and the 16000-byte SysEx got through; the refused calls must not reach the back
  // end, not even in part.
  ASSERT_EQ(midi.Sent().size(), 2u);
  EXPECT_EQ(midi.Sent()[1].size(), 16000u);

  // A failure raised by the library (a JACK ring that is full, say) is
  // logged once per opening.
  LinesMark failures;
  midi.Fail(&LoopbackMidi::Failures::send, "MidiOutJack::sendMessage: buffer full");
  EXPECT_FALSE(io.Send(note.data(), 3));
  EXPECT_FALSE(io.Send(note.data(), 3));
  EXPECT_EQ(failures.Lines("MidiPortIo[out]: send FAILED"),
            std::vector<std::string>{
                "MidiPortIo[out]: send FAILED on 'Synth': MidiOutJack::sendMessage: buffer full (further errors "
                "suppressed)"});
  // Closing and opening again rearms the single failure line, so the next failure is logged once
  // more.
  io.CloseOut();
  midi.SetFailures({});
  ASSERT_TRUE(io.OpenOut("Synth"));
  midi.Fail(&LoopbackMidi::Failures::send, "x", true);
  EXPECT_FALSE(io.Send(note.data(), 3));
  EXPECT_EQ(failures.Count("MidiPortIo[out]: send FAILED on 'Synth' (unknown exception, suppressed)"), 1);
}

TEST_F(MidiPortIoTest, PollTakesQueuedMessagesAndReportsOverflowOncePerOpening) {
  MidiPortIo io(midi.MakeBackend());
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(io.Poll(bytes));  // closed
  ASSERT_TRUE(io.OpenIn("Keys 1"));
  EXPECT_FALSE(io.Poll(bytes));
  ASSERT_TRUE(midi.Deliver({0x90, 0x3C, 0x64}));
  ASSERT_TRUE(io.Poll(bytes));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x90, 0x3C, 0x64}));

  LinesMark mark;
  int delivered = 0;
  // The queue holds 100 messages: of 103 delivered, 100 are taken in and 3 are lost.
  for (int i = 0; i < 103; ++i) delivered += midi.Deliver({0xB0, 7, static_cast<uint8_t>(i)});
  EXPECT_EQ(delivered, 100);
  int polled = 0;
  while (io.Poll(bytes)) ++polled;
  EXPECT_EQ(polled, 100);
  // These 102 messages meet an empty queue, so 2 more are lost. The log must still hold the one
  // line with 3, since this opening has already reported.
  midi.Deliver({0xB0, 7, 1});
  for (int i = 0; i < 101; ++i) midi.Deliver({0xB0, 7, 1});
  while (io.Poll(bytes)) {
  }
  EXPECT_EQ(mark.Lines("MidiPortIo[in]: input queue overflow"),
            std::vector<std::string>{"MidiPortIo[in]: input queue overflow on 'Keys 1': 3 message(s) lost"});
  io.CloseIn();
  ASSERT_TRUE(io.OpenIn("Keys 1"));  // a new opening starts a new count
  for (int i = 0; i < 101; ++i) midi.Deliver({0xB0, 7, 1});
  // The loss is logged from Poll and not on delivery, so one call is needed before the check.
  io.Poll(bytes);
  EXPECT_EQ(mark.Count("MidiPortIo[in]: input queue overflow on 'Keys 1': 1 message(s) lost"), 1);
}

}  // namespace
}  // namespace vzor
