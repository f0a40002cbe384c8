// The program itself on a JACK server of the test's own, under a virtual X
// server: MIDI in from a test port plays the plug-in, its sound reaches the
// test's recorder at the note's pitch, the note comes back once through MIDI
// thru, the first start stores the JACK device's name, and the program
// survives the server's death and ends cleanly.

#include <execinfo.h>
#include <jack/jack.h>
#include <unistd.h>
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cmath>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "midi/jack_client_gate.h"
#include "support/audio_analysis.h"
#include "support/child_process.h"
#include "support/isolated_home.h"
#include "support/jack_dummy_server.h"
#include "support/temp_env.h"
#include "support/virtual_display.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// A crash of the test process itself (in libjack or RtMidi, beside a server
// under load) prints where it happened before the process ends.
const bool kCrashTrace = [] {
  std::signal(SIGSEGV, [](int sig) {
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), 2);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
  });
  return true;
}();

#ifdef KELVORIN_ASAN
constexpr int kSlow = 3;
#else
constexpr int kSlow = 1;
#endif
// Every wait ends at its event; the limit only ends a stuck test. At a load
// of 60 on 8 cores the path from a test port through the program to the
// sink took longer than 20 s to come up.
constexpr int kLimitMs = 120000 * kSlow;

// A JACK client of the test with two audio inputs, recording the first into
// a buffer made before it is activated.
class Recorder {
 public:
  explicit Recorder(const std::string& server) : samples_(48000 * 20) {
    vzor::JackClientLock lock;
    jack_status_t status;
    client_ = jack_client_open("kelvorin-test-rec", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                               &status, server.c_str());
    if (!client_) return;
    in_[0] = jack_port_register(client_, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    in_[1] = jack_port_register(client_, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client_, &Process, this);
    jack_set_xrun_callback(client_, &XRun, this);
    jack_activate(client_);
  }
  ~Recorder() {
    vzor::JackClientLock lock;
    if (client_) jack_client_close(client_);
  }
  bool Connect() {
    return client_ && jack_connect(client_, "Kelvorin:outport 0", "kelvorin-test-rec:in_1") == 0 &&
           jack_connect(client_, "Kelvorin:outport 1", "kelvorin-test-rec:in_2") == 0;
  }
  void Start() { recording_.store(true); }
  std::vector<double> Peek() {
    const size_t n = written_.load();
    return std::vector<double>(samples_.begin(), samples_.begin() + static_cast<long>(n));
  }
  std::string Ports() {
    std::string text;
    if (const char** ports = client_ ? jack_get_ports(client_, nullptr, nullptr, 0) : nullptr) {
      for (const char** p = ports; *p; ++p) text += std::string(*p) + "\n";
      jack_free(ports);
    }
    return text;
  }
  // Cycles the server reported some client missed, since the recorder started.
  int XRuns() const { return xruns_.load(); }
  // Whether a connection runs from one port to another.
  bool Connected(const char* from, const char* to) {
    jack_port_t* port = jack_port_by_name(client_, from);
    return port && jack_port_connected_to(port, to);
  }
  // The ports connected to a port.
  std::string Connections(const char* name) {
    std::string text;
    jack_port_t* port = client_ ? jack_port_by_name(client_, name) : nullptr;
    if (const char** list = port ? jack_port_get_all_connections(client_, port) : nullptr) {
      for (const char** p = list; *p; ++p) text += std::string(*p) + "\n";
      jack_free(list);
    }
    return text;
  }
  // The level of the last `frames` recorded.
  double RecentRms(size_t frames) {
    const size_t n = written_.load();
    if (n < frames) return -1.0;
    return vzor::test::Rms(std::span<const double>(samples_.data() + n - frames, frames));
  }

 private:
  static int Process(jack_nframes_t n, void* self) {
    auto* r = static_cast<Recorder*>(self);
    if (!r->recording_.load()) return 0;
    const auto* in = static_cast<const float*>(jack_port_get_buffer(r->in_[0], n));
    size_t at = r->written_.load();
    for (jack_nframes_t i = 0; i < n && at < r->samples_.size(); ++i) r->samples_[at++] = in[i];
    r->written_.store(at);
    return 0;
  }
  static int XRun(void* self) {
    static_cast<Recorder*>(self)->xruns_.fetch_add(1);
    return 0;
  }
  jack_client_t* client_ = nullptr;
  jack_port_t* in_[2] = {};
  std::vector<double> samples_;
  std::atomic<size_t> written_{0};
  std::atomic<bool> recording_{false};
  std::atomic<int> xruns_{0};
};

// Objects of a server that died are kept, reachable, and never destroyed:
// closing their clients would read the server's released memory.
template <typename T>
void Keep(std::unique_ptr<T> object) {
  static auto* kept = new std::vector<std::unique_ptr<T>>;
  kept->push_back(std::move(object));
}

struct Send {
  RtMidiOut* port;
  Bytes message;
};

class ProgramOnJack : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!testsupport::VirtualDisplay::Available()) GTEST_SKIP() << "no Xvfb";
    display_ = std::make_unique<testsupport::VirtualDisplay>();
    ASSERT_TRUE(display_->Running()) << display_->Error();
  }

  std::unique_ptr<testsupport::ChildProcess> Start(const std::string& settings, const std::string& server) {
    fs::create_directories(home_.Config() / "Kelvorin");
    testsupport::WriteAll(home_.Config() / "Kelvorin" / "settings.ini", settings);
    std::vector<std::string> extra{"KELVORIN_MIDI_API=jack"};
    if (!server.empty()) extra.push_back("JACK_DEFAULT_SERVER=" + server);
    return std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{KELVORIN_PROGRAM},
                                                       home_.Environment(display_->Name(), extra), home_.Work(),
                                                       home_.Tmp() / "program.out");
  }
  std::string Log() const { return testsupport::ReadAll(home_.Log()); }
  size_t LogCount(const std::string& text) const {
    const std::string log = Log();
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }
  // Until the text is in the log `times` times.
  bool WaitForLog(const std::string& text, int timeoutMs = kLimitMs, size_t times = 1) const {
    for (int waited = 0; waited < timeoutMs; waited += 50) {
      if (LogCount(text) >= times) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // The X tool's output for one command.
  std::string X(const std::vector<std::string>& args) {
    std::vector<std::string> argv{KELVORIN_X_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    fs::remove(home_.Tmp() / "x.out");
    testsupport::ChildProcess tool(argv, home_.Environment(display_->Name()), home_.Work(), home_.Tmp() / "x.out");
    tool.Wait(10000);
    return tool.Output();
  }
  // Until that many windows of the title are open.
  bool WaitForWindows(const std::string& title, int count) {
    const std::string wanted = std::to_string(count) + "\n";
    for (int waited = 0; waited < kLimitMs; waited += 100) {
      if (X({"count", title}) == wanted) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  static Bytes Await(RtMidiIn& in, int ms = kLimitMs) {
    Bytes m;
    for (int waited = 0; waited < ms; waited += 2) {
      in.getMessage(&m);
      if (!m.empty()) return m;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return {};
  }

  // Sends the messages and gathers what comes back through the thru, up to `rounds` rounds of
  // `roundMs`. JACK drops the MIDI of a cycle some client missed, and a dummy server without
  // real-time scheduling misses cycles on a loaded machine: a message still missing after a round
  // is sent again, but only when the server reported such a cycle during it (else its loss is the
  // program's), or in every round while the path is still coming up (`always`).
  static std::vector<Bytes> Exchange(const std::vector<Send>& sends, RtMidiIn& sink, const Recorder& recorder,
                                     int roundMs = 10000 * kSlow, int rounds = 5, bool always = false) {
    std::vector<Bytes> back;
    std::vector<bool> seen(sends.size(), false);
    const auto all = [&] { return std::find(seen.begin(), seen.end(), false) == seen.end(); };
    for (int round = 0; round < rounds && !all(); ++round) {
      const int xruns = recorder.XRuns();
      for (size_t i = 0; i < sends.size(); ++i)
        if (!seen[i]) sends[i].port->sendMessage(&sends[i].message);
      for (int waited = 0; waited < roundMs && !all(); waited += 10) {
        for (Bytes m = Await(sink, 10); !m.empty(); m = Await(sink, 10)) {
          back.push_back(m);
          for (size_t i = 0; i < sends.size(); ++i) seen[i] = seen[i] || sends[i].message == m;
        }
      }
      if (!always && recorder.XRuns() == xruns) break;
    }
    // Anything sent on twice, or still on its way, comes now.
    for (Bytes m = Await(sink, 500); !m.empty(); m = Await(sink, 500)) back.push_back(m);
    return back;
  }

  testsupport::IsolatedHome home_;
  std::unique_ptr<testsupport::VirtualDisplay> display_;
};

const char* const kSettings =
    "[audio]\ndriver=1\nindev=Default Device\noutdev=Default Device\nbuffer=256\nsr=48000\n"
    "[midi]\nindev=testkeys:keys\ttestkeys2:keys\noutdev=testsink:thru\n";

TEST_P(ProgramOnJack, PlaysMidiInputAtItsPitchAndSendsItOnOnce) {
#ifdef KELVORIN_ASAN
  GTEST_SKIP() << "a real-time scenario: it runs in the optimised build";
#endif
  testsupport::JackDummyServer server(GetParam());
  ASSERT_TRUE(server.Running()) << server.Error();
  RtMidiOut keys(RtMidi::UNIX_JACK, "testkeys");
  keys.openVirtualPort("keys");
  auto keys2 = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "testkeys2");
  keys2->openVirtualPort("keys");
  RtMidiIn sink(RtMidi::UNIX_JACK, "testsink", 100);
  sink.ignoreTypes(false, true, true);
  sink.openVirtualPort("thru");

  auto program = Start(kSettings, server.Name());
  ASSERT_TRUE(WaitForLog("Audio: stream open on")) << Log();
  ASSERT_TRUE(WaitForLog("SelectMIDIInputs: 2/2 ports open")) << Log();
  Recorder recorder(server.Name());
  ASSERT_TRUE(recorder.Connect()) << recorder.Ports();
  // The first start stored the JACK device's name.
  EXPECT_NE(testsupport::ReadAll(home_.Config() / "Kelvorin" / "settings.ini").find("outdev=system\n"),
            std::string::npos);
  // Nothing of ours runs back into our inputs.
  EXPECT_EQ(Log().find("' = 'Kelvorin MIDI output"), std::string::npos);

  // JACK runs a new connection only from a cycle in which every client finished; a dummy server
  // without real-time scheduling, beside the page's first render, may go on missing cycles, and
  // a message sent before then is gone. Note-offs of silent notes go out from both keyboards
  // until both come back through the thru, so every connection of the path is running.
  const Bytes probe{0x80, 60, 0}, probe2{0x80, 61, 0};
  const std::vector<Bytes> probes = Exchange({{&keys, probe}, {keys2.get(), probe2}}, sink, recorder, 250, kLimitMs / 250, true);
  ASSERT_TRUE(std::count(probes.begin(), probes.end(), probe) && std::count(probes.begin(), probes.end(), probe2))
      << Log() << "\njackd:\n" << server.ServerOutput();
  const Bytes noteOn{0x90, 69, 100};
  ASSERT_EQ(Exchange({{&keys, noteOn}}, sink, recorder), std::vector<Bytes>{noteOn})
      << recorder.XRuns() << " cycles missed\n" << Log() << "\njackd:\n" << server.ServerOutput();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // A loaded machine slows the dummy server's clock and may cost a cycle
  // now and then: the pitch is the median of many short windows, read until
  // enough of them are in.
  constexpr size_t kWindow = 1024, kWindows = 48;
  recorder.Start();
  std::vector<double> sound;
  for (int waited = 0; waited < kLimitMs && sound.size() < kWindow * kWindows; waited += 100) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sound = recorder.Peek();
  }
  ASSERT_GE(sound.size(), kWindow * kWindows);
  std::vector<double> cents;
  for (size_t w = 0; w < kWindows; ++w) {
    const std::span<const double> window(sound.data() + w * kWindow, kWindow);
    if (const auto hz = vzor::test::ZeroCrossingFrequency(window, 48000.0)) cents.push_back(1200.0 * std::log2(*hz / 440.0));
  }
  ASSERT_GE(cents.size(), kWindows / 2 + 1);
  std::sort(cents.begin(), cents.end());
  EXPECT_NEAR(cents[cents.size() / 2], 0.0, 1.0);
  // The strongest line of the spectrum is the note's.
  const auto peak = vzor::test::StrongestPeak(vzor::test::AmplitudeSpectrum(sound, 48000.0), 100.0, 4000.0);
  EXPECT_NEAR(peak.hz, 440.0, 10.0);

  // The second input plays too, and each event comes back exactly once.
  const Bytes noteOff{0x80, 69, 0}, other{0x90, 72, 90};
  std::vector<Bytes> back = Exchange({{&keys, noteOff}, {keys2.get(), other}}, sink, recorder);
  // Two ports keep no order between them.
  std::sort(back.begin(), back.end());
  EXPECT_EQ(back, (std::vector<Bytes>{noteOff, other}));
  EXPECT_EQ(recorder.Connections("Kelvorin MIDI output:Kelvorin output"), "testsink:thru\n");

  // A test port that goes away while open lets go of the note it held (its
  // note-off goes on through the thru) and changes nothing else. RtMidi's
  // JACK output frees its buffer right after clearing its port, while a
  // cycle begun before may still read it: the port is closed first, and the
  // object destroyed only once the program saw it go, many cycles later.
  keys2->closePort();
  ASSERT_TRUE(WaitForLog("MIDI in: 'testkeys2:keys' went away; 1 note(s)")) << Log();
  keys2.reset();
  const Bytes again{0x90, 74, 80}, released{0x80, 72, 0};
  back = Exchange({{&keys, again}}, sink, recorder);
  std::sort(back.begin(), back.end());
  EXPECT_EQ(back, (std::vector<Bytes>{released, again}));
  keys.closePort();
  ASSERT_TRUE(WaitForLog("MIDI in: 'testkeys:keys' went away")) << Log();

  program->Stop();
  EXPECT_EQ(program->ExitCode(), 0) << program->Output();
  // RtMidi's JACK ports are unregistered while their client still runs its
  // cycles, and a cycle begun before may still use the port (a crash inside
  // libjack): the server stops first, so that the test's clients close on a
  // server that runs no more cycles (killed if it does not stop when told).
  server.Terminate();
}

// A period of 64 frames (1.3 ms) on a dummy server without real-time
// scheduling gets clients thrown out on a loaded machine; 128 and 256 hold.
INSTANTIATE_TEST_SUITE_P(Periods, ProgramOnJack, ::testing::Values(128, 256));

class ProgramLosesJack : public ProgramOnJack {};

TEST_F(ProgramLosesJack, ServerDeathWhilePlayingLeavesTheProgramRunningAndItEndsCleanly) {
  testsupport::JackDummyServer server;
  ASSERT_TRUE(server.Running()) << server.Error();
  RtMidiOut keys(RtMidi::UNIX_JACK, "testkeys");
  keys.openVirtualPort("keys");
  auto program = Start(kSettings, server.Name());
  ASSERT_TRUE(WaitForLog("Audio: stream open on")) << Log();
  ASSERT_TRUE(WaitForLog("SelectMIDIInputs: 1/2 ports open")) << Log();
  const Bytes noteOn{0x90, 60, 100};
  keys.sendMessage(&noteOn);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  server.Kill();
  EXPECT_TRUE(WaitForLog("Audio: the stream stopped (device or server gone)")) << Log();
  // Still answering: a close request ends it in order.
  EXPECT_FALSE(program->Wait(500)) << testsupport::ReadAll(home_.Tmp() / "kelvorin-crash.dmp");
  program->Stop();
  EXPECT_EQ(program->ExitCode(), 0) << program->Output();
  EXPECT_EQ(program->Output().find("ERROR: AddressSanitizer"), std::string::npos) << program->Output();
}

// A server told to stop (as a session ends it) at any moment after the
// window appears: the program notices, keeps running and ends cleanly.
class ProgramOutlivesJack : public ProgramOnJack {};

TEST_P(ProgramOutlivesJack, ServerStoppedAfterTheWindowAppears) {
  testsupport::JackDummyServer server;
  ASSERT_TRUE(server.Running()) << server.Error();
  auto keys = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "testkeys");
  keys->openVirtualPort("keys");
  auto program = Start(kSettings, server.Name());
  ASSERT_TRUE(WaitForLog("Standalone: main window shown")) << Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(GetParam()));
  server.Terminate();
  Keep(std::move(keys));
  EXPECT_TRUE(WaitForLog("Audio: the stream stopped (device or server gone)")) << Log();
  EXPECT_TRUE(WaitForLog("Audio: the lost stream is closed")) << Log();
  EXPECT_FALSE(program->Wait(1000)) << program->Output() << testsupport::ReadAll(home_.Tmp() / "kelvorin-crash.dmp");
  program->Stop();
  EXPECT_EQ(program->ExitCode(), 0) << program->Output() << testsupport::ReadAll(home_.Tmp() / "kelvorin-crash.dmp");
  EXPECT_FALSE(fs::exists(home_.Tmp() / "kelvorin-crash.dmp"));
}

// Milliseconds between the window appearing and the server's stop.
INSTANTIATE_TEST_SUITE_P(Delays, ProgramOutlivesJack, ::testing::Values(0, 500, 1500, 3000));

// The README's settings (driver=1 with the default 44100 Hz) on a 48 kHz
// server: the stream takes the server's rate and period, Preferences shows
// them fixed, the file keeps the user's choice, and neither list offers our
// own ports, which carry our names.
TEST_F(ProgramLosesJack, TakesTheServersRateAndPeriodAndLeavesItsOwnPortsOut) {
  testsupport::JackDummyServer server(128);
  ASSERT_TRUE(server.Running()) << server.Error();
  RtMidiOut keys(RtMidi::UNIX_JACK, "testkeys");
  keys.openVirtualPort("keys");
  RtMidiIn sink(RtMidi::UNIX_JACK, "testsink", 100);
  sink.openVirtualPort("thru");
  auto program = Start("[audio]\ndriver=1\nsr=44100\nbuffer=512\n[midi]\nindev=testkeys:keys\noutdev=testsink:thru\n",
                       server.Name());
  ASSERT_TRUE(WaitForLog("Audio: stream open on 'system' (JACK), 48000 Hz, 128 frames")) << Log();
  ASSERT_TRUE(WaitForLog("SelectMIDIInputs: 1/1 ports open")) << Log();
  ASSERT_TRUE(WaitForLog("SelectMIDIDevice[out]: opened 'testsink:thru'")) << Log();
  ASSERT_TRUE(WaitForLog("Standalone: main window shown")) << Log();
  const size_t probed = LogCount("ProbeMidiIO: in[");
  X({"keys", "Kelvorin", "ctrl+comma"});
  ASSERT_TRUE(WaitForLog("Standalone: Preferences shows driver 'JACK', output device 'system', buffer '128' (fixed), "
                         "rate '48000' (fixed)")) << Log();
  ASSERT_TRUE(WaitForWindows("Preferences", 1));
  // The dialog listed the ports afresh, with ours open, and left them out.
  EXPECT_GT(LogCount("ProbeMidiIO: in["), probed);
  const std::string log = Log();
  EXPECT_EQ(log.find("' = 'Kelvorin MIDI"), std::string::npos) << log;
  EXPECT_NE(log.find("ProbeMidiIO: out[0] = 'testsink:thru'"), std::string::npos) << log;
  X({"keys", "Preferences", "alt+o"});
  ASSERT_TRUE(WaitForLog("Standalone: Preferences closed (OK)")) << Log();
  const std::string ini = testsupport::ReadAll(home_.Config() / "Kelvorin" / "settings.ini");
  EXPECT_NE(ini.find("buffer=512\nsr=44100\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("outdev=testsink:thru\n"), std::string::npos) << ini;

  Recorder recorder(server.Name());
  const std::string ports = recorder.Ports();
  EXPECT_EQ(ports.find("RtMidi"), std::string::npos) << ports;
  EXPECT_NE(ports.find("Kelvorin MIDI output:Kelvorin output\n"), std::string::npos) << ports;
  EXPECT_NE(ports.find("Kelvorin:outport 0\n"), std::string::npos) << ports;
  EXPECT_EQ(recorder.Connections("testkeys:keys").find("Kelvorin MIDI input"), 0u) << ports;
  program->Stop();
  EXPECT_EQ(program->ExitCode(), 0) << program->Output();
}

// A JACK server that dies and starts again: the stream and the chosen MIDI
// ports come back by themselves, and the stored choices stay.
TEST_F(ProgramLosesJack, AServerThatComesBackGetsTheStreamAndTheChosenPortsAgain) {
  testsupport::JackDummyServer server;
  ASSERT_TRUE(server.Running()) << server.Error();
  auto keys = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "testkeys");
  keys->openVirtualPort("keys");
  auto sink = std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, "testsink", 100);
  sink->openVirtualPort("thru");
  auto program = Start(kSettings, server.Name());
  ASSERT_TRUE(WaitForLog("Audio: stream open on")) << Log();
  ASSERT_TRUE(WaitForLog("SelectMIDIInputs: 1/2 ports open")) << Log();
  ASSERT_TRUE(WaitForLog("SelectMIDIDevice[out]: opened 'testsink:thru'")) << Log();
  server.Kill();
  Keep(std::move(keys));
  Keep(std::move(sink));
  ASSERT_TRUE(WaitForLog("Audio: the lost stream is closed")) << Log();
  ASSERT_TRUE(server.Restart()) << server.Error();
  RtMidiOut keys2(RtMidi::UNIX_JACK, "testkeys");
  keys2.openVirtualPort("keys");
  RtMidiIn sink2(RtMidi::UNIX_JACK, "testsink", 100);
  sink2.ignoreTypes(false, true, true);
  sink2.openVirtualPort("thru");
  EXPECT_TRUE(WaitForLog("Audio: stream open on", kLimitMs, 2)) << Log();
  EXPECT_TRUE(WaitForLog("SelectMIDIInputs: opened 'testkeys:keys'", kLimitMs, 2)) << Log();
  EXPECT_TRUE(WaitForLog("SelectMIDIDevice[out]: opened 'testsink:thru'", kLimitMs, 2)) << Log();
  // Notes pass again, in and out.
  Recorder recorder(server.Name());
  const Bytes probe{0x80, 60, 0};
  const std::vector<Bytes> back = Exchange({{&keys2, probe}}, sink2, recorder, 250, kLimitMs / 250, true);
  EXPECT_TRUE(std::count(back.begin(), back.end(), probe)) << Log();
  const std::string ini = testsupport::ReadAll(home_.Config() / "Kelvorin" / "settings.ini");
  EXPECT_NE(ini.find("indev=testkeys:keys\ttestkeys2:keys\noutdev=testsink:thru\n"), std::string::npos) << ini;
  program->Stop();
  // Its log tells how far its end came (once, under load, it did not end within the stop's limit).
  EXPECT_EQ(program->ExitCode(), 0) << program->Output() << Log();
}

// A sequencer killed in the middle of a held note with the pedal down: the
// note and the pedal are let go and the sound ends.
TEST_F(ProgramLosesJack, AnInputThatGoesAwayLetsGoOfItsNotesAndPedal) {
#ifdef KELVORIN_ASAN
  GTEST_SKIP() << "a real-time scenario: it runs in the optimised build";
#endif
  testsupport::JackDummyServer server;
  ASSERT_TRUE(server.Running()) << server.Error();
  auto keys = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "testkeys");
  keys->openVirtualPort("keys");
  RtMidiIn sink(RtMidi::UNIX_JACK, "testsink", 100);
  sink.ignoreTypes(false, true, true);
  sink.openVirtualPort("thru");
  auto program = Start(kSettings, server.Name());
  ASSERT_TRUE(WaitForLog("Audio: stream open on")) << Log();
  ASSERT_TRUE(WaitForLog("SelectMIDIInputs: 1/2 ports open")) << Log();
  Recorder recorder(server.Name());
  ASSERT_TRUE(recorder.Connect()) << recorder.Ports();
  const Bytes probe{0x80, 60, 0};
  const std::vector<Bytes> probes = Exchange({{keys.get(), probe}}, sink, recorder, 250, kLimitMs / 250, true);
  ASSERT_TRUE(std::count(probes.begin(), probes.end(), probe)) << Log();
  const Bytes pedal{0xB0, 64, 127}, noteOn{0x90, 69, 100};
  ASSERT_EQ(Exchange({{keys.get(), pedal}}, sink, recorder), std::vector<Bytes>{pedal}) << Log();
  ASSERT_EQ(Exchange({{keys.get(), noteOn}}, sink, recorder), std::vector<Bytes>{noteOn}) << Log();
  recorder.Start();
  bool sounding = false;
  for (int waited = 0; waited < kLimitMs && !sounding; waited += 20) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sounding = recorder.RecentRms(4800) > 0.01;
  }
  ASSERT_TRUE(sounding);
  keys.reset();
  EXPECT_TRUE(WaitForLog("MIDI in: 'testkeys:keys' went away; 2 note(s) and pedal(s) let go")) << Log();
  bool silent = false;
  for (int waited = 0; waited < kLimitMs && !silent; waited += 50) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    silent = recorder.RecentRms(4800) >= 0.0 && recorder.RecentRms(4800) < 1e-4;
  }
  EXPECT_TRUE(silent) << recorder.RecentRms(4800);
  program->Stop();
  EXPECT_EQ(program->ExitCode(), 0) << program->Output();
}

