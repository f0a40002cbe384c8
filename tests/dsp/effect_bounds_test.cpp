// Every effect type at every rate a host might run (and beyond), given any
// values a host or a damaged file could send: the output stays finite and
// bounded, and nothing is read or written outside a line (the ASan and UBSan
// builds run this too).
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "dsp/effect_slot.h"
#include "dsp/effect_type.h"
#include "effect_test_util.h"

namespace vzor::dsp {
namespace {

double WildValue(std::mt19937& rng) {
    static constexpr double kSpecial[] = {std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(),
                                          -1.0, 2.0, 0.0, 1.0, 0.5, 1e300, -1e-300};
    std::uniform_int_distribution<int> pick(0, 19);
    const int k = pick(rng);
    if (k < 10) return kSpecial[k];
    return std::uniform_real_distribution<double>(0.0, 1.0)(rng);
}

class EffectBounds : public ::testing::TestWithParam<int> {};

TEST_P(EffectBounds, FiniteAndBoundedAtAnyRateAndValue) {
    const auto type = static_cast<std::uint8_t>(GetParam());
    auto slot = std::make_unique<EffectSlot>();
    EffectBase* effect = slot->effectForType(type);
    ASSERT_NE(effect, nullptr);
    test::GiveLines(*effect, 48000.0);  // as a slot holding it has
    std::mt19937 rng(1234u + type);
    std::uniform_real_distribution<double> noise(-0.25, 0.25);

    // Before any prepare: the construction values, nothing read past a line.
    for (int i = 0; i < 2000; ++i) {
        double l = noise(rng), r = noise(rng);
        effect->process(l, r);
        ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
    }
    // The last ones are what a damaged host might report: they run as 48 kHz,
    // or as 768 kHz for anything above it.
    for (double rate : {8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0, 768000.0, 0.0, -5.0,
                        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e12}) {
        effect->prepare(rate);
        test::GiveLines(*effect, rate);
        double peak = 0.0;
        for (int block = 0; block < 120; ++block) {
            const int changes = block % 3 == 0 ? 8 : 1;
            for (int c = 0; c < changes; ++c) {
                effect->setParameter(static_cast<int>(rng() % 8), WildValue(rng));
            }
            if (block % 40 == 39) effect->reset();
            if (block % 17 == 0) effect->setTempo(block % 2 ? WildValue(rng) * 300.0 : 40.0 + block);
            for (int i = 0; i < 256; ++i) {
                double l = noise(rng), r = block % 10 == 0 ? 0.0 : noise(rng);
                effect->process(l, r);
                ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << rate << " block " << block;
                peak = std::max({peak, std::fabs(l), std::fabs(r)});
            }
        }
        EXPECT_LT(peak, 100.0) << rate;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryType, EffectBounds, ::testing::Range(1, 12),
                         [](const ::testing::TestParamInfo<int>& info) { return "Type" + std::to_string(info.param); });

}  // namespace
}  // namespace vzor::dsp
