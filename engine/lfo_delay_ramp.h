#pragma once
// Fades the LFO depth in after a key-on, as the voice's LFO delay asks:
// a countdown, then a ramp, both paced by the 584-sample control tick.

#include <cstdint>

namespace vzor {

class LfoDelayRamp {
 public:
  static constexpr int32_t kCountdownStart = 16384;
  static constexpr int32_t kRampTop = 16320;

  LfoDelayRamp() { Reset(); }

  // Construction state: no delay, ramp finished, full depth.
  void Reset();

  // The voice's `lfo_delay`, clamped to 0..99; 0 finishes the ramp at once.
  void SetDelay(int delay);

  // A fresh key-on: countdown from the top, depth 0. Nothing with delay 0.
  void Restart();

  // Advances by c samples, running one tick per full 584 accumulated.
  // Returns whether the depth scale changed.
  bool Advance(int c);

  // Samples until the next tick.
  int SamplesToTick() const;

  int32_t accumulator() const { return accumulator_; }
  int32_t toggle() const { return toggle_; }
  int32_t countdown() const { return countdown_; }
  int32_t ramp() const { return ramp_; }
  int32_t depth_scale() const { return depth_scale_; }
  int32_t delay() const { return delay_; }

 private:
  void Tick();

  int32_t accumulator_ = 0;  // samples toward the next tick, 0..583
  int32_t toggle_ = 0;       // the depth scale follows on every second tick
  int32_t countdown_ = 0;
  int32_t ramp_ = kRampTop;
  int32_t depth_scale_ = 255;
  int32_t delay_ = 0;
};

}  // namespace vzor
