#include <memory>

#include <benchmark/benchmark.h>

#include "dsp/effect_type.h"
#include "dsp/fx_handover.h"

namespace {

using namespace vzor::dsp;

// One output sample through five occupied slots.
void BM_ChainProcessFiveSlots(benchmark::State& state) {
    auto chain = std::make_unique<EffectChain>();
    auto handover = std::make_unique<FxHandover>();
    const std::uint8_t types[5] = {kEffectSynthChorus, kEffectDelay, kEffectPhaser, kEffectEq, kEffectReverb};
    for (int s = 0; s < 5; ++s) handover->requestType(s, types[s]);
    handover->prepareChain(*chain, 48000.0);
    double l = 0.1, r = -0.1;
    for (auto _ : state) {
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
    for (int s = 0; s < 5; ++s) handover->requestType(s, kEffectReverb);
    handover->prepareChain(*chain, 48000.0);
    const bool change = state.range(0) != 0;
    double v = 0.0;
    for (auto _ : state) {
        if (change) handover->requestValue(2, 3, v += 1e-6);
        handover->reconcile(*chain);
    }
}
BENCHMARK(BM_HandoverReconcile)->Arg(0)->Arg(1);

}  // namespace
