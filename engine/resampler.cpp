#include "engine/resampler.h"

#include "common/silence.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vzor {
namespace {

// Modified Bessel function of the first kind, order 0, by its power series.
double BesselI0(double x) {
  const double q = (x / 2.0) * (x / 2.0);
  double sum = 1.0;
  double term = 1.0;
  for (int k = 1; k < 64; ++k) {
    term *= q / (static_cast<double>(k) * static_cast<double>(k));
    sum += term;
    if (term < 1e-17 * sum) break;
  }
  return sum;
}

constexpr int kHistoryStart = Resampler::kTaps - 1;  // samples held after a clear
constexpr double kWindowBeta = 9.0;

}  // namespace

Resampler::Resampler() { Prepare(48000.0, 512); }

void Resampler::Prepare(double rate, int maxBlock) {
  rate_ = (rate > 0.0 && std::isfinite(rate)) ? std::clamp(rate, kMinRate, kMaxRate) : 48000.0;
  maxBlock_ = maxBlock > 0 ? std::min(maxBlock, kMaxBlockLimit) : 512;
  ratio_ = kChipRate / rate_;
  BuildTable();
  const auto length = static_cast<size_t>(std::ceil(maxBlock_ * ratio_)) + 194;
  history_.assign(2 * length, 0.0f);
  zeroEnd_ = HistoryLength();
  filled_ = kHistoryStart;
  position_ = kHalf;
  silent_ = true;
}

void Resampler::BuildTable() {
  table_.assign(static_cast<size_t>(kPhases + 1) * kTaps, 0.0f);
  const double cutoff = std::min(1.0, rate_ / kChipRate) * 0.5 * 0.95;
  const double b = 2.0 * cutoff;
  const double i0Beta = BesselI0(kWindowBeta);
  for (int row = 0; row <= kPhases; ++row) {
    float* coeffs = &table_[static_cast<size_t>(row) * kTaps];
    double sum = 0.0;
    for (int j = 0; j < kTaps; ++j) {
      const double t = j - kHalf - static_cast<double>(row) / kPhases;
      const double u = t / 48.0;
      const double w = (u > -1.0 && u < 1.0) ? BesselI0(kWindowBeta * std::sqrt(1.0 - u * u)) / i0Beta : 0.0;
      const double x = std::numbers::pi * b * t;
      const double s = std::fabs(b * t) < 1e-9 ? 1.0 : std::sin(x) / x;
      coeffs[j] = static_cast<float>(b * s * w);
      sum += coeffs[j];
    }
    if (sum > 1e-12) {
      const auto scale = static_cast<float>(1.0 / sum);
      for (int j = 0; j < kTaps; ++j) coeffs[j] *= scale;
    }
  }
}

void Resampler::Clear() {
  std::fill(history_.begin(), history_.end(), 0.0f);
  zeroEnd_ = HistoryLength();
  filled_ = kHistoryStart;
  position_ = kHalf;
  silent_ = true;
}

bool Resampler::HistorySilent() const { return AllZeroBits(history_.data(), 2 * filled_); }

void Resampler::SkipSilence(const Span* spans, int count, float* outLeft, float* outRight, const Cursor* planned) {
  // What Process would append is zeros: the history past what is held is
  // made all zeros once, and stays so while silence only moves the
  // positions (Advance leaves the history as it is).
  if (zeroEnd_ < HistoryLength()) {
    std::fill(history_.begin() + 2 * std::max(filled_, zeroEnd_), history_.end(), 0.0f);
    zeroEnd_ = HistoryLength();
  }
  int outputs = 0;
  for (int s = 0; s < count; ++s) {
    const int outCount = spans[s].outCount;
    if (outCount < 1) continue;  // Process takes no input then either
    if (planned == nullptr) Advance(spans[s].inCount, outCount);
    outputs += outCount;
  }
  if (planned != nullptr) SetCursor(*planned);
  std::fill_n(outLeft, outputs, 0.0f);
  std::fill_n(outRight, outputs, 0.0f);
}

void Resampler::Interleave(const float* inLeft, const float* inRight, int count, int at) {
  float* const h = &history_[2 * static_cast<size_t>(at)];
  for (int i = 0; i < count; ++i) {
    h[2 * i] = inLeft[i];
    h[2 * i + 1] = inRight[i];
  }
}

