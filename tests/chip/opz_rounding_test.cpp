// The operator output's rounding: the branch-free form and the processor's
// rounding to nearest must agree with rounding half away from zero on every
// product the tables can form, whatever rounding the calling thread chose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "chip/fm_engine.h"
#include "chip/opz_wave_tables.h"
#include "opz_test_chip.h"

namespace {

using RoundedOperator = ymfm::fm_operator<ymfm::opz_registers>;

// Truncate, then look at the remainder (exact below 2^15).
int32_t Reference(double v) {
  int32_t t = int32_t(v);
  double const rest = v - double(t);
  if (rest >= 0.5) ++t;
  if (rest <= -0.5) --t;
  return t;
}

TEST(OpzRounding, HalvesAndTheirNeighboursRoundAwayFromZero) {
  struct Case {
    double v;
    int32_t expected;
  };
  Case const cases[] = {
      {0.5, 1},      {-0.5, -1},     {0.49999999999999994, 0}, {-0.49999999999999994, 0},
      {2.5, 3},      {-2.5, -3},     {2.4999999999999996, 2},  {32766.5, 32767},
      {-32767.5, -32768}, {32766.499999999996, 32766}, {0.0, 0}, {-0.0, 0},
  };
  for (Case const& c : cases) EXPECT_EQ(RoundedOperator::round_half_away(c.v), c.expected) << c.v;
}

TEST(OpzRounding, EveryTableProductRoundsAsTheReference) {
  auto const& tables = ymfm::OpzWaveTables::Instance();
  // The waveforms share most of their values: every distinct magnitude once.
  std::vector<float> values;
  for (auto const& wave : tables.wave)
    for (float w : wave) values.push_back(w < 0 ? -w : w);
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());

  uint64_t mismatches = 0;
  for (uint32_t a = 0; a < ymfm::OpzWaveTables::SILENT_ATTENUATION; ++a) {
    double const gain = tables.gain_full_scale[a];
    for (float w : values) {
      double const v = gain * double(w);
      int32_t const up = Reference(v), down = Reference(-v);
      mismatches += RoundedOperator::round_half_away(v) != up;
      mismatches += RoundedOperator::round_half_away(-v) != down;
      // No product lies halfway between two integers: rounding to nearest
      // is the same.
      mismatches += RoundedOperator::round_product(v) != up;
#if defined(__SSE2__)
      __m128i const pair = RoundedOperator::round_product(_mm_setr_pd(v, -v));
      mismatches += _mm_cvtsi128_si32(pair) != up;
      mismatches += _mm_cvtsi128_si32(_mm_shuffle_epi32(pair, 1)) != down;
#endif
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

#if defined(__SSE2__)
// Every channel with its own algorithm and feedback, its operators
// modulating at full depth, so that most outputs depend on their rounding.
std::vector<int32_t> RenderUnderRounding(uint32_t rounding) {
  opz_test::TestChip t;
  for (uint32_t ch = 0; ch < 8; ++ch) {
    t.SetChannel(ch, ch, ch % 8, true);
    for (uint32_t o = 0; o < 4; ++o) {
      opz_test::Operator op;
      op.mul = 1 + (o + ch) % 4;
      op.tl = o == 3 ? 4 : 10 + 3 * o;
      op.d1r = 4 + o;
      op.d1l = 3;
      op.wave = (ch + o) % 8;
      t.SetOperator(ch, o, op);
    }
    t.SetKey(ch, 0x18 + 7 * ch, ch);
    t.KeyOn(ch);
  }
  uint32_t const before = _mm_getcsr();
  _mm_setcsr((before & ~0x6000u) | rounding);
  std::vector<int32_t> const out = t.RenderBoth(600);
  uint32_t const after = _mm_getcsr();
  _mm_setcsr(before);
  // The thread's rounding is left as the caller had it.
  EXPECT_EQ(after & 0x6000u, rounding);
  return out;
}

TEST(OpzRounding, TheThreadsRoundingModeLeavesTheRenderAlone) {
  std::vector<int32_t> const nearest = RenderUnderRounding(0);
  for (uint32_t rounding : {0x2000u, 0x4000u, 0x6000u})  // down, up, toward zero
    EXPECT_EQ(RenderUnderRounding(rounding), nearest) << std::hex << rounding;
}
#endif

}  // namespace
