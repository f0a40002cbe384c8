#include "dsp/fx_knob_layout.h"

#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

namespace {

using namespace vzor::dsp;

TEST(FxKnobLayout, MapsALearnedControllerToTheNthVisibleKnob) {
    const double zeros[8] = {};
    const double delayFree[8] = {1.0, 0, 0, 0, 0, 0, 0, 0};
    const double delayAlmostSync[8] = {0.49, 0, 0, 0, 0, 0, 0, 0};
    const double delayHalf[8] = {0.5, 0, 0, 0, 0, 0, 0, 0};  // 0.5 rounds away from zero: Free
    const double delayNaN[8] = {std::numeric_limits<double>::quiet_NaN(), 0, 0, 0, 0, 0, 0, 0};
    struct Case { int paramIdx; int type; const double* values; int expected; };
    const Case cases[] = {
        // fx2 (base 9): Delay in Sync shows p1 second, in Free p2.
        {118, kEffectDelay, zeros, 118},
        {118, kEffectDelay, delayFree, 119},
        {118, kEffectDelay, delayAlmostSync, 118},
        {118, kEffectDelay, delayHalf, 119},
        {118, kEffectDelay, delayNaN, 118},
        {117, kEffectDelay, zeros, 117},
        {119, kEffectDelay, zeros, 120},  // third visible: p3
        {123, kEffectDelay, zeros, 124},  // seventh visible: p7
        {124, kEffectDelay, zeros, -1},   // only seven knobs show
        // Compressor: its Mode knob (p5) comes first.
        {108, kEffectCompressor, zeros, 113},
        {109, kEffectCompressor, zeros, 108},
        {114, kEffectCompressor, zeros, 112},
        {115, kEffectCompressor, zeros, -1},
        // Digital Chorus order p0, p1, p5, p6, p2, p3, p4 in fx5 (base 36).
        {146, kEffectDigitalChorus, zeros, 149},
        {150, kEffectDigitalChorus, zeros, 148},
        {151, kEffectDigitalChorus, zeros, -1},
        {151, kEffectReverb, zeros, 151},
        {145, kEffectStudioChorus, zeros, 145},
        {147, kEffectStudioChorus, zeros, -1},
        {113, kEffectArpeggiator, zeros, 113},
        {114, kEffectArpeggiator, zeros, -1},
        // -1: a type parameter, an empty slot, a type without a layout, outside the effects.
        {107, kEffectReverb, zeros, -1},
        {116, kEffectDelay, zeros, -1},
        {108, kEffectOff, zeros, -1},
        {108, 13, zeros, -1},
        {108, -1, zeros, -1},
        {106, kEffectReverb, zeros, -1},
        {152, kEffectReverb, zeros, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mapFxKnobToParam(c.paramIdx, c.type, c.values), c.expected)
            << "param " << c.paramIdx << " type " << c.type;
    }
}

TEST(FxKnobLayout, DumpMatchesTheGoldenFile) {
    const char* root = std::getenv("KELVORIN_TEST_DATA");
    ASSERT_NE(root, nullptr);
    std::ifstream in(std::string(root) + "/data/fx_knob_layout.json", std::ios::binary);
    ASSERT_TRUE(in) << "golden file missing under " << root;
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(fxKnobLayoutDump(), golden.str());
}

}  // namespace
