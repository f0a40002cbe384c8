// Cost of one chip sample: 1 or 8 sounding channels, with static phase steps
// or with LFO pitch and amplitude modulation (steps computed as the LFO moves),
// with feedback 3 on every channel, none, or 3 and 7 in turn (fb 3, 0, 37).
#include <benchmark/benchmark.h>

#include <array>

#include "chip_load.h"

namespace {

class Host : public ymfm::ymfm_interface {};

void BM_ChipSample(benchmark::State& state) {
  Host host;
  ymfm::ym2414 chip(host);
  chip_bench::Load load{int(state.range(0)), state.range(1) != 0};
  chip_bench::ParseFeedback(long(state.range(2)), load.feedback);
  chip_bench::SetUp(chip, load);
  std::array<ymfm::ym2414::output_data, 256> buffer;
  for (auto _ : state) {
    chip.generate(buffer.data(), uint32_t(buffer.size()));
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(buffer.size()));
  state.counters["ns_per_sample"] = benchmark::Counter(double(state.iterations() * buffer.size()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ChipSample)
    ->ArgNames({"channels", "pm", "fb"})
    ->Args({1, 0, 3})
    ->Args({8, 0, 3})
    ->Args({1, 1, 3})
    ->Args({8, 1, 3})
    ->Args({8, 0, 0})
    ->Args({8, 0, 37});

}  // namespace
