// The standalone host's audio: driver, device names, the start with its
// fall-backs and message, the stream's parameters, the bounded stop, a
// stream lost with its server, and damaged rates in settings.ini.

#include <algorithm>
#include <cmath>
#include <thread>

#include "host_fixture.h"

namespace {

using hosttest::Device;
using LinesMark = testsupport::LogMark;

// Each test gives the fixture's fake audio API a device list, brings up a host and calls
// InitAudio, then compares what reached the fake (stream parameters, the list of calls) with what
// the host reports (settings, notice, log). Devices and settings.ini must be in place before the
// host that reads them is made, so tests that loop over files drop the host at the end of a round.
// Blocks come either from a thread of the fake, once threadSizes is filled, or one at a time from
// Pump, which keeps the output checks deterministic.
class StandaloneAudio : public hosttest::HostFixture {};

// Names are resolved to indices into the device list: "Card" is entry 2, "other" is entry 1. In
// the JACK case the stored input "Nowhere" matches no device, yet the stream opens and the name
// stays in the settings.
TEST_F(StandaloneAudio, StartResolvesStoredNamesOrTheDefaults) {
  struct Case {
    const char* what;
    std::vector<vzor::AudioDevice> devices;
    std::string settings;  // settings.ini, empty: none (first start)
    bool opens;
    int outputDevice;
    std::string fileHolds;  // a line the file holds afterwards
    std::string inputAfter;
  };
  const std::vector<Case> cases = {
      {"first start with Default Device",
       {Device("Mic", 2, 0), Device("Speakers", 0, 2), Device("Card", 2, 2, true, true)}, "", true, 2,
       "outdev=Card", "Card"},
      {"JACK looks the input up by the output's name",
       {Device("system", 2, 2, true, true), Device("other", 2, 2)},
       "[audio]\ndriver=1\nindev=Nowhere\noutdev=other\n", true, 1, "outdev=other", "Nowhere"},
      {"output-only system", {Device("Speakers", 0, 2, false, true)}, "", true, 0, "outdev=Speakers",
       "Default Device"},
      {"no device at all", {}, "", false, -1, "outdev=Default Device", "Default Device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the file written by the case before would still be there, and a case with empty
    // settings would not be a first start.
    std::filesystem::remove_all(SettingsPath().parent_path());
    if (!c.settings.empty()) WriteSettings(c.settings);
    audio.devices = c.devices;
    messages.clear();
    Make();
    EXPECT_EQ(host->InitAudio(), c.opens);
    EXPECT_EQ(host->StreamRunning(), c.opens);
    if (c.opens) {
      EXPECT_EQ(audio.lastParams.outputDevice, c.outputDevice);
      // The plug-in has no inputs: the stream opens none.
      EXPECT_EQ(audio.lastParams.inputChannels, 0u);
      EXPECT_EQ(audio.lastParams.outputChannels, 2u);
      EXPECT_EQ(audio.lastParams.streamName, "Kelvorin");
      EXPECT_TRUE(host->NoticeText().empty());
      // Only a start that succeeded makes the current settings the applied ones, which a later
      // failure is measured against.
      EXPECT_EQ(host->AppliedSettings(), host->Settings());
    } else {
      // Told as the notice beside the window, naming what failed.
      EXPECT_EQ(host->NoticeText().rfind("Please check the audio settings\n\nNo audio output device was found (", 0), 0u)
          << host->NoticeText();
    }
    EXPECT_TRUE(messages.empty());
    // The added line end pins the whole value: "outdev=Card" alone would also be found in a longer
    // name that begins with Card.
    EXPECT_NE(SettingsText().find(c.fileHolds + "\n"), std::string::npos) << SettingsText();
    EXPECT_EQ(host->Settings().audioInputDevice, c.inputAfter);
    host.reset();
  }
}

// For "Card: Line Out" the host's name is what follows the first colon, so it begins with a blank.
// Settings must hold that blank too: " Line Out" selects entry 1, while "Line Out" matches nothing
// and the start falls back to entry 0, the default.
TEST_F(StandaloneAudio, ADeviceNameIsComparedAfterItsFirstColonWithTheBlank) {
  audio.devices = {Device("Main", 2, 2, true, true), Device("Card: Line Out", 0, 2)};
  Make();
  EXPECT_EQ(host->GetAudioDeviceName(1), " Line Out");
  host->Settings().audioOutputDevice = " Line Out";
  ASSERT_TRUE(host->InitAudio());
  EXPECT_EQ(audio.lastParams.outputDevice, 1);
  host->Settings().audioOutputDevice = "Line Out";
  ASSERT_TRUE(host->InitAudio());
  EXPECT_EQ(audio.lastParams.outputDevice, 0);
}

// InitAudio reports success here although the device list is empty, which fails a normal start.
// The host is put together by hand because SetNoIO has to be in force when Init runs.
TEST_F(StandaloneAudio, NoIoModeMakesNoDriverAndShowsNothing) {
  audio.devices = {};
  host = IPlugAPPHost::Create();
  host->SetAudioBackendFactory(audio.Factory());
  host->SetMessageSink([this](const std::string& t, const std::string& m) { messages.emplace_back(t, m); });
  host->SetNoIO(true);
  ASSERT_TRUE(host->Init());
  EXPECT_TRUE(host->InitAudio());
  EXPECT_EQ(audio.driversMade, 0);
  EXPECT_EQ(host->AudioDriver(), nullptr);
  EXPECT_FALSE(host->HasMidiObjects());
  EXPECT_TRUE(messages.empty());
}

TEST_F(StandaloneAudio, OpenOrStartFailingLeavesTheLastAppliedSettings) {
  audio.devices = {Device("Card", 2, 2, true, true)};
  Make();
  ASSERT_TRUE(host->InitAudio());
  const vzor::HostSettings applied = host->AppliedSettings();
  // Makes the wanted settings differ from the applied ones. With both equal, the comparison below
  // would also pass if a failed start had stored its settings.
  host->Settings().bufferSize = 256;
  // Walks over pointers to the fake's two failure texts, so one body covers both steps. Both are
  // cleared first, which leaves exactly one step failing in each round.
  for (std::string testsupport::FakeAudio::*fail : {&testsupport::FakeAudio::failOpen, &testsupport::FakeAudio::failStart}) {
    audio.failOpen.clear();
    audio.failStart.clear();
    audio.*fail = "device busy";
    EXPECT_FALSE(host->InitAudio());
    EXPECT_FALSE(host->StreamRunning());
    EXPECT_EQ(host->AppliedSettings(), applied);
    // Each failure is told, naming the device, the step and the reason.
    const std::string& text = host->NoticeText();
    EXPECT_NE(text.find("'Card'"), std::string::npos) << text;
    EXPECT_NE(text.find(fail == &testsupport::FakeAudio::failOpen ? "opened" : "started"), std::string::npos) << text;
    EXPECT_NE(text.find("device busy"), std::string::npos) << text;
  }
  // A stream that opens again takes the notice away.
  audio.failStart.clear();
  ASSERT_TRUE(host->InitAudio());
  EXPECT_TRUE(host->NoticeText().empty());
  EXPECT_TRUE(messages.empty());
}

// A second InitAudio on a running stream has to end the old one before it opens the new one. The
// event list shows abort and close between the two opens, with no second stream alive beside the
// first.
TEST_F(StandaloneAudio, ReopenWhilePlayingFadesOutAbortsClosesThenOpens) {
  audio.devices = {Device("Card", 2, 2, true, true)};
  audio.threadSizes = {64};
  Make();
  ASSERT_TRUE(host->InitAudio());
  while (audio.callbacks.load() < 20) std::this_thread::yield();
  // Taken after the first start, so that only lines logged by the reopening count.
  LinesMark mark;
  host->Settings().bufferSize = 128;
  ASSERT_TRUE(host->InitAudio());
  EXPECT_EQ(audio.Events(), (std::vector<std::string>{"open", "start", "abort", "close", "open", "start"}));
  EXPECT_EQ(audio.lastParams.bufferFrames, 128u);
  // The callback answered the stop sequence (its fade-out ran).
  EXPECT_TRUE(mark.Lines("CloseAudio: the audio callback did not answer").empty());
  // The new stream plays (and starts with the kit's fade-in).
  const long before = audio.callbacks.load();
  while (audio.callbacks.load() < before + 5) std::this_thread::yield();
  EXPECT_EQ(host->GetProcessor().CallbackCount(), 1);
}

// The stop normally waits for the callback to answer. With the callback stuck that answer can't
// come, so the wait has to end by itself: after 200 ms the host logs it and aborts the stream, and
// CloseAudio still returns with the stream closed.
TEST_F(StandaloneAudio, StopIsBoundedWhenTheCallbackHangs) {
  audio.devices = {Device("Card", 2, 2, true, true)};
  audio.threadSizes = {64};
  Make();
  ASSERT_TRUE(host->InitAudio());
  while (audio.callbacks.load() < 5) std::this_thread::yield();
  audio.stall = true;
  // A callback already under way would still answer the stop.
  while (!audio.stalled.load()) std::this_thread::yield();
  LinesMark mark;
  host->CloseAudio();
  EXPECT_EQ(mark.Count("CloseAudio: the audio callback did not answer within 200 ms; stream aborted"), 1);
  EXPECT_FALSE(host->StreamRunning());
  // One local copy, so that both iterators below belong to the same vector.
  const auto events = audio.Events();
  EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()), (std::vector<std::string>{"abort", "close"}));
}

