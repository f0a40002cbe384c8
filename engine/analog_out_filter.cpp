/*
 * Filters a stereo block in place through a high-pass and then a biquad, computing in double and
 * narrowing each result to float. Process returns early when Skips finds nothing to do; otherwise
 * it runs both channels, in two SSE2 lanes or through Run one after the other. The states carry
 * over from block to block, so consecutive blocks join without a step until Clear zeroes them.
 */
#include "engine/analog_out_filter.h"

#include "common/silence.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vzor {
namespace {

// The gain is (1 + pole) / 2, which makes the high-pass gain 1 at the top of the band; a new pole
// needs a new gain.
constexpr double kHighPassGain = 0.9978141704417465;
constexpr double kHighPassPole = 0.995628340883493;
// The b values and 1 + kA1 + kA2 both sum to about 1.31726, hence the unity gain at DC.
constexpr double kB0 = 0.32931532453269013;
constexpr double kB1 = 0.6586306490653803;
constexpr double kB2 = 0.32931532453269013;
constexpr double kA1 = 0.3312031648281224;
constexpr double kA2 = -0.013941866697361938;

}  // namespace

void AnalogOutFilter::Run(Channel& s, float* samples, int count) {
  for (int i = 0; i < count; ++i) {
    const double x = samples[i];
    const double y = kHighPassGain * x - kHighPassGain * s.x1 + kHighPassPole * s.y1;
    s.x1 = x;
    s.y1 = y;
    const double out = kB0 * y + s.z1;
    // Takes z2 from the previous sample, so it must come before z2 is replaced.
    s.z1 = kB1 * y - kA1 * out + s.z2;
    s.z2 = kB2 * y - kA2 * out;
    samples[i] = static_cast<float>(out);
  }
}

// At rest (every state +0) a block of +0 leaves the states and the samples
// as they are: the filters are skipped.
bool AnalogOutFilter::Skips(const float* left, const float* right, int count) const {
  // After a sound ends, nonzero states keep the filters running so that their tail is heard.
  const double states[8] = {left_.x1, left_.y1, left_.z1, left_.z2, right_.x1, right_.y1, right_.z1, right_.z2};
  return AllZeroBits(states, 8) && AllZeroBits(left, count) && AllZeroBits(right, count);
}

#if defined(__SSE2__)
// Left in the low lane, right in the high one: each lane takes Run's
// operations in Run's order.
void AnalogOutFilter::Process(float* left, float* right, int count) {
  if (Skips(left, right, count)) return;
  const __m128d gain = _mm_set1_pd(kHighPassGain);
  const __m128d pole = _mm_set1_pd(kHighPassPole);
  const __m128d b0 = _mm_set1_pd(kB0);
  const __m128d b1 = _mm_set1_pd(kB1);
  const __m128d b2 = _mm_set1_pd(kB2);
  const __m128d a1 = _mm_set1_pd(kA1);
  const __m128d a2 = _mm_set1_pd(kA2);
  // _mm_set_pd takes the high lane first, hence right before left.
  __m128d x1 = _mm_set_pd(right_.x1, left_.x1);
  __m128d y1 = _mm_set_pd(right_.y1, left_.y1);
  __m128d z1 = _mm_set_pd(right_.z1, left_.z1);
  __m128d z2 = _mm_set_pd(right_.z2, left_.z2);
  for (int i = 0; i < count; ++i) {
    const __m128d x = _mm_set_pd(right[i], left[i]);
    const __m128d y = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(gain, x), _mm_mul_pd(gain, x1)), _mm_mul_pd(pole, y1));
    x1 = x;
    y1 = y;
    const __m128d out = _mm_add_pd(_mm_mul_pd(b0, y), z1);
    z1 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(b1, y), _mm_mul_pd(a1, out)), z2);
    z2 = _mm_sub_pd(_mm_mul_pd(b2, y), _mm_mul_pd(a2, out));
    const __m128 narrow = _mm_cvtpd_ps(out);
    left[i] = _mm_cvtss_f32(narrow);
    // The conversion leaves both results in the two lowest floats; the shuffle brings the second
    // one down to be read.
    right[i] = _mm_cvtss_f32(_mm_shuffle_ps(narrow, narrow, _MM_SHUFFLE(1, 1, 1, 1)));
  }
  const auto store = [](__m128d v, double& l, double& r) {
    l = _mm_cvtsd_f64(v);
    r = _mm_cvtsd_f64(_mm_unpackhi_pd(v, v));
  };
  store(x1, left_.x1, right_.x1);
  store(y1, left_.y1, right_.y1);
  store(z1, left_.z1, right_.z1);
  store(z2, left_.z2, right_.z2);
}
#else
void AnalogOutFilter::Process(float* left, float* right, int count) {
  if (Skips(left, right, count)) return;
  Run(left_, left, count);
  Run(right_, right, count);
}
#endif

void AnalogOutFilter::Clear() {
  left_ = Channel{};
  right_ = Channel{};
}

}  // namespace vzor
