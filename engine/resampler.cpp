#include "engine/resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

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
  historyLeft_.assign(length, 0.0f);
  historyRight_.assign(length, 0.0f);
  filled_ = kHistoryStart;
  position_ = kHalf;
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
  std::fill(historyLeft_.begin(), historyLeft_.end(), 0.0f);
  std::fill(historyRight_.begin(), historyRight_.end(), 0.0f);
  filled_ = kHistoryStart;
  position_ = kHalf;
}

Resampler::Window Resampler::WindowAt(double position, int c) const {
  const double f = (position - c) * kPhases;
  const int row = static_cast<int>(f);
  Window w;
  w.a = &table_[static_cast<size_t>(row) * kTaps];
  w.t = static_cast<float>(f - row);
  w.left = &historyLeft_[c - kHalf];
  w.right = &historyRight_[c - kHalf];
  return w;
}

void Resampler::Convolve(const Window& w, float* outLeft, float* outRight) {
  const float* const a = w.a;
  const float* const hl = w.left;
  const float* const hr = w.right;
  float left = 0.0f;
  float right = 0.0f;
  for (int k = 0; k < kTaps; ++k) {
    const float coeff = a[k] + (a[k + kTaps] - a[k]) * w.t;
    left += coeff * hl[k];
    right += coeff * hr[k];
  }
  *outLeft = left;
  *outRight = right;
}

void Resampler::Convolve(const Window& w0, const Window& w1, float* outLeft, float* outRight) {
  const float* const a0 = w0.a;
  const float* const a1 = w1.a;
  const float* const hl0 = w0.left;
  const float* const hr0 = w0.right;
  const float* const hl1 = w1.left;
  const float* const hr1 = w1.right;
  const float t0 = w0.t;
  const float t1 = w1.t;
  float left0 = 0.0f;
  float right0 = 0.0f;
  float left1 = 0.0f;
  float right1 = 0.0f;
  for (int k = 0; k < kTaps; ++k) {
    const float coeff0 = a0[k] + (a0[k + kTaps] - a0[k]) * t0;
    const float coeff1 = a1[k] + (a1[k + kTaps] - a1[k]) * t1;
    left0 += coeff0 * hl0[k];
    right0 += coeff0 * hr0[k];
    left1 += coeff1 * hl1[k];
    right1 += coeff1 * hr1[k];
  }
  outLeft[0] = left0;
  outRight[0] = right0;
  outLeft[1] = left1;
  outRight[1] = right1;
}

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
  const int length = HistoryLength();
  const int append = std::clamp(inCount, 0, length - filled_);
  if (append > 0) {
    if (samples) {
      std::memcpy(&historyLeft_[filled_], inLeft, sizeof(float) * append);
      std::memcpy(&historyRight_[filled_], inRight, sizeof(float) * append);
    }
    filled_ += append;
  }

  // The same additions as below, one output sample at a time.
  if (!samples) {
    for (int i = 0; i < outCount; ++i) position_ += ratio_;
  }
  // Two outputs at a time where both windows are held: each output's sums
  // take the same products in the same order as alone, and the two outputs'
  // four chains of additions overlap instead of waiting on each other.
  const auto held = [this](int c) { return c - kHalf >= 0 && filled_ >= c + 49; };
  int i = 0;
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
      std::memmove(historyLeft_.data(), historyLeft_.data() + discard, sizeof(float) * keep);
      std::memmove(historyRight_.data(), historyRight_.data() + discard, sizeof(float) * keep);
    }
    filled_ = std::max(0, keep);
    position_ -= discard;
  }
}

}  // namespace vzor
