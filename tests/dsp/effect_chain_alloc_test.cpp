// Choosing types, bypassing, handing over changes and processing run on the
// audio thread and must never allocate.
#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "alloc/counting_allocator.h"
#include "dsp/effect_type.h"
#include "requesting_fx.h"

namespace {

using namespace vzor::dsp;

TEST(EffectChainAllocation, AudioThreadOperationsNeverAllocate) {
    auto chain = std::make_unique<EffectChain>();
    auto handover = std::make_unique<RequestingFx>();
    handover->prepareChain(*chain, 48000.0);  // the one step that may allocate

    const double values[8] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8};
    long seen = 0;
    {
        alloc_test::AllocationCounter window;
        for (int t = 0; t < kEffectTypeChoices; ++t) {
            for (int s = 0; s < EffectChain::kSlotCount; ++s) {
                chain->setType(s, static_cast<std::uint8_t>(t));
                chain->slot(s).resetCurrent();
                chain->setSlotParameters(s, values);
                chain->setParameter(s, 3, 0.9);
                chain->setBypass(s, (t + s) % 2 == 0);
                handover->requestType(s, static_cast<std::uint8_t>((t + 1) % 16));
                handover->requestValue(s, t % 8, 0.5);
                handover->requestBypass(s, t % 3 == 0);
            }
            handover->requestResetCurrent();
            handover->reconcile(*chain);
            chain->setTempo(100.0 + t);
            (void)chain->activeArpeggiator();
            for (int n = 0; n < 256; ++n) {
                double l = 0.3, r = -0.3;
                chain->process(l, r);
            }
            chain->resetCurrent();
        }
        seen = window.Count();
    }
    EXPECT_EQ(seen, 0);
}

// Every effect with every kind of value, its resets and a tempo sweep, at a
// rate other than the one the lines were first sized for.
TEST(EffectChainAllocation, EffectsNeverAllocateAfterPrepare) {
    auto chain = std::make_unique<EffectChain>();
    chain->prepare(44100.0);
    chain->prepare(96000.0);
    const double wild[] = {std::numeric_limits<double>::quiet_NaN(), -1.0, 2.0, 0.0, 1.0, 0.37,
                           std::numeric_limits<double>::infinity()};
    long seen = 0;
    {
        alloc_test::AllocationCounter window;
        for (std::uint8_t t = 1; t <= 12; ++t) {
            chain->setType(0, t);
            for (double v : wild) {
                for (int i = 0; i < 8; ++i) chain->setParameter(0, i, v);
                chain->setTempo(60.0 + 100.0 * v);
                for (int n = 0; n < 512; ++n) {
                    double l = n % 7 == 0 ? 0.8 : -0.1, r = 0.2;
                    chain->process(l, r);
                }
                chain->slot(0).resetCurrent();
            }
        }
        chain->reset();
        seen = window.Count();
    }
    EXPECT_EQ(seen, 0);
}

// Blocks of sound, then of silence through each effect's silence path and
// its quiet checks until it skips, then sound again.
TEST(EffectChainAllocation, SilenceAndItsSkipsNeverAllocate) {
    long seen = 0;
    int skips = 0;
    for (std::uint8_t t = 1; t <= 12; ++t) {
        auto chain = std::make_unique<EffectChain>();
        RequestingFx handover;
        handover.providesFor(*chain);
        handover.requestType(0, t);
        handover.prepareChain(*chain, 48000.0);
        std::vector<double> left(512), right(512);
        alloc_test::AllocationCounter window;
        for (int b = 0; b < 4; ++b) {
            std::fill(left.begin(), left.end(), 0.25);
            std::fill(right.begin(), right.end(), -0.25);
            chain->processBlock(left.data(), right.data(), 512);
        }
        bool skipped = false;
        for (int b = 0; b < 2000 && !skipped; ++b) {
            std::fill(left.begin(), left.end(), 0.0);
            std::fill(right.begin(), right.end(), 0.0);
            chain->processBlock(left.data(), right.data(), 512);
            skipped = chain->skipsSilence(0);
        }
        chain->processBlock(left.data(), right.data(), 512);
        seen += window.Count();
        skips += skipped ? 1 : 0;
    }
    EXPECT_EQ(seen, 0);
    EXPECT_GE(skips, 10);  // the skip itself was reached for most types
}

// Choosing a reverb and leaving it for a delay or nothing: the lines are made
// and freed on the requesting side; the audio thread takes them, hands them
// on and gives them back without allocating. Switches made on the audio
// thread itself take the spare, which the idle tick makes again off it.
TEST(EffectChainAllocation, LinesAreMadeAndFreedOnlyOffTheAudioThread) {
    auto chain = std::make_unique<EffectChain>();
    auto handover = std::make_unique<RequestingFx>();
    handover->providesFor(*chain);
    handover->prepareChain(*chain, 48000.0);
    long seen = 0;
    {
        alloc_test::AllocationCounter window;
        for (int round = 0; round < 6; ++round) {
            const bool reverb = round % 2 == 0;
            {
                alloc_test::NotCounted uiSide;
                for (int s = 0; s < EffectChain::kSlotCount; ++s) {
                    handover->requestType(s, reverb ? kEffectReverb : (s % 2 ? kEffectDelay : kEffectOff));
                    handover->requestValue(s, 7, 0.5);
                }
            }
            handover->reconcile(*chain);
            for (int n = 0; n < 256; ++n) {
                double l = n == 0 ? 1.0 : 0.0, r = l;
                chain->process(l, r);
            }
            for (int s = 0; s < EffectChain::kSlotCount; ++s) {
                EXPECT_EQ(chain->slot(s).reverb().lines() != nullptr, reverb) << round;
                EXPECT_EQ(chain->slot(s).delay().lines() != nullptr, !reverb && s % 2 == 1) << round;
            }
            if (!reverb) { EXPECT_GT(chain->blocksGivenBack(), 0) << round; }  // left, not freed
            {
                alloc_test::NotCounted idleTick;
                for (int s = 0; s < EffectChain::kSlotCount; ++s) chain->provideFor(s, handover->type(s));
            }
            EXPECT_EQ(chain->blocksGivenBack(), 0) << round;
        }
        // On the audio thread: the pitch chorus takes the spare.
        RequestingFx audioSide;
        audioSide.requestType(0, kEffectPitchChorus);
        audioSide.reconcile(*chain);
        EXPECT_EQ(chain->slot(0).type(), kEffectPitchChorus);
        EXPECT_NE(chain->slot(0).pitchChorus().lines(), nullptr);
        EXPECT_FALSE(chain->spareReady());
        {
            alloc_test::NotCounted idleTick;
            chain->provideFor(0, kEffectPitchChorus);
        }
        EXPECT_TRUE(chain->spareReady());
        seen = window.Count();
    }
    EXPECT_EQ(seen, 0);
}

TEST(EffectChainAllocation, TheCounterSeesAllocations) {
    long seen = 0;
    {
        alloc_test::AllocationCounter window(alloc_test::AllocationCounter::kQuiet);
        auto p = std::make_unique<int>(3);
        seen = window.Count();
    }
    EXPECT_EQ(seen, 1);
}

}  // namespace
