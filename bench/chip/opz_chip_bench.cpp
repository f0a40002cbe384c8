// Cost of one chip sample: 1 or 8 sounding channels, with static phase steps
// or with LFO pitch modulation (steps computed every sample).
#include <benchmark/benchmark.h>

#include <array>

#include "chip/ym2414.h"

namespace {

class Host : public ymfm::ymfm_interface {};

void Write(ymfm::ym2414& chip, uint32_t reg, uint8_t data) {
  if (reg < 0x100) {
    chip.write_address(uint8_t(reg));
    chip.write_data(data);
  } else {
    chip.WriteChipRegister(reg, data);
  }
}

void SetUp(ymfm::ym2414& chip, int channels, bool pitch_modulated) {
  chip.reset();
  for (int ch = 0; ch < channels; ++ch) {
    Write(chip, 0x20 + ch, uint8_t(0x80 | 3 << 3 | (ch % 8)));
    Write(chip, 0x28 + ch, uint8_t(0x30 + 5 * ch));
    for (int slot = 0; slot < 4; ++slot) {
      int const op = slot * 8 + ch;
      Write(chip, 0x40 + op, uint8_t(1 + slot));
      Write(chip, 0x60 + op, slot == 3 ? 0 : 24);
      Write(chip, 0x80 + op, 31);
      Write(chip, 0xA0 + op, 0x80 | 4);
      Write(chip, 0xE0 + op, 0x17);
    }
    Write(chip, 0x38 + ch, pitch_modulated ? 0x61 : 0x01);
    chip.keyonoff(uint32_t(ch), 15);
  }
  Write(chip, 0x18, 0xE8);
  Write(chip, 0x19, 0x40);
  Write(chip, 0x19, uint8_t(0x80 | (pitch_modulated ? 0x30 : 0)));
  Write(chip, 0x1B, 0x02);
}

void BM_ChipSample(benchmark::State& state) {
  Host host;
  ymfm::ym2414 chip(host);
  SetUp(chip, int(state.range(0)), state.range(1) != 0);
  std::array<ymfm::ym2414::output_data, 256> buffer;
  // Let the channels left silent by reset fall out of the active set (their
  // release reaches the quiet reverb tail within about 10,000 samples).
  for (int i = 0; i < 64; ++i) chip.generate(buffer.data(), uint32_t(buffer.size()));
  for (auto _ : state) {
    chip.generate(buffer.data(), uint32_t(buffer.size()));
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(buffer.size()));
  state.counters["ns_per_sample"] = benchmark::Counter(double(state.iterations() * buffer.size()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ChipSample)
    ->ArgNames({"channels", "pm"})
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({1, 1})
    ->Args({8, 1});

}  // namespace