TEST_F(ProgramLosesJack, CtrlCommaOpensPreferencesAndOkWritesTheSettings) {
  testsupport::JackDummyServer server;
  ASSERT_TRUE(server.Running()) << server.Error();
  auto program = Start(kSettings, server.Name());
  ASSERT_TRUE(WaitForLog("Standalone: main window shown")) << Log();
  auto x = [&](const std::vector<std::string>& args) {
    std::vector<std::string> argv{KELVORIN_X_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    fs::remove(home_.Tmp() / "x.out");
    testsupport::ChildProcess tool(argv, home_.Environment(display_->Name()), home_.Work(), home_.Tmp() / "x.out");
    tool.Wait(10000);
    return tool.Output();
  };
  const fs::path ini = home_.Config() / "Kelvorin" / "settings.ini";
  fs::remove(ini);
  x({"keys", "Kelvorin", "ctrl+comma"});
  ASSERT_TRUE(WaitForLog("Standalone: Preferences shows driver 'JACK', output device 'system'")) << Log();
  std::string count;
  for (int waited = 0; waited < kLimitMs && count != "1\n"; waited += 100) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    count = x({"count", "Preferences"});
  }
  ASSERT_EQ(count, "1\n");
  x({"keys", "Preferences", "alt+o"});
  ASSERT_TRUE(WaitForLog("Standalone: Preferences closed (OK)")) << Log();
  EXPECT_NE(testsupport::ReadAll(ini).find("driver=1\n"), std::string::npos);
  program->Stop();
  EXPECT_EQ(program->ExitCode(), 0) << program->Output();
}