Resampler::Window Resampler::WindowAt(double position, int c, int base) const {
  const double f = (position - c) * kPhases;
  const int row = static_cast<int>(f);
  Window w;
  w.a = &table_[static_cast<size_t>(row) * kTaps];
  w.t = static_cast<float>(f - row);
  w.history = &history_[2 * static_cast<size_t>(base + c - kHalf)];
  return w;
}

void Resampler::Convolve(const Window& w, float* outLeft, float* outRight) {
  const float* const a = w.a;
  const float* const h = w.history;
  float left = 0.0f;
  float right = 0.0f;
  for (int k = 0; k < kTaps; ++k) {
    const float coeff = a[k] + (a[k + kTaps] - a[k]) * w.t;
    left += coeff * h[2 * k];
    right += coeff * h[2 * k + 1];
  }
  *outLeft = left;
  *outRight = right;
}

#if defined(__SSE2__)
namespace {

// The lanes hold the first output's left and right and the second's, each
// lane's products and sums in the same order as the single filter; four
// taps' coefficients are interpolated at once, each on its own. Adjacent:
// the second window starts one sample after the first, so that one load
// holds a tap's samples of both.
template <bool kAdjacent>
struct PairTaps {
  const float* a0;
  const float* a1;
  __m128 t0;
  __m128 t1;
  const float* h0;
  const float* h1;

  PairTaps(const float* first_row, const float* second_row, float first_t, float second_t,
           const float* first_history, const float* second_history)
      : a0(first_row), a1(second_row), t0(_mm_set1_ps(first_t)), t1(_mm_set1_ps(second_t)),
        h0(first_history), h1(second_history) {}

  __m128 Samples(int k) const {
    if constexpr (kAdjacent) {
      return _mm_loadu_ps(h0 + 2 * k);
    } else {
      return _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(h0 + 2 * k)),
                          reinterpret_cast<const __m64*>(h1 + 2 * k));
    }
  }

  // Taps k .. k + 3 added to sum.
  [[gnu::always_inline]] __m128 Add(__m128 sum, int k) const {
    constexpr int kTaps = Resampler::kTaps;
    const __m128 lo0 = _mm_loadu_ps(a0 + k);
    const __m128 lo1 = _mm_loadu_ps(a1 + k);
    const __m128 c0 = _mm_add_ps(lo0, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(a0 + k + kTaps), lo0), t0));
    const __m128 c1 = _mm_add_ps(lo1, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(a1 + k + kTaps), lo1), t1));
    const __m128 first = _mm_unpacklo_ps(c0, c1);  // taps k, k + 1 of both outputs
    const __m128 second = _mm_unpackhi_ps(c0, c1);  // taps k + 2, k + 3
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(first, first, _MM_SHUFFLE(1, 1, 0, 0)), Samples(k)));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(first, first, _MM_SHUFFLE(3, 3, 2, 2)), Samples(k + 1)));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(second, second, _MM_SHUFFLE(1, 1, 0, 0)), Samples(k + 2)));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(second, second, _MM_SHUFFLE(3, 3, 2, 2)), Samples(k + 3)));
    return sum;
  }
};

static_assert(Resampler::kTaps % 4 == 0);

template <bool kAdjacent>
PairTaps<kAdjacent> TapsOf(const Resampler::Window& w0, const Resampler::Window& w1) {
  return PairTaps<kAdjacent>(w0.a, w1.a, w0.t, w1.t, w0.history, w1.history);
}

bool Adjacent(const Resampler::Window& w0, const Resampler::Window& w1) { return w1.history == w0.history + 2; }

void StorePair(__m128 sum, float* outLeft, float* outRight) {
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, sum);
  outLeft[0] = lanes[0];
  outRight[0] = lanes[1];
  outLeft[1] = lanes[2];
  outRight[1] = lanes[3];
}

template <bool kAdjacent>
__m128 ConvolvePair(const PairTaps<kAdjacent>& taps) {
  __m128 sum = _mm_setzero_ps();
  for (int k = 0; k < Resampler::kTaps; k += 4) sum = taps.Add(sum, k);
  return sum;
}

// Two pairs in one loop: each addition waits on the one before it in its
// own chain only, so the second pair's chain runs in the first one's wait.
template <bool kAdjacent0, bool kAdjacent1>
void ConvolveTwoPairs(const PairTaps<kAdjacent0>& first, const PairTaps<kAdjacent1>& second, float* outLeft,
                      float* outRight) {
  __m128 sum0 = _mm_setzero_ps();
  __m128 sum1 = _mm_setzero_ps();
  for (int k = 0; k < Resampler::kTaps; k += 4) {
    sum0 = first.Add(sum0, k);
    sum1 = second.Add(sum1, k);
  }
  StorePair(sum0, outLeft, outRight);
  StorePair(sum1, outLeft + 2, outRight + 2);
}

}  // namespace

