/*
 * Exercises how the plug-in selects, restores and closes its MIDI ports, mostly against a loopback
 * that stands in for the system's devices. After a selection or a restore request, the tests
 * compare log lines, the JSON lists sent to the page, the link's fields and the loopback's open
 * ports. A selection shows its result at once, while a restore is carried out by an idle tick. The
 * link's remembered name and the port really open are checked apart, because they may differ. The
 * last tests need a machine without an ALSA sequencer.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "kit/base64.h"
#include "plugin_fixture.h"
#include "support/log_lines.h"
#include "support/midi_loopback.h"

namespace vzor {
namespace {

using nlohmann::json;
using LinesMark = testsupport::LogMark;
using test::PluginHost;

// The JSON messages of one tag that the plug-in sent to the page.
std::vector<json> Sent(const kit::HeadlessHost& host, int tag) {
  std::vector<json> out;
  const std::string prefix = "SAMFD(" + std::to_string(tag) + ", ";
  for (const auto& script : host.Scripts()) {
    // The comma in the prefix makes the tag match whole: asking for 20 does not pick up a call for
    // 208.
    if (script.rfind(prefix, 0) != 0) continue;
    const auto open = script.find('\''), close = script.rfind('\'');
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(kit::Base64Decode(script.substr(open + 1, close - open - 1), bytes));
    out.push_back(json::parse(std::string(bytes.begin(), bytes.end())));
  }
  return out;
}

// Gives each test a fresh plug-in with two inputs and one output to choose from. The port names
// are set before the plug-in exists, and the recordings are cleared after the editor opens, so
// messages from opening it do not enter the counts.
class PluginMidiPorts : public ::testing::Test {
 protected:
  PluginMidiPorts() {
    loopback.midi.SetInPorts({"Keys 1", "TX81Z In 1"});
    loopback.midi.SetOutPorts({"TX81Z Out 1"});
    host = std::make_unique<PluginHost>();
    host->host().OpenEditor();
    host->host().ClearRecordings();
  }
  Kelvorin& k() { return host->plug(); }
  kit::HeadlessHost& h() { return host->host(); }

  // Members are destroyed in reverse order, so the plug-in goes first and can still close its
  // ports on the loopback.
  testsupport::ScopedLoopbackMidi loopback;
  std::unique_ptr<PluginHost> host;
};

TEST_F(PluginMidiPorts, SelectingPortsOpensLogsAndSendsTheList) {
  LinesMark mark;
  k().MidiPortSelect(R"({"direction":"in","name":"TX81Z In 1"})");
  k().MidiPortSelect(R"({"direction":"out","name":"TX81Z Out 1"})");
  EXPECT_EQ(mark.Lines("MidiPortSelect"),
            (std::vector<std::string>{"MidiPortSelect[in]: 'TX81Z In 1' -> open=1",
                                      "MidiPortSelect[out]: 'TX81Z Out 1' -> open=1"}));
  const auto lists = Sent(h(), 208);
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[1].dump(), R"({"inputs":["Keys 1","TX81Z In 1"],"outputs":["TX81Z Out 1"],)"
                             R"("selectedIn":"TX81Z In 1","selectedOut":"TX81Z Out 1"})");
  EXPECT_EQ(k().LinkInPortName(), "TX81Z In 1");
  EXPECT_EQ(k().LinkOutPortName(), "TX81Z Out 1");
  EXPECT_TRUE(k().Link().tuneOnLinkOpen);  // both open: the tune follows the probe
  EXPECT_EQ(mark.Count("HardwareLink: ports open, probing the TX81Z's basic receive channel with a SYS setup request"), 1);
  EXPECT_TRUE(k().UiRefreshPending());
  // The host hears of every parameter, so the names are saved with the project.
  int reported = 0;
  for (const auto& r : h().ParamReports()) reported += r.kind == kit::HeadlessHost::ParamReport::kValue;
  EXPECT_EQ(reported, 2 * kNumParams);

  k().MidiPortSelect(R"({"direction":"in","name":""})");
  EXPECT_EQ(mark.Count("MidiPortSelect[in]: '' -> open=0"), 1);
  EXPECT_EQ(mark.Count("MidiPortIo[in]: closed 'TX81Z In 1'"), 1);
  EXPECT_EQ(k().LinkInPortName(), "");
  // Only MIDI OUT open: the tune goes out at once.
  EXPECT_EQ(mark.Count("HardwareLink: MIDI OUT opened -> SYS TUNE 64 (+0) goes to the TX81Z"), 1);
  // An empty name asks for a close, so open=0 in the log is no failure here and the list carries
  // no openFailed.
  EXPECT_FALSE(Sent(h(), 208).back().contains("openFailed"));
}

// A failed open leaves the two names apart: the link keeps the wanted name, while the list shows
// no input selected and reports the failure with its direction and name.
TEST_F(PluginMidiPorts, AnInputThatCannotBeOpenedKeepsItsName) {
  loopback.midi.Fail(&testsupport::LoopbackMidi::Failures::openIn, "port busy");
  k().MidiPortSelect(R"({"direction":"in","name":"Keys 1"})");
  EXPECT_EQ(k().LinkInPortName(), "Keys 1");
  const json list = Sent(h(), 208).back();
  EXPECT_EQ(list["openFailed"], json({{"direction", "in"}, {"name", "Keys 1"}}));
  EXPECT_EQ(list["selectedIn"], "");
}

TEST_F(PluginMidiPorts, SelectingTheOpenOutputAgainOnlyResetsTheLink) {
  k().MidiPortSelect(R"({"direction":"out","name":"TX81Z Out 1"})");
  // Both fields are moved off their reset values, so the checks below prove that the second
  // selection put them back.
  k().Link().learnedChannel = 4;
  k().Link().unitMode = 2;
  LinesMark mark;
  k().MidiPortSelect(R"({"direction":"out","name":"TX81Z Out 1"})");
  EXPECT_TRUE(mark.Lines("MidiPortIo[out]:").empty());  // neither closed nor opened
  EXPECT_EQ(k().Link().learnedChannel, -1);
  EXPECT_EQ(k().Link().unitMode, 0);
  EXPECT_EQ(k().Link().unitMasterTune, -100);
  EXPECT_EQ(Sent(h(), 208).size(), 2u);
}

TEST_F(PluginMidiPorts, PayloadsThatChangeNoPort) {
  k().MidiPortSelect(R"({"direction":"out","name":"TX81Z Out 1"})");
  // In turn an array, text that does not parse, an unknown direction and a bare JSON string. Each
  // leaves the output open, yet still resets the link and sends the list once.
  for (const char* payload : {"[1,2]", "not json", R"({"direction":"sideways","name":"Keys 1"})", "\"in\""}) {
    SCOPED_TRACE(payload);
    h().ClearRecordings();
    LinesMark mark;
    // Set again for each payload, because the one before has already reset it to -1.
    k().Link().learnedChannel = 3;
    k().MidiPortSelect(payload);
    EXPECT_TRUE(mark.Lines("MidiPort").empty());
    EXPECT_EQ(k().LinkOutPortName(), "TX81Z Out 1");
    EXPECT_EQ(loopback.midi.OpenOut(), 0);
    EXPECT_EQ(Sent(h(), 208).size(), 1u);
    EXPECT_EQ(k().Link().learnedChannel, -1);
  }
}

// While an import runs, a selection changes neither ports nor link: learnedChannel stays 3, where
// even a bad payload would have reset it. The page still gets the list, plus an error reply under
// tag 203.
TEST_F(PluginMidiPorts, RefusedDuringAPerformanceImport) {
  k().Link().importRunning = true;
  k().Link().learnedChannel = 3;
  LinesMark mark;
  k().MidiPortSelect(R"({"direction":"in","name":"Keys 1"})");
  EXPECT_EQ(loopback.midi.OpenIn(), -1);
  EXPECT_EQ(k().LinkInPortName(), "");
  EXPECT_EQ(k().Link().learnedChannel, 3);
  EXPECT_FALSE(Sent(h(), 208).back().contains("openFailed"));
  const auto replies = Sent(h(), 203);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0], json({{"operation", "requestHardwareDump"},
                              {"status", "error"},
                              {"message", "Wait for the Performance import and hardware restoration before changing "
                                          "MIDI ports."}}));
}

// The idle tick carries out the restore request. 'TX81Z In 7' finds 'TX81Z In 1' because only the
// number differs, while 'Gone 1' matches no port and stays closed.
TEST_F(PluginMidiPorts, IdleTickReopensRestoredPorts) {
  LinesMark mark;
  k().RequestLinkPortRestore("TX81Z In 7", "Gone 1");
  k().Link().pcedEchoUntilMs = 5;
  h().Idle();
  EXPECT_EQ(mark.Lines("MidiPortRestore"),
            std::vector<std::string>{"MidiPortRestore: in='TX81Z In 7' -> open=1, out='Gone 1' -> open=0"});
  EXPECT_EQ(k().MidiPorts().HeldInName(), "TX81Z In 1");
  EXPECT_EQ(k().LinkInPortName(), "TX81Z In 7");  // a plug-in keeps the saved name
  EXPECT_EQ(Sent(h(), 208).size(), 1u);
  EXPECT_EQ(k().Link().pcedEchoUntilMs, 0);  // the link heard of the ports
  h().Idle();  // taken once
  EXPECT_EQ(mark.Lines("MidiPortRestore").size(), 1u);

  k().RequestLinkPortRestore("", "TX81Z Out 1");  // an empty name closes
  h().Idle();
  EXPECT_EQ(mark.Count("MidiPortRestore: in='' -> open=0, out='TX81Z Out 1' -> open=1"), 1);
  EXPECT_EQ(loopback.midi.OpenIn(), -1);
}

// A name that found its port by base name (a restored one, or one chosen
// before the device's number changed) stays the link's name, but the editor
// is shown the port that is open.
TEST_F(PluginMidiPorts, TheEditorSeesTheOpenedPortsNames) {
  k().RequestLinkPortRestore("TX81Z In 7", "");
  h().Idle();
  k().MidiPortSelect(R"({"direction":"out","name":"TX81Z Out 3"})");
  EXPECT_EQ(k().LinkInPortName(), "TX81Z In 7");
  EXPECT_EQ(k().LinkOutPortName(), "TX81Z Out 3");
  json state;
  k().BuildPerformanceStateJson(state);
  EXPECT_EQ(state["hardwareInPort"], "TX81Z In 1");
  EXPECT_EQ(state["hardwareOutPort"], "TX81Z Out 1");
  k().MidiPortSelect(R"({"direction":"in","name":""})");
  // Start from a fresh object, so the port name from the first build cannot pass for the new
  // result.
  state = json::object();
  k().BuildPerformanceStateJson(state);
  EXPECT_EQ(state["hardwareInPort"], "");
}

// The standalone app takes over the name of the port it found, where a plug-in keeps the saved
// one. Only the trailing numbers differ, 20:0 saved and 24:0 present, as ALSA client numbers can
// change between sessions.
TEST(PluginMidiPortsStandalone, RestoredPortsAdoptTheirActualNames) {
  test::PrivateFolders();
  testsupport::ScopedLoopbackMidi loopback;
  loopback.midi.SetInPorts({"USB MIDI 1 24:0"});
  loopback.midi.SetOutPorts({"USB MIDI 1 24:0"});
  kit::HeadlessHost host(kit::EAPI::kAPIAPP);
  Kelvorin& k = host.PlugAs<Kelvorin>();
  k.RequestLinkPortRestore("USB MIDI 1 20:0", "USB MIDI 1 20:0");
  host.Idle();
  EXPECT_EQ(k.LinkInPortName(), "USB MIDI 1 24:0");
  EXPECT_EQ(k.LinkOutPortName(), "USB MIDI 1 24:0");
}

TEST_F(PluginMidiPorts, PortSysExReachesTheReceiverAndDestructionClosesThePorts) {
  k().MidiPortSelect(R"({"direction":"in","name":"TX81Z In 1"})");
  k().MidiPortSelect(R"({"direction":"out","name":"TX81Z Out 1"})");
  // A three-byte note-on sits inside the SysEx. Its data bytes 3C and 64 are below 80 hex, just
  // like SysEx data, so only the 90 before them marks them as foreign. Of the 11 bytes, 8 remain.
  ASSERT_TRUE(loopback.midi.Deliver({0xF0, 0x43, 0x00, 0x7E, 0x01, 0x90, 0x3C, 0x64, 0x02, 0x03, 0xF7}));
  h().Idle();
  EXPECT_EQ(k().SysExInCount(), 1);
  EXPECT_EQ(k().LastSysExIn(), (std::vector<uint8_t>{0xF0, 0x43, 0x00, 0x7E, 0x01, 0x02, 0x03, 0xF7}));
  EXPECT_EQ(k().PortAssembly().LastLength(), 8);

  LinesMark mark;
  host.reset();
  EXPECT_EQ(mark.Lines("MidiPortIo"), (std::vector<std::string>{"MidiPortIo[in]: closed 'TX81Z In 1'",
                                                                "MidiPortIo[out]: closed 'TX81Z Out 1'"}));
  EXPECT_EQ(loopback.midi.OpenIn(), -1);
  EXPECT_EQ(loopback.midi.OpenOut(), -1);
}

TEST(PluginMidiStack, ReportedOncePerProcess) {
  test::PrivateFolders();
  PluginHost a;
  PluginHost b;
  int reports = 0;
  for (const auto& line : testsupport::LogLines()) reports += line.rfind("MidiStack: kernel ", 0) == 0;
  EXPECT_EQ(reports, 1);
}

// Tells whether the sequencer device can be opened, not just whether it exists: missing access
// rights also give false. The descriptor is closed at once; its number still serves as the answer.
bool AlsaSequencerHere() {
  const int fd = open("/dev/snd/seq", O_RDWR | O_NONBLOCK);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

TEST(PluginMidiPortsWithoutSound, AlsaAskedForButAbsent) {
  if (AlsaSequencerHere()) GTEST_SKIP() << "this machine has an ALSA sequencer";
  testsupport::ScopedEnv env;
  env.Set("KELVORIN_MIDI_API", "alsa");
  LinesMark mark;
  // Created after the variable is set and the mark is taken, since the failures are logged while
  // the plug-in starts.
  PluginHost p;
  const auto lines = mark.Lines("MidiPortIo: RtMidi");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("MidiPortIo: RtMidiIn creation FAILED: MidiInAlsa::initialize: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("MidiPortIo: RtMidiOut creation FAILED: MidiOutAlsa::initialize: ", 0), 0u) << lines[1];
  Kelvorin& k = p.plug();
  EXPECT_TRUE(k.MidiPorts().InPortNames().empty());
  EXPECT_TRUE(k.MidiPorts().OutPortNames().empty());
  const uint8_t note[] = {0x90, 0x3C, 0x64};
  EXPECT_FALSE(k.MidiPorts().Send(note, 3));
  p.host().Idle();  // works on
}

TEST(PluginMidiPortsWithoutSound, NoAlsaAndNoJackServer) {
  if (AlsaSequencerHere()) GTEST_SKIP() << "this machine has an ALSA sequencer";
  testsupport::ScopedEnv env;
  // With no API named, the missing sequencer device leads the plug-in to JACK. The server name set
  // next belongs to no running server, so the port lists stay empty and opening fails.
  env.Unset("KELVORIN_MIDI_API");
  env.Set("JACK_DEFAULT_SERVER", "kelvorin-test-no-such-server");
  LinesMark mark;
  PluginHost p;
  EXPECT_EQ(mark.Lines("MidiPortIo: link ports use"),
            std::vector<std::string>{
                "MidiPortIo: link ports use JACK MIDI (no ALSA sequencer (/dev/snd/seq: No such file or directory))"});
  EXPECT_TRUE(p.plug().MidiPorts().InPortNames().empty());
  EXPECT_TRUE(p.plug().MidiPorts().OutPortNames().empty());
  EXPECT_FALSE(p.plug().MidiPorts().OpenIn("anything"));
}

}  // namespace
}  // namespace vzor
