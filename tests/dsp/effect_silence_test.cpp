// An effect that silence reaches while it holds no sound skips its work in
// the chain: every sample must still be the one the effect's own processing
// gives, through sound, a tail that decays to exact zeros, a value changed
// in silence and the sound after it. The only difference allowed is that of
// the settled filter states at the end of a tail: samples that both lie
// below 1e-290, where the effect alone keeps a state frozen by the flush of
// denormals and the chain has settled it to +0.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "dsp/effect_chain.h"
#include "dsp/effect_type.h"
#include "requesting_fx.h"

namespace vzor::dsp {
namespace {

struct Case {
    const char* name;
    std::uint8_t type;
    double values[8];
};

// Flush to zero and denormals as zero, as every block of the plug-in runs.
class FlushDenormals {
public:
    FlushDenormals() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040); }
    ~FlushDenormals() { _mm_setcsr(saved_); }

private:
    unsigned saved_;
};

bool SameSamples(const std::vector<double>& a, const std::vector<double>& b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        const bool settled = std::fabs(a[i]) < 1e-290 && std::fabs(b[i]) < 1e-290;
        if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0 && !settled) return false;
    }
    return true;
}

constexpr int kBlock = 512;

TEST(EffectSilence, SkippedSilenceGivesTheEffectsOwnSamples) {
    // Short decays and little feedback, so that the tails reach exact zeros soon.
    const Case cases[] = {
        {"hall", kEffectReverb, {0.0, 0.1, 0.0, 0.5, 0.8, 0.6, 0.5, 0.7}},
        {"plate", kEffectReverb, {0.5, 0.0, 0.0, 0.3, 1.0, 0.9, 0.7, 0.5}},
        {"room", kEffectReverb, {1.0, 0.2, 0.05, 0.7, 0.5, 0.4, 0.5, 0.6}},
        {"delay", kEffectDelay, {1.0, 0.0, 0.3, 1.0, 0.2, 0.5, 0.7, 0.5}},
        {"pitch chorus", kEffectPitchChorus, {0.6, 0.4, 0.1, 0.2, 0.5, 0.3, 0.2, 0.6}},
        // No base delay: the taps read the sound before their next restart.
        {"pitch chorus, taps alone", kEffectPitchChorus, {0.7, 0.2, 0.0, 0.0, 0.5, 0.3, 0.2, 0.6}},
        {"digital chorus", kEffectDigitalChorus, {0.4, 0.5, 0.6, 0.2, 0.5, 0.7, 0.3, 0.0}},
        {"flanger", kEffectFlanger, {0.3, 0.6, 0.2, 0.4, 1.0, 0.7, 1.0, 1.0}},
        // Shelves at 50 Hz and 12 kHz and a peak: the low shelf rings longest.
        {"eq", kEffectEq, {1.0, 0.0, 0.8, 0.3, 0.1, 1.0}},
        // Deep reduction, fast times, so that the envelopes still fall when
        // the short silence ends; the optical cell's slower release too.
        {"compressor", kEffectCompressor, {0.2, 1.0, 0.0, 0.0, 1.0, 0.0, 0.5}},
        {"optical compressor", kEffectCompressor, {0.2, 1.0, 0.0, 0.0, 0.8, 1.0 / 3.0, 0.2}},
        {"distortion", kEffectDistortion, {0.25, 0.6, 0.4, 0.7}},
        {"phaser", kEffectPhaser, {0.5, 0.8, 0.5, 1.0, 0.2, 1.0, 0.6, 0.5}},
        {"synth chorus", kEffectSynthChorus, {1.0, 0.5, 0.7, 0.8}},
        {"studio chorus", kEffectStudioChorus, {0.4, 0.6}},
    };
    FlushDenormals flush;
    for (const Case& c : cases) {
        // The chain that skips, and the same effect run by hand on every block.
        auto chain = std::make_unique<EffectChain>();
        auto reference = std::make_unique<EffectChain>();
        RequestingFx fx, refFx;
        fx.providesFor(*chain);
        refFx.providesFor(*reference);
        for (RequestingFx* f : {&fx, &refFx}) {
            f->requestType(0, c.type);
            for (int i = 0; i < 8; ++i) f->requestValue(0, i, c.values[i]);
        }
        fx.prepareChain(*chain, 48000.0);
        refFx.prepareChain(*reference, 48000.0);
        EffectBase* own = reference->slot(0).current();
        ASSERT_NE(own, nullptr) << c.name;

        std::mt19937 rng(7);
        std::uniform_real_distribution<double> noise(-0.3, 0.3);
        std::vector<double> l(kBlock), r(kBlock), refL(kBlock), refR(kBlock);
        int block = 0;
        bool skipped = false;
        const auto render = [&](int blocks, bool sound, int frames = kBlock) {
            l.resize(static_cast<std::size_t>(frames));
            r.resize(static_cast<std::size_t>(frames));
            for (int b = 0; b < blocks; ++b, ++block) {
                for (int i = 0; i < frames; ++i) {
                    l[static_cast<std::size_t>(i)] = sound ? noise(rng) : 0.0;
                    r[static_cast<std::size_t>(i)] = sound ? noise(rng) : 0.0;
                }
                refL = l;
                refR = r;
                chain->processBlock(l.data(), r.data(), frames);
                own->processBlock(refL.data(), refR.data(), frames);
                ASSERT_TRUE(SameSamples(l, refL) && SameSamples(r, refR)) << c.name << " block " << block;
                skipped = skipped || chain->skipsSilence(0);
            }
        };
        render(4, true);
        // Sound again while the tail still sounds.
        render(3, false);
        render(2, true);
        // Until the tail has ended and the chain skips (at most 200 s).
        for (int b = 0; b < 20000 && !chain->skipsSilence(0); ++b) render(1, false);
        ASSERT_TRUE(chain->skipsSilence(0)) << c.name << ": the tail never ended";
        render(20, false);
        // A value changed in silence (the delay's time: a crossfade starts),
        // and sound in short blocks before the crossfade (20 ms) has ended:
        // the skip has moved it on as the effect would.
        fx.requestValue(0, 2, 0.4);
        refFx.requestValue(0, 2, 0.4);
        fx.reconcile(*chain);
        refFx.reconcile(*reference);
        render(3, false, 128);
        EXPECT_TRUE(chain->skipsSilence(0)) << c.name << ": no skip after the change";
        render(4, true, 128);
        // Changed again in the tail, with sound only after the crossfade: the
        // effect runs again until it is quiet again.
        fx.requestValue(0, 2, 0.9);
        refFx.requestValue(0, 2, 0.9);
        fx.reconcile(*chain);
        refFx.reconcile(*reference);
        render(20, false);
        render(4, true);
        render(200, false);
        EXPECT_TRUE(skipped) << c.name;
    }
}

}  // namespace
}  // namespace vzor::dsp