void Resampler::Convolve(const Window& w0, const Window& w1, float* outLeft, float* outRight) {
  const __m128 sum = Adjacent(w0, w1) ? ConvolvePair(TapsOf<true>(w0, w1)) : ConvolvePair(TapsOf<false>(w0, w1));
  StorePair(sum, outLeft, outRight);
}

void Resampler::Convolve(const Window (&w)[4], float* outLeft, float* outRight) {
  const bool adjacent0 = Adjacent(w[0], w[1]);
  const bool adjacent1 = Adjacent(w[2], w[3]);
  if (adjacent0 && adjacent1) {
    ConvolveTwoPairs(TapsOf<true>(w[0], w[1]), TapsOf<true>(w[2], w[3]), outLeft, outRight);
  } else if (adjacent0) {
    ConvolveTwoPairs(TapsOf<true>(w[0], w[1]), TapsOf<false>(w[2], w[3]), outLeft, outRight);
  } else if (adjacent1) {
    ConvolveTwoPairs(TapsOf<false>(w[0], w[1]), TapsOf<true>(w[2], w[3]), outLeft, outRight);
  } else {
    ConvolveTwoPairs(TapsOf<false>(w[0], w[1]), TapsOf<false>(w[2], w[3]), outLeft, outRight);
  }
}
#else
void Resampler::Convolve(const Window& w0, const Window& w1, float* outLeft, float* outRight) {
  Convolve(w0, outLeft, outRight);
  Convolve(w1, outLeft + 1, outRight + 1);
}

void Resampler::Convolve(const Window (&w)[4], float* outLeft, float* outRight) {
  Convolve(w[0], w[1], outLeft, outRight);
  Convolve(w[2], w[3], outLeft + 2, outRight + 2);
}
#endif

int Resampler::InputNeeded(int n) const {
  if (n <= 0) return 0;
  const double last = std::floor((n - 1) * ratio_ + position_);
  return std::max(0, static_cast<int>(last) - filled_ + 49);
}

void Resampler::Process(const float* inLeft, const float* inRight, int inCount,
                        float* outLeft, float* outRight, int outCount) {
  if (outCount < 1) return;
  // Without output buffers only the cursor moves (see Advance).
  const bool samples = outLeft != nullptr;
  if (samples) zeroEnd_ = 0;
  const int length = HistoryLength();
  const int append = std::clamp(inCount, 0, length - filled_);
  if (append > 0) {
    if (samples) Interleave(inLeft, inRight, append, filled_);
    filled_ += append;
  }

  // The same additions as below, one output sample at a time.
  if (!samples) {
    for (int i = 0; i < outCount; ++i) position_ += ratio_;
  }
  // Four or two outputs at a time where their windows are held: each
  // output's sums take the same products in the same order as alone, and
  // the outputs' chains of additions overlap instead of waiting on each
  // other. Positions only grow, so the first and last windows bound the
  // rest.
  const auto held = [this](int c) { return Holds(c, filled_); };
  int i = 0;
  while (samples && i + 3 < outCount) {
    double at[4];
    at[0] = position_;
    for (int j = 1; j < 4; ++j) at[j] = at[j - 1] + ratio_;
    const int first = static_cast<int>(at[0]);
    const int last = static_cast<int>(at[3]);
    if (!held(first) || !held(last)) break;
    const Window w[4] = {WindowAt(at[0], first), WindowAt(at[1], static_cast<int>(at[1])),
                         WindowAt(at[2], static_cast<int>(at[2])), WindowAt(at[3], last)};
    Convolve(w, outLeft + i, outRight + i);
    position_ = at[3] + ratio_;
    i += 4;
  }
  while (samples && i < outCount) {
    const int c0 = static_cast<int>(position_);
    const double next = position_ + ratio_;
    const int c1 = static_cast<int>(next);
    if (i + 1 < outCount && held(c0) && held(c1)) {
      Convolve(WindowAt(position_, c0), WindowAt(next, c1), outLeft + i, outRight + i);
      position_ = next + ratio_;
      i += 2;
      continue;
    }
    if (held(c0)) {
      Convolve(WindowAt(position_, c0), outLeft + i, outRight + i);
    } else {
      // The window reaches past what is held: silence, never a read outside.
      outLeft[i] = 0.0f;
      outRight[i] = 0.0f;
    }
    position_ = next;
    ++i;
  }

  const int discard = static_cast<int>(position_) - kHalf;
  if (discard >= 1) {
    const int keep = filled_ - discard;
    if (keep > 0 && samples) {
      std::memmove(history_.data(), history_.data() + 2 * discard, sizeof(float) * 2 * keep);
    }
    filled_ = std::max(0, keep);
    position_ -= discard;
  }
}

