/*
 * Follows plug-in instances from construction to destruction in a headless host. The tests build
 * them through MakePlug or the PluginHost fixture, then look at what they leave behind: log lines,
 * parameter displays, latency reports and scripts sent to the page. Construction takes one
 * process-wide mutex, and the constructor and reset write to one shared log, so instances in a
 * process affect each other. Teardown has an order of its own, observed through a timer that
 * records the state of the object at the moment it is stopped.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sstream>

#include "common/log.h"
#include "kit/make_plug.h"
#include "plugin/construction_lock.h"
#include "plugin_fixture.h"

namespace vzor {
namespace {

using test::PluginHost;

// Everything up to and including the first "] " is cut, so lines compare without their prefix; a
// line without that mark is kept whole.
std::vector<std::string> LogLines() {
  std::vector<std::string> lines;
  std::istringstream in(testsupport::ReadAll(Logger::Instance().Path()));
  for (std::string line; std::getline(in, line);) {
    const auto text = line.find("] ");
    lines.push_back(text == std::string::npos ? line : line.substr(text + 2));
  }
  return lines;
}

TEST(PluginLifetime, ConstructionWaitsForTheProcessWideLock) {
  test::PrivateFolders();
  std::future<kit::Plugin*> made;
  {
    // The lock is held while a second thread calls MakePlug, so the future must still be pending
    // after 200 ms. The lock goes at the end of the block; calling get() inside it would wait
    // forever.
    std::lock_guard<std::mutex> held(ConstructionLock());
    made = std::async(std::launch::async, [] { return MakePlug(kit::InstanceInfo{kit::EAPI::kAPIVST3}); });
    EXPECT_EQ(made.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  }
  std::unique_ptr<kit::Plugin> plugin(made.get());
  EXPECT_NE(dynamic_cast<Kelvorin*>(plugin.get()), nullptr);
}

TEST(PluginLifetime, ConstructorAndResetLogInOrder) {
  PluginHost a;
  PluginHost b(44100.0, 128);
  const auto lines = LogLines();
  // The ratio is the native rate over the host rate: 55930.391 / 48000 = 1.1652 and 55930.391 /
  // 44100 = 1.2683. The whole log is compared, so an instance logged earlier would fail the test.
  const std::vector<std::string> expected{
      "ctor: kNumParams=320, maxJSStringLength=262144",
      "ctor: Kelvorin v1.0.2 VST3",
      "OnReset: sampleRate=48000.0",
      "OnReset: done (native=55930.391 Hz, ratio=1.1652, latency=41)",
      "ctor: kNumParams=320, maxJSStringLength=262144",
      "ctor: Kelvorin v1.0.2 VST3",
      "OnReset: sampleRate=44100.0",
      "OnReset: done (native=55930.391 Hz, ratio=1.2683, latency=38)",
  };
  std::vector<std::string> ours;
  for (const auto& l : lines) {
    if (l.rfind("ctor:", 0) == 0 || l.rfind("OnReset:", 0) == 0) ours.push_back(l);
  }
  EXPECT_EQ(ours, expected);
}

TEST(PluginLifetime, FreshInstanceDefaults) {
  PluginHost p;
  Kelvorin& k = p.plug();
  EXPECT_EQ(k.GetParam(kParamPolyphony)->GetDisplay(), "16");
  EXPECT_EQ(k.GetParam(kParamAnalogOut)->GetDisplay(), "On");
  for (int slot = 0; slot < kFxSlotCount; ++slot) EXPECT_EQ(k.GetParam(FxTypeParam(slot))->GetDisplay(), "Off");
  for (int i = kParamCcMapFirst; i < kNumParams; ++i) EXPECT_EQ(k.LearnedController(i - kParamCcMapFirst), -1);
  EXPECT_EQ(k.CurrentVoiceName(), "Init");
  EXPECT_EQ(k.GetEditorWidth(), 1420);
  EXPECT_EQ(k.GetEditorHeight(), 900);
  EXPECT_EQ(k.GetMinWidth(), 1020);
  EXPECT_EQ(k.GetMinHeight(), 620);
  EXPECT_EQ(k.GetMaxJSStringLength(), 262144);
  EXPECT_EQ(p.host().LatencyReports(), std::vector<int>{41});

  const auto out = p.Render(4800);  // silence until notes arrive
  for (double s : out) ASSERT_EQ(s, 0.0);
  EXPECT_FALSE(k.PerformanceModeOnAudio());
  EXPECT_EQ(k.VoicesInForce(), 16);
  EXPECT_TRUE(k.AnalogOutOn());
  // 4 dB as a linear factor, 10^(4/20), is about 1.585.
  EXPECT_NEAR(k.Output().TargetGain(), std::pow(10.0, 4.0 / 20.0), 1e-12);
}

TEST(PluginLifetime, KitConfiguration) {
  PluginHost p;
  const kit::Config& c = p.plug().GetConfig();
  EXPECT_EQ(c.nParams, 320);
  EXPECT_EQ(c.channelIOStr, "0-2");
  EXPECT_EQ(c.pluginName, "Kelvorin");
  // The same 1.0.2 that the constructor logs, packed: 1 above bit 16, 0 in the next byte, 2 in the
  // lowest.
  EXPECT_EQ(c.vendorVersion, 0x10002);
  EXPECT_EQ(c.uniqueID, kit::FourCC("VZOR"));
  EXPECT_EQ(c.mfrID, kit::FourCC("Wqzd"));
  EXPECT_TRUE(c.plugDoesMidiIn && c.plugDoesMidiOut);
  EXPECT_FALSE(c.plugDoesChunks);
  EXPECT_EQ(c.plugType, kit::EPlugType::kInstrument);
  EXPECT_EQ(p.plug().NOutChannels(), 2);
  EXPECT_FALSE(p.plug().OnKeyDown(65, "a", 0));
  EXPECT_FALSE(p.plug().OnKeyUp(65, "a", 0));
}

// Tagged messages to the page are never cut by the kit's script limit: a
// long port list or library must arrive whole.
TEST(PluginLifetime, TaggedMessagesHaveNoLengthLimit) {
  PluginHost p;
  p.host().OpenEditor();
  const std::vector<uint8_t> big(300000, 0x41);
  p.plug().SendArbitraryMsgFromDelegate(208, static_cast<int>(big.size()), big.data());
  p.plug().SendArbitraryMsgFromDelegate(208, 0, nullptr);
  const auto& scripts = p.host().Scripts();
  ASSERT_GE(scripts.size(), 2u);
  // Two messages were sent, so the long one is last but one. Its 400000 base64 characters are well
  // past the 262144 of GetMaxJSStringLength.
  const std::string& whole = scripts[scripts.size() - 2];
  EXPECT_TRUE(whole.starts_with("SAMFD(208, ")) << whole.substr(0, 20);
  EXPECT_GT(whole.size(), 400000u);  // 300000 bytes as base64
  EXPECT_EQ(scripts.back(), "SAMFD(208, 0, '')");
}

}  // namespace
}  // namespace vzor

namespace vzor {
namespace {

// A timer that notes whether the object it ticks for was still a whole
// Kelvorin when it was stopped: a tick in flight at that moment must find
// every member alive.
class WatchingTimer final : public kit::Timer {
public:
  WatchingTimer(kit::Plugin* plug, bool* stoppedWhole) : plug_(plug), stoppedWhole_(stoppedWhole) {}
  void Stop() override {
    // Once the base class destructor runs, the object's dynamic type is no longer Kelvorin and the
    // cast gives null. The first stop alone counts, so a later one cannot overwrite the answer.
    if (!stopped_) *stoppedWhole_ = dynamic_cast<Kelvorin*>(plug_) != nullptr;
    stopped_ = true;
  }

private:
  kit::Plugin* plug_;
  bool* stoppedWhole_;
  bool stopped_ = false;
};

TEST(PluginLifetime, TheIdleTimerStopsBeforeTheMembersGo) {
  test::PrivateFolders();
  // Declared before the plug-in so that it outlives it; a timer that is never stopped leaves it
  // false and fails the test.
  bool stoppedWhole = false;
  std::unique_ptr<kit::Plugin> plugin(MakePlug(kit::InstanceInfo{kit::EAPI::kAPIVST3}));
  kit::Plugin* raw = plugin.get();
  plugin->StartIdleTimer([raw, &stoppedWhole](std::function<void()>, int) {
    return std::make_unique<WatchingTimer>(raw, &stoppedWhole);
  });
  plugin.reset();
  EXPECT_TRUE(stoppedWhole);
}

}  // namespace
}  // namespace vzor