// The API may answer an open with another buffer size than the one asked for. The host then
// reports the 96 frames it was given, while the plug-in's own block size reads 64.
TEST_F(StandaloneAudio, ApiChangedBufferSizeIsUsed) {
  audio.devices = {Device("Card", 2, 2, true, true)};
  audio.forceFrames = 96;
  Make();
  ASSERT_TRUE(host->InitAudio());
  EXPECT_EQ(host->BufferFrames(), 96u);
  EXPECT_EQ(host->GetPlug().GetBlockSize(), 64);
}

// Text that is no number, zero and negative rates end at 44100. Numbers outside the range go to
// its nearer end: 1000 becomes 8000 and 4294967295 becomes 768000. A buffer of 0 becomes 512
// frames. The device and the plug-in must be given the same rate.
TEST_F(StandaloneAudio, DamagedRatesInTheSettingsFileReachNeitherTheDeviceNorThePlugIn) {
  const struct {
    const char* sr;
    unsigned rate;
  } cases[] = {{"0", 44100}, {"-1", 44100}, {"abc", 44100}, {"4294967295", 768000}, {"1000", 8000}};
  audio.devices = {Device("Card", 2, 2, true, true)};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sr);
    WriteSettings(std::string("[audio]\nsr=") + c.sr + "\nbuffer=0\n");
    Make();
    ASSERT_TRUE(host->InitAudio());
    EXPECT_EQ(audio.lastParams.sampleRate, c.rate);
    EXPECT_EQ(audio.lastParams.bufferFrames, 512u);
    EXPECT_EQ(host->GetPlug().GetSampleRate(), static_cast<double>(c.rate));
    // Stops the test if the block didn't run, since the loop below would pass over an empty
    // output.
    ASSERT_TRUE(audio.Pump(64));
    for (double v : audio.Output()) ASSERT_TRUE(std::isfinite(v));
    audio.ClearOutput();
    host.reset();
  }
}