// Without a JACK server the window opens at once with the notice beside it,
// telling of audio and MIDI and waiting for nothing: a SIGTERM while it shows
// ends the program in order, and a server that starts takes it away.
TEST_F(ProgramLosesJack, WithoutAServerTheWindowOpensWithTheNoticeWhichGoesWhenOneStarts) {
  testsupport::JackDummyServer server;
  ASSERT_TRUE(server.Running()) << server.Error();
  ASSERT_TRUE(server.Terminate()) << server.ServerOutput();
  for (const bool serverStarts : {false, true}) {
    SCOPED_TRACE(serverStarts ? "a server starts" : "SIGTERM while the notice shows");
    fs::remove(home_.Log());
    auto program = Start(kSettings, server.Name());
    ASSERT_TRUE(WaitForLog("Standalone: main window shown")) << Log();
    ASSERT_TRUE(WaitForWindows("Error", 1)) << Log();
    EXPECT_EQ(X({"count", "Kelvorin"}), "1\n");
    const std::string log = Log();
    EXPECT_NE(log.find("Standalone: notice 'Error': Please check the audio settings\n\nJACK: no JACK server is running"),
              std::string::npos) << log;
    EXPECT_NE(log.find("\n\nNo MIDI will come in or go out (JACK MIDI): "), std::string::npos) << log;
    if (serverStarts) {
      ASSERT_TRUE(server.Restart()) << server.Error();
      EXPECT_TRUE(WaitForLog("Audio: stream open on")) << Log();
      EXPECT_TRUE(WaitForLog("Standalone: notice cleared")) << Log();
      EXPECT_TRUE(WaitForWindows("Error", 0));
      EXPECT_EQ(X({"count", "Kelvorin"}), "1\n");
    }
    ASSERT_EQ(kill(program->Pid(), SIGTERM), 0);
    ASSERT_TRUE(program->Wait(kLimitMs)) << Log();
    EXPECT_EQ(program->ExitCode(), 0) << program->Output();
    EXPECT_EQ(LogCount("Please check the audio settings"), 1u);
  }
}

}  // namespace
