#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "dsp/effect_type.h"
#include "requesting_fx.h"

namespace {

using namespace vzor::dsp;

// The current effect's parameter, read through the type it is.
double currentValue(EffectSlot& s, int index) {
    switch (s.type()) {
        case kEffectSynthChorus: return s.synthChorus().parameter(index);
        case kEffectStudioChorus: return s.studioChorus().parameter(index);
        case kEffectDigitalChorus: return s.digitalChorus().parameter(index);
        case kEffectDelay: return s.delay().parameter(index);
        case kEffectPhaser: return s.phaser().parameter(index);
        case kEffectFlanger: return s.flanger().parameter(index);
        case kEffectEq: return s.eq().parameter(index);
        case kEffectCompressor: return s.compressor().parameter(index);
        case kEffectDistortion: return s.distortion().parameter(index);
        case kEffectReverb: return s.reverb().parameter(index);
        case kEffectPitchChorus: return s.pitchChorus().parameter(index);
        default: return -1.0;
    }
}

int parameterCount(std::uint8_t type) {
    const int counts[] = {0, 4, 2, 7, 8, 8, 8, 6, 7, 4, 8, 8, 6};
    return type <= 12 ? counts[type] : 0;
}

// A writer changes parameters 107 to 157 while blocks render; when it stops,
// one more block brings the chain to exactly the last requested state.
TEST(FxHandoverThreads, ChangesWhileBlocksRenderConverge) {
    auto chain = std::make_unique<EffectChain>();
    auto handover = std::make_unique<RequestingFx>();
    handover->providesFor(*chain);  // the writer makes and frees reverb lines while blocks render
    handover->prepareChain(*chain, 48000.0);
    std::atomic<bool> writing{true};

    std::thread audio([&] {
        std::uint64_t blocks = 0;
        while (writing.load(std::memory_order_acquire) || blocks < 10) {
            handover->reconcile(*chain);
            chain->setTempo(120.0);
            (void)chain->activeArpeggiator();
            for (int n = 0; n < 64; ++n) {
                double l = 0.1, r = -0.1;
                chain->process(l, r);
            }
            ++blocks;
        }
    });

    std::thread writer([&] {
        std::mt19937 rng(7);
        for (int n = 0; n < 20000; ++n) {
            const int param = 107 + static_cast<int>(rng() % 51);
            const double v = static_cast<double>(rng() % 1001) / 1000.0;
            if (param <= 151) {
                const int slot = (param - 107) / 9, k = (param - 107) % 9;
                if (k == 0) {
                    handover->requestType(slot, effectTypeFromParamValue(static_cast<double>(rng() % 16)));
                } else {
                    handover->requestValue(slot, k - 1, v);
                }
            } else if (param >= 153) {
                handover->requestBypass(param - 153, (rng() & 1) != 0);
            }  // 152, the chain lock, does nothing to the chain
            if (n % 997 == 0) handover->requestResetCurrent();
        }
        writing.store(false, std::memory_order_release);
    });

    writer.join();
    audio.join();
    handover->reconcile(*chain);

    for (int s = 0; s < 5; ++s) {
        EffectSlot& slot = chain->slot(s);
        EXPECT_EQ(slot.type(), handover->type(s));
        EXPECT_EQ(slot.current(), slot.effectForType(handover->type(s)));
        EXPECT_EQ(chain->bypassed(s), handover->bypass(s));
        for (int i = 0; i < parameterCount(slot.type()); ++i) {
            if (slot.type() == kEffectArpeggiator) break;
            EXPECT_EQ(currentValue(slot, i), handover->value(s, i)) << "slot " << s << " value " << i;
        }
    }
}

}  // namespace
