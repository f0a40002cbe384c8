/*
 * Holds the LFO depth at 0 after a key-on and then raises it to 255. Restart arms the countdown,
 * Advance turns samples into ticks, and each tick lowers the countdown or, once that is 0, raises
 * the ramp.
 */
#include "engine/lfo_delay_ramp.h"

#include <algorithm>

#include "engine/voice_slot.h"

namespace vzor {

void LfoDelayRamp::Reset() {
  accumulator_ = 0;
  toggle_ = 0;
  countdown_ = 0;
  ramp_ = kRampTop;
  depth_scale_ = 255;
  delay_ = 0;
}

void LfoDelayRamp::SetDelay(int delay) {
  delay_ = std::clamp(delay, 0, 99);
  if (delay_ == 0) {
    countdown_ = 0;
    ramp_ = kRampTop;
    depth_scale_ = 255;
  }
}

void LfoDelayRamp::Restart() {
  if (delay_ == 0) return;
  countdown_ = kCountdownStart;
  ramp_ = 0;
  depth_scale_ = 0;
}

bool LfoDelayRamp::Advance(int c) {
  const int32_t before = depth_scale_;
  accumulator_ += c;
  while (accumulator_ >= kControlTickSamples) {
    accumulator_ -= kControlTickSamples;
    Tick();
  }
  return depth_scale_ != before;
}

int LfoDelayRamp::SamplesToTick() const { return kControlTickSamples - accumulator_; }

void LfoDelayRamp::Tick() {
  if (delay_ != 0) {
    // Longer delays take smaller steps: a mantissa of 16..31 shifted by the
    // upper bits of (99 - delay).
    const int32_t inverse = 99 - delay_;
    // Delay 50 gives inverse 49 and step 17 << 3 = 136: 121 ticks of countdown, then 120 of ramp.
    const int32_t step = ((inverse & 15) | 16) << (inverse >> 4);
    if (countdown_ > 0) {
      countdown_ = std::max(countdown_ - step, 0);
    } else {
      ramp_ = std::min(ramp_ + step, kRampTop);
    }
    // The full ramp, 16320 >> 6, is 255.
    if (toggle_ == 1) depth_scale_ = countdown_ == 0 ? ramp_ >> 6 : 0;
  }
  toggle_ ^= 1;
}

}  // namespace vzor
