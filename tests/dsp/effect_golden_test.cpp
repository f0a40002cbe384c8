// Every effect type's output, pinned by hash: any change to a sample an
// effect gives, wet or dry, fails here. The chain's own renders (the plug-in's
// loads) mostly hear effects at mix 0, so they cannot stand in for this.
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/effect_chain.h"
#include "dsp/effect_type.h"
#include "support/fnv1a.h"

namespace {

using namespace vzor::dsp;

// Loud (above full scale), normal and silent stretches of 3000 samples, in
// blocks of uneven sizes.
std::uint64_t RenderHash(std::uint8_t type, const double (&values)[8]) {
    auto chain = std::make_unique<EffectChain>();
    chain->setType(0, type);
    chain->prepare(48000.0);
    chain->setSlotParameters(0, values);
    std::uint64_t hash = vzor::test::kFnv1a64Offset;
    int t = 0;
    for (int pass = 0; pass < 4; ++pass) {
        for (int n : {64, 1, 13, 200, 7, 4096, 3, 500}) {
            std::vector<double> left(static_cast<std::size_t>(n)), right(left.size());
            for (std::size_t i = 0; i < left.size(); ++i, ++t) {
                const double level = (t / 3000) % 3 == 2 ? 0.0 : ((t / 3000) % 3 == 1 ? 3.0 : 1.0);
                left[i] = level * (0.6 * std::sin(t * 0.07) + ((t / 50) % 2 == 0 ? 0.3 : -0.3));
                right[i] = level * (0.5 * std::cos(t * 0.011) - 0.2);
            }
            chain->processBlock(left.data(), right.data(), n);
            for (const std::vector<double>* channel : {&left, &right}) {
                hash = vzor::test::Fnv1a64(
                    std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(channel->data()),
                                                  channel->size() * sizeof(double)),
                    hash);
            }
        }
    }
    return hash;
}

TEST(EffectGolden, EveryTypeRendersItsRecordedSamples) {
    // The last set is a 1:1 compressor and the hall reverb, both at full mix.
    const double valueSets[4][8] = {{0.0, 0.2, 0.7, 0.3, 0.9, 0.1, 0.6, 0.5},
                                    {0.5, 0.8, 0.4, 0.9, 0.2, 0.7, 0.3, 1.0},
                                    {1.0, 0.5, 0.1, 0.6, 0.5, 0.9, 0.8, 0.25},
                                    {0.0, 0.0, 0.5, 0.5, 1.0, 0.0, 0.0, 1.0}};
    const std::uint64_t expected[12][4] = {
        {0x2cf7e7a2faec6d86ull, 0x1f6f646084cc5217ull, 0xcc848c7d3834e0b3ull, 0x7102875009a1cc12ull},  // type 1
        {0x124f56b971a084f9ull, 0xe796e77a89062424ull, 0x5d19cb2b6cdd0fceull, 0x26e0e319c1d70a42ull},  // type 2
        {0x83c70b8c6c1f36edull, 0xb090dc2feb38b0cdull, 0xc1767ea4a73e9102ull, 0x57ac55f2db10b864ull},  // type 3
        {0x37cf26a3494ad4aeull, 0x566c7f987afc7885ull, 0x1c46a384fee23f87ull, 0x967288aa0719ac91ull},  // type 4
        {0x1b4c17bae16fdb36ull, 0xc9e0edf979e22b13ull, 0x4f4757ac1596b843ull, 0x2984183542085afcull},  // type 5
        {0xb8d8de141dd047e6ull, 0x148a0ea36cd2cf4dull, 0x6d5a049066eb1cdaull, 0x79562295c9c6be7cull},  // type 6
        {0x8e57179a7ea559ceull, 0xe84565fec32f147dull, 0xb904e0d17c4b130aull, 0x088e17a4d2b03eacull},  // type 7
        {0x0e4dcce3c03c6138ull, 0xb64a804062c44b4cull, 0xcd9b4941bad8337bull, 0x5860f16b6e3d53fcull},  // type 8
        {0x6bed083f5fd0cd0dull, 0x3f11b06da4d5b5e1ull, 0x57b0702eb6ba7edfull, 0xb3bd1c93228e41a8ull},  // type 9
        {0x311ca0c553388eadull, 0x389e3985749fe19cull, 0xa09234fcfe97883eull, 0x193d44f98c3ebaa4ull},  // type 10
        {0x8397c1f19f1dd10full, 0x5bd6029a2cbb32b3ull, 0x3467ad77c4543c81ull, 0x3308efa7d37b9bcbull},  // type 11
        {0x5860f16b6e3d53fcull, 0x5860f16b6e3d53fcull, 0x5860f16b6e3d53fcull, 0x5860f16b6e3d53fcull},  // type 12
    };
    for (std::uint8_t type = 1; type <= 12; ++type) {
        for (std::size_t set = 0; set < 4; ++set) {
            EXPECT_EQ(RenderHash(type, valueSets[set]), expected[type - 1][set])
                << std::hex << "type " << int(type) << " set " << set;
        }
    }
}

}  // namespace
