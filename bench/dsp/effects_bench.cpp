// Cost of each effect in its heaviest setting, per stereo sample, at 48 and
// 192 kHz; the cost of its reset; and whole chains as a share of one core.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "dsp/effect_chain.h"
#include "dsp/effect_type.h"

namespace {

using namespace vzor::dsp;

struct Heaviest {
    std::uint8_t type;
    double values[8];
    int toggleEvery;   // samples between changes that keep the heaviest path busy (0: none)
    int toggleIndex;   // the value toggled (-1: the tempo)
    double toggleA, toggleB;
};

// What makes each class work hardest: every voice, section and read path on.
const Heaviest kHeaviest[] = {
    {kEffectSynthChorus, {1.0, 1.0, 1.0, 1.0}, 0, 0, 0, 0},
    {kEffectStudioChorus, {1.0, 1.0}, 0, 0, 0, 0},
    {kEffectDigitalChorus, {1.0, 1.0, 1.0, 1.0, 0.5, 1.0, 1.0}, 0, 0, 0, 0},
    // A tempo change every 960 samples keeps the delay crossfading (four reads).
    {kEffectDelay, {0.0, 0.6, 0.0, 1.0, 1.0, 0.5, 1.0, 0.5}, 960, -1, 100.0, 120.0},
    {kEffectPhaser, {1.0, 1.0, 1.0, 1.0, 0.5, 1.0, 0.5, 1.0}, 0, 0, 0, 0},
    {kEffectFlanger, {1.0, 1.0, 1.0, 0.5, 1.0, 0.5, 1.0, 1.0}, 0, 0, 0, 0},
    {kEffectEq, {1.0, 0.5, 0.0, 0.5, 1.0, 0.5}, 0, 0, 0, 0},
    {kEffectCompressor, {0.5, 1.0, 0.3, 0.3, 0.5, 1.0 / 3.0, 0.5}, 0, 0, 0, 0},  // Opto: two envelopes
    {kEffectCompressor, {0.5, 1.0, 0.3, 0.3, 0.5, 2.0 / 3.0, 0.5}, 0, 0, 0, 0},  // FET: two tanh per side
    {kEffectDistortion, {0.75, 1.0, 0.5, 0.5}, 0, 0, 0, 0},
    // Hall and plate crossfading all the time: two cores run.
    {kEffectReverb, {0.0, 0.5, 1.0, 0.5, 1.0, 0.5, 0.5, 0.5}, 2400, 0, 0.0, 0.5},
    {kEffectPitchChorus, {0.8, 0.2, 0.5, 0.6, 1.0, 1.0, 1.0, 0.5}, 0, 0, 0, 0},
};

void BM_EffectHeaviest(benchmark::State& state) {
    const Heaviest& h = kHeaviest[state.range(0)];
    const double rate = static_cast<double>(state.range(1));
    auto slot = std::make_unique<EffectChain>();
    slot->setType(0, h.type);
    slot->prepare(rate);
    slot->setSlotParameters(0, h.values);
    EffectBase* effect = slot->slot(0).current();
    state.SetLabel(std::to_string(static_cast<int>(h.type)));
    double l = 0.1, r = -0.1, phase = 0.0;
    int count = 0;
    bool toggled = false;
    for (auto _ : state) {
        if (h.toggleEvery > 0 && ++count >= h.toggleEvery) {
            count = 0;
            toggled = !toggled;
            if (h.toggleIndex < 0) {
                effect->setTempo(toggled ? h.toggleA : h.toggleB);
            } else {
                effect->setParameter(h.toggleIndex, toggled ? h.toggleA : h.toggleB);
            }
        }
        phase += 0.05;
        if (phase > 6.283185307179586) phase -= 6.283185307179586;
        l = 0.5 * std::sin(phase) + 1e-3 * l;
        r = 0.5 * std::cos(phase) + 1e-3 * r;
        effect->process(l, r);
        benchmark::DoNotOptimize(l);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EffectHeaviest)->ArgsProduct({benchmark::CreateDenseRange(0, 11, 1), {48000, 192000}});

// reset of one instance, as a type change or bypass runs it inside a block.
void BM_EffectReset(benchmark::State& state) {
    const Heaviest& h = kHeaviest[state.range(0)];
    auto chain = std::make_unique<EffectChain>();
    chain->setType(0, h.type);
    chain->prepare(48000.0);
    chain->setSlotParameters(0, h.values);
    state.SetLabel(std::to_string(static_cast<int>(h.type)));
    for (auto _ : state) {
        chain->slot(0).resetCurrent();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EffectReset)->DenseRange(0, 11, 1)->Unit(benchmark::kMicrosecond);

// resetCurrent over five Reverbs at 48 kHz: the cheap reset the chain uses,
// and (arg 1) zeroing every line whole, for comparison.
void BM_ResetCurrentFiveReverbs(benchmark::State& state) {
    auto chain = std::make_unique<EffectChain>();
    for (int s = 0; s < 5; ++s) chain->setType(s, kEffectReverb);
    chain->prepare(48000.0);
    const bool whole = state.range(0) != 0;
    for (auto _ : state) {
        if (whole) {
            for (int s = 0; s < 5; ++s) chain->slot(s).reverb().clearWhole();
        } else {
            chain->resetCurrent();
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ResetCurrentFiveReverbs)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Whole chains at 48 kHz; the counter core_share is the part of one core the
// chain takes in real time.
void RunChain(benchmark::State& state, const std::uint8_t (&types)[5], const double (&values)[5][8], bool crossfadeReverbs) {
    auto chain = std::make_unique<EffectChain>();
    for (int s = 0; s < 5; ++s) chain->setType(s, types[s]);
    chain->prepare(48000.0);
    for (int s = 0; s < 5; ++s) chain->setSlotParameters(s, values[s]);
    double l = 0.1, r = -0.1, phase = 0.0;
    int count = 0;
    bool toggled = false;
    for (auto _ : state) {
        if (crossfadeReverbs && ++count >= 2400) {
            count = 0;
            toggled = !toggled;
            for (int s = 0; s < 5; ++s) {
                if (types[s] == kEffectReverb) chain->setParameter(s, 0, toggled ? 0.5 : 0.0);
            }
        }
        phase += 0.05;
        if (phase > 6.283185307179586) phase -= 6.283185307179586;
        l = 0.5 * std::sin(phase);
        r = 0.5 * std::cos(phase);
        chain->process(l, r);
        benchmark::DoNotOptimize(l);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["core_share_48k"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / 48000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ChainFiveHeavySlots(benchmark::State& state) {
    const std::uint8_t types[5] = {kEffectReverb, kEffectReverb, kEffectReverb, kEffectPhaser, kEffectPitchChorus};
    const double values[5][8] = {
        {0.0, 0.5, 1.0, 0.5, 1.0, 0.5, 0.5, 0.5},
        {0.0, 0.5, 1.0, 0.5, 1.0, 0.5, 0.5, 0.5},
        {0.0, 0.5, 1.0, 0.5, 1.0, 0.5, 0.5, 0.5},
        {1.0, 1.0, 1.0, 1.0, 0.5, 1.0, 0.5, 1.0},
        {0.8, 0.2, 0.5, 0.6, 1.0, 1.0, 1.0, 0.5},
    };
    RunChain(state, types, values, true);
}
BENCHMARK(BM_ChainFiveHeavySlots);

void BM_ChainTypical(benchmark::State& state) {
    const std::uint8_t types[5] = {kEffectSynthChorus, kEffectDelay, kEffectReverb, kEffectOff, kEffectOff};
    const double values[5][8] = {
        {0.0, 0.0, 0.5, 1.0},
        {0.0, 0.6, 0.0, 0.0, 0.4, 0.5, 0.5, 0.3},
        {0.5, 0.1, 0.6266, 0.5, 0.7, 0.6, 0.5, 0.3},
        {},
        {},
    };
    RunChain(state, types, values, false);
}
BENCHMARK(BM_ChainTypical);

// The full Performance's five slots as the plug-in runs them: chorus, delay,
// EQ, compressor and reverb (the hall) at their default values, through
// processBlock in 64-frame blocks of a busy signal. Arg 1 runs the reverb
// slot alone.
void BM_ChainPerformanceBlock(benchmark::State& state) {
    const bool reverbOnly = state.range(0) != 0;
    const std::uint8_t all[5] = {kEffectStudioChorus, kEffectDelay, kEffectEq, kEffectCompressor, kEffectReverb};
    auto chain = std::make_unique<EffectChain>();
    for (int s = 0; s < 5; ++s) chain->setType(s, reverbOnly && s != 4 ? std::uint8_t{kEffectOff} : all[s]);
    chain->prepare(48000.0);
    const double zeros[8] = {};
    for (int s = 0; s < 5; ++s) chain->setSlotParameters(s, zeros);
    // 75 blocks of input made beforehand, so the loop times the chain only.
    constexpr int kFrames = 64;
    constexpr int kSource = 75 * kFrames;
    std::vector<double> sourceLeft(kSource), sourceRight(kSource);
    for (int i = 0; i < kSource; ++i) {
        sourceLeft[static_cast<std::size_t>(i)] = 0.5 * std::sin(i * 0.05) + 0.2 * std::sin(i * 0.31);
        sourceRight[static_cast<std::size_t>(i)] = 0.5 * std::cos(i * 0.05) - 0.2 * std::sin(i * 0.17);
    }
    double left[kFrames], right[kFrames];
    int at = 0;
    for (auto _ : state) {
        std::copy_n(sourceLeft.data() + at, kFrames, left);
        std::copy_n(sourceRight.data() + at, kFrames, right);
        at = at + kFrames < kSource ? at + kFrames : 0;
        chain->processBlock(left, right, kFrames);
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.counters["core_share_48k"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames / 48000.0,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChainPerformanceBlock)->Arg(0)->Arg(1);

}  // namespace
