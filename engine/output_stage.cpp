#include "engine/output_stage.h"

#include "common/silence.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vzor {
namespace {

uint64_t Pack(int32_t total, int32_t remaining) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(total)) << 32) | static_cast<uint32_t>(remaining);
}
int32_t TotalOf(uint64_t word) { return static_cast<int32_t>(static_cast<uint32_t>(word >> 32)); }
int32_t RemainingOf(uint64_t word) { return static_cast<int32_t>(static_cast<uint32_t>(word)); }

}  // namespace

OutputStage::OutputStage() { Prepare(48000.0); }

void OutputStage::Prepare(double sampleRate) {
  const bool usable = sampleRate > 0.0 && std::isfinite(sampleRate);
  smoothing_ = usable ? 1.0 - std::exp(-1.0 / (sampleRate * 10.0 * 0.001)) : 1.0;
  const double rate = usable ? sampleRate : 48000.0;
  dcR_ = 1.0 - 10.0 * std::numbers::pi / rate;
  x1Left_ = y1Left_ = x1Right_ = y1Right_ = 0.0;
  current_ = TargetGain();
}

void OutputStage::RequestDip(int samples) {
  if (samples < 1) return;
  uint64_t word = dip_.load(std::memory_order_relaxed);
  while (RemainingOf(word) < samples) {
    if (dip_.compare_exchange_weak(word, Pack(samples, samples), std::memory_order_relaxed)) return;
  }
}

OutputStage::Dip OutputStage::DipCounts() const {
  const uint64_t word = dip_.load(std::memory_order_relaxed);
  return {TotalOf(word), RemainingOf(word)};
}

double OutputStage::NextDipFactor() {
  uint64_t word = dip_.load(std::memory_order_relaxed);
  for (;;) {
    const int32_t total = TotalOf(word);
    const int32_t remaining = RemainingOf(word);
    if (remaining <= 0) return 1.0;
    if (total <= 0) {
      if (dip_.compare_exchange_weak(word, Pack(total, 0), std::memory_order_relaxed)) return 1.0;
      continue;
    }
    // A quarter fades out, half is silent, a quarter fades back in.
    const int32_t fade = std::max(1, total / 4);
    const int32_t elapsed = total - remaining;
    double e = 0.0;
    if (elapsed < fade) {
      e = 1.0 - static_cast<double>(elapsed) / fade;
    } else if (elapsed >= total - fade) {
      e = 1.0 - static_cast<double>(remaining) / fade;
    }
    if (dip_.compare_exchange_weak(word, Pack(total, remaining - 1), std::memory_order_relaxed)) {
      return std::clamp(e, 0.0, 1.0);
    }
  }
}

// Inline: the block loop asks for it at every sample, and almost always
// no dip runs.
[[gnu::always_inline]] inline double OutputStage::DipFactor() {
  if (RemainingOf(dip_.load(std::memory_order_relaxed)) <= 0) return 1.0;
  return NextDipFactor();
}

// One sample is a block of one: the block's steps are the only copy of the
// gain, dip and DC blocker.
void OutputStage::ProcessSample(double& left, double& right) { (void)ProcessBlock(&left, &right, 1); }

// Skipped while it has nothing to do: silence in (+0 bit for bit), the
// DC blocker at rest, the gain at its target and no dip counting down. Each
// sample would then be +0 and the states stay +0.
bool OutputStage::Skips(const double* left, const double* right, int n, bool silentIn) const {
  if (current_ != TargetGain() || RemainingOf(dip_.load(std::memory_order_relaxed)) > 0) return false;
  const double states[4] = {x1Left_, y1Left_, x1Right_, y1Right_};
  return AllZeroBits(states, 4) && (silentIn || (AllZeroBits(left, n) && AllZeroBits(right, n)));
}

bool OutputStage::ProcessBlock(double* left, double* right, int n, bool silentIn) {
  if (Skips(left, right, n, silentIn)) return true;
  // The filter state is held in locals: the stores to the block could
  // otherwise be the state's, which the loop would reload at every sample.
  double current = current_;
  double x1Left = x1Left_;
  double y1Left = y1Left_;
  double x1Right = x1Right_;
  double y1Right = y1Right_;
  const double smoothing = smoothing_;
  const double dcR = dcR_;
  for (int i = 0; i < n; ++i) {
    const double target = TargetGain();
    if (current != target) {
      current += (target - current) * smoothing;
      if (std::fabs(target - current) <= (std::fabs(target) + 1.0) * 1e-9) current = target;
    }
    const double gain = current * DipFactor();
    const double l = left[i] * gain;
    const double r = right[i] * gain;
    const double yl = l - x1Left + dcR * y1Left;
    x1Left = l;
    y1Left = yl;
    const double yr = r - x1Right + dcR * y1Right;
    x1Right = r;
    y1Right = yr;
    left[i] = yl;
    right[i] = yr;
  }
  current_ = current;
  x1Left_ = x1Left;
  y1Left_ = y1Left;
  x1Right_ = x1Right;
  y1Right_ = y1Right;
  return false;
}

}  // namespace vzor
