/*
 * Measures a five-slot effect chain in two ways: the audio path one stereo sample at a time, and
 * the reconcile step that compares the chain with its settings. Both benchmarks hand the chain and
 * a Settings object to prepareChain before the timed loop, so the set-up is not counted. The
 * settings stay alive beside the chain, because reconcile reads them again on each pass.
 */
#include <memory>

#include <benchmark/benchmark.h>

#include "dsp/effect_type.h"
#include "dsp/fx_handover.h"

namespace {

using namespace vzor::dsp;

// Settings as plain values, as the plug-in's parameters hold them.
struct Settings final : FxSource {
    std::uint8_t types[5] = {};
    double values[5][8] = {};
    std::uint8_t type(int slot) const override { return types[slot]; }
    double value(int slot, int index) const override { return values[slot][index]; }
    bool bypass(int) const override { return false; }
};

// One output sample through five occupied slots.
void BM_ChainProcessFiveSlots(benchmark::State& state) {
    auto chain = std::make_unique<EffectChain>();
    auto handover = std::make_unique<FxHandover>();
    Settings settings;
    const std::uint8_t types[5] = {kEffectSynthChorus, kEffectDelay, kEffectPhaser, kEffectEq, kEffectReverb};
    for (int s = 0; s < 5; ++s) settings.types[s] = types[s];
    handover->prepareChain(*chain, settings, 48000.0);
    double l = 0.1, r = -0.1;
    for (auto _ : state) {
        // l and r are not reloaded in the loop, so whatever process leaves in them is the next
        // sample's input.
        chain->process(l, r);
        benchmark::DoNotOptimize(l);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChainProcessFiveSlots);

// The start-of-block check when nothing changed, and with one value changed.
void BM_HandoverReconcile(benchmark::State& state) {
    auto chain = std::make_unique<EffectChain>();
    auto handover = std::make_unique<FxHandover>();
    Settings settings;
    for (int s = 0; s < 5; ++s) settings.types[s] = kEffectReverb;
    handover->prepareChain(*chain, settings, 48000.0);
    const bool change = state.range(0) != 0;
    for (auto _ : state) {
        if (change) {
            // The small step gives each pass a new value, written before requestValue names its
            // slot and index; both calls fall inside the timed part.
            settings.values[2][3] += 1e-6;
            handover->requestValue(2, 3);
        }
        handover->reconcile(*chain, settings);
    }
}
BENCHMARK(BM_HandoverReconcile)->Arg(0)->Arg(1);

}  // namespace