bool Resampler::ProcessSpans(const float* inLeft, const float* inRight, const Span* spans, int count,
                             float* outLeft, float* outRight, const Cursor* planned) {
  int input = 0;
  for (int s = 0; s < count; ++s) input += std::max(spans[s].inCount, 0);
  const bool inputSilent = AllZeroBits(inLeft, input) && AllZeroBits(inRight, input);
  if (inputSilent && silent_) {
    SkipSilence(spans, count, outLeft, outRight, planned);
    return true;
  }
  ProcessSpansFiltered(inLeft, inRight, spans, count, outLeft, outRight);
  silent_ = inputSilent && HistorySilent();
  return false;
}

void Resampler::ProcessSpansFiltered(const float* inLeft, const float* inRight, const Span* spans, int count,
                                     float* outLeft, float* outRight) {
  // Joined only where each call would take all of its input and the whole
  // input fits the history behind what is held; otherwise call by call.
  long total = 0;
  bool joinable = true;
  for (int s = 0; s < count; ++s) {
    if (spans[s].inCount < 0 || (spans[s].outCount < 1 && spans[s].inCount != 0)) joinable = false;
    total += spans[s].inCount;
  }
  // A single span is its call: four outputs at a time within it anyway.
  if (count == 1 || !joinable || filled_ + total > HistoryLength()) {
    for (int s = 0; s < count; ++s) {
      Process(inLeft, inRight, spans[s].inCount, outLeft, outRight, spans[s].outCount);
      inLeft += spans[s].inCount;
      inRight += spans[s].inCount;
      outLeft += spans[s].outCount;
      outRight += spans[s].outCount;
    }
    return;
  }
  zeroEnd_ = 0;
  Interleave(inLeft, inRight, static_cast<int>(total), filled_);

  // What each call would hold: `filled` and `position` from history index
  // `base` on, which moves where a call would move the history down.
  int base = 0;
  int filled = filled_;
  double position = position_;
  // Held windows not yet filtered, of the outputs from `first` on.
  Window pending[4];
  int pendingCount = 0;
  int first = 0;
  const auto flush = [&] {
    int k = 0;
    for (; k + 1 < pendingCount; k += 2) Convolve(pending[k], pending[k + 1], outLeft + first + k, outRight + first + k);
    if (k < pendingCount) Convolve(pending[k], outLeft + first + k, outRight + first + k);
    first += pendingCount;
    pendingCount = 0;
  };
  int out = 0;
  for (int s = 0; s < count; ++s) {
    if (spans[s].outCount < 1) continue;
    filled += spans[s].inCount;
    for (int i = 0; i < spans[s].outCount; ++i, ++out) {
      const int c = static_cast<int>(position);
      if (Holds(c, filled)) {
        pending[pendingCount++] = WindowAt(position, c, base);
        if (pendingCount == 4) {
          Convolve(pending, outLeft + first, outRight + first);
          first += 4;
          pendingCount = 0;
        }
      } else {
        // The window reaches past what this call would hold: silence.
        flush();
        outLeft[out] = 0.0f;
        outRight[out] = 0.0f;
        first = out + 1;
      }
      position += ratio_;
    }
    const int discard = static_cast<int>(position) - kHalf;
    if (discard >= 1) {
      const int keep = filled - discard;
      // With nothing kept the call leaves the history where it is, and the
      // next input lands at its start: after all that is written here.
      base += keep > 0 ? discard : filled;
      filled = std::max(0, keep);
      position -= discard;
    }
  }
  flush();

  if (base > 0 && filled > 0) {
    std::memmove(history_.data(), history_.data() + 2 * static_cast<size_t>(base), sizeof(float) * 2 * filled);
  }
  filled_ = filled;
  position_ = position;
}

}  // namespace vzor
