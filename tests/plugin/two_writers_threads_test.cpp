// Two threads (the editor and host automation) set one parameter at the same
// moment, round after round; after each round one block renders and what the
// sound uses must equal the parameter's value, whichever writer came last.
// Also run under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

#include "dsp/effect_type.h"
#include "plugin_fixture.h"

namespace vzor {
namespace {

// Writers start each round together by spinning on a shared round number,
// so that their changes overlap as closely as the machine allows.
class Rounds {
public:
  explicit Rounds(Kelvorin& k) : k_(k) {}

  // Runs n rounds of two writers on one parameter (normalised values a and b
  // of each round), rendering a block after each; returns the rounds after
  // which applied() did not match the parameter.
  int Run(test::PluginHost& p, int index, int n, const std::function<double(int, bool)>& value,
          const std::function<bool()>& matches) {
    round_ = 0;
    finished_ = 0;
    const auto writer = [&](bool fromHost) {
      // The editor's writer is the plug-in's UI thread for these rounds.
      if (!fromHost) k_.MarkUiThread();
      for (int r = 1; r <= n; ++r) {
        while (round_.load(std::memory_order_acquire) < r) {
        }
        if (fromHost) {
          k_.SetParameterValueFromHost(index, value(r, true));
        } else {
          k_.SetParameterValue(index, value(r, false));
        }
        finished_.fetch_add(1, std::memory_order_acq_rel);
      }
    };
    std::thread ui(writer, false);
    std::thread host(writer, true);
    int mismatches = 0;
    for (int r = 1; r <= n; ++r) {
      round_.store(r, std::memory_order_release);
      while (finished_.load(std::memory_order_acquire) < 2 * r) {
      }
      p.host().Process(16);
      if (!matches()) ++mismatches;
    }
    ui.join();
    host.join();
    return mismatches;
  }

private:
  Kelvorin& k_;
  std::atomic<int> round_{0};
  std::atomic<int> finished_{0};
};

// Two values per round that differ from each other and from the last round's.
double Alternating(int round, bool second, double lo, double hi) {
  const bool high = (round % 2 == 0) != second;
  return high ? hi : lo;
}

TEST(TwoWriterRounds, TheLastValueStoredIsTheOneThatSounds) {
#if defined(KELVORIN_TSAN) || defined(KELVORIN_ASAN)
  constexpr int kRounds = 100;  // the sanitizer sees a race without many rounds
#else
  constexpr int kRounds = 400;
#endif
  test::PluginHost p(48000.0, 16);
  Kelvorin& k = p.plug();
  const auto value = [&k](int index) { return k.GetParam(index)->Value(); };
  p.SetFromUi(FxTypeParam(0), dsp::kEffectDelay);
  p.Render(16);

  struct Case {
    const char* name;
    int index;
    double lo, hi;  // normalised
    std::function<bool()> matches;
  };
  const double kLn10Over20 = 0.1151292546497;
  const Case cases[] = {
      {"effect value", FxValueParam(0, 0), 0.25, 0.75,
       [&] { return k.Effects().slot(0).delay().parameter(0) == value(FxValueParam(0, 0)); }},
      {"effect type", FxTypeParam(1), 4 / 15.0, 10 / 15.0,
       [&] { return k.Effects().slot(1).type() == static_cast<int>(value(FxTypeParam(1))); }},
      {"effect bypass", FxBypassParam(2), 0.0, 1.0,
       [&] { return k.Effects().bypassed(2) == (value(FxBypassParam(2)) != 0.0); }},
      {"master volume", kParamMasterVolume, 0.2, 0.8,
       [&] { return k.Output().MasterGain() == std::exp((value(kParamMasterVolume) + 4.0) * kLn10Over20); }},
      {"patch volume", kParamPatchVolume, 0.2, 0.8,
       [&] { return k.Output().PatchGain() == std::exp(value(kParamPatchVolume) * kLn10Over20); }},
      {"master tune", kParamMasterTune, 0.1, 0.9,
       [&] {
         const double cents = value(kParamMasterTune) * 1.5625;
         return k.PerfEngine().masterTune == cents && k.SingleEngine().master_tune() == cents;
       }},
      {"polyphony", kParamPolyphony, 0.0, 1.0, [&] { return k.VoicesInForce() == k.PolyphonyVoices(); }},
      {"voice value", 76, 0.0, 1.0,
       [&] { return k.SingleEngine().voice()[76] == static_cast<int>(std::lround(value(76))); }},
  };
  for (const Case& c : cases) {
    const int mismatches = Rounds(k).Run(
        p, c.index, kRounds, [&c](int r, bool second) { return Alternating(r, second, c.lo, c.hi); }, c.matches);
    EXPECT_EQ(mismatches, 0) << c.name;
  }
}

// The state the editor shows of the audio thread may be read from the UI
// thread while blocks render and the host resets.
TEST(AudioStateReaders, ReadWhileBlocksRenderAndTheHostResets) {
  test::PluginHost p(48000.0, 64);
  Kelvorin& k = p.plug();
  std::atomic<bool> done{false};
  std::atomic<bool> reading{false};
  std::thread ui([&] {
    k.MarkUiThread();
    long sum = 0;
    while (!done.load(std::memory_order_relaxed)) {
      sum += k.PerformanceModeOnAudio() + k.VoicesInForce() + k.ReportedLatency() + k.RequestedVoices() +
             k.AnalogOutOn() + static_cast<long>(k.MidiMessagesDropped());
      k.RunIdleTick();
      reading.store(true, std::memory_order_release);
    }
    EXPECT_GT(sum, 0);
  });
  // A busy machine may start the reader late: the blocks begin once it reads,
  // so that reads and blocks overlap and the reader has read before it ends.
  while (!reading.load(std::memory_order_acquire)) std::this_thread::yield();
  for (int i = 0; i < 200; ++i) {
    if (i % 20 == 0) k.SetParameterValueFromHost(kParamPolyphony, (i / 20 % 4) / 3.0);
    if (i % 50 == 49) p.host().Reset(i % 100 == 49 ? 44100.0 : 96000.0, 64);
    p.host().Process(64);
  }
  done = true;
  ui.join();
  EXPECT_EQ(k.VoicesInForce(), k.PolyphonyVoices());
}

}  // namespace
}  // namespace vzor