TEST_F(StandaloneAudio, AStreamLostWithItsServerIsNoticedAndReopenedLater) {
  audio.devices = {Device("system", 2, 2, true, true)};
  Make();
  ASSERT_TRUE(host->InitAudio());
  audio.Pump(64);
  LinesMark mark;
  audio.Vanish();
  // Ticks for well over half a second: the callback stands still and the
  // API no longer reports the stream running.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
  // About forty ticks at 20 ms each. The log line is still expected once, so the loss must be
  // reported on one tick and not repeated on those after it.
  while (std::chrono::steady_clock::now() < until) {
    host->OnHostIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(mark.Count("Audio: the stream stopped (device or server gone)"), 1);
  EXPECT_FALSE(host->StreamRunning());
  // The driver goes along with the lost stream, which is why the next InitAudio has to make
  // another one.
  EXPECT_EQ(host->AudioDriver(), nullptr);
  // No close raced the API's own.
  const auto events = audio.Events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "close"), 0);
  // The next start makes the driver again.
  const int made = audio.driversMade;
  ASSERT_TRUE(host->InitAudio());
  EXPECT_EQ(audio.driversMade, made + 1);
  EXPECT_TRUE(host->StreamRunning());
}

// The error callback is static and may run on a thread of the audio library, so it only leaves its
// text behind. OnHostIdle writes the log line on the host's own tick and uses the text up, so a
// second tick adds nothing.
TEST_F(StandaloneAudio, ErrorCallbackTextIsLoggedAtTheNextTick) {
  audio.devices = {Device("Card", 2, 2, true, true)};
  Make();
  LinesMark mark;
  std::thread foreign([] { IPlugAPPHost::AudioErrorCallback("JACK server gone"); });
  foreign.join();
  EXPECT_TRUE(mark.Lines("Audio: errorCallback").empty());
  host->OnHostIdle();
  EXPECT_EQ(mark.Count("Audio: errorCallback: JACK server gone"), 1);
  host->OnHostIdle();
  EXPECT_EQ(mark.Count("Audio: errorCallback: JACK server gone"), 1);
}

}  // namespace
