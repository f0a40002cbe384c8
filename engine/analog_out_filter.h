#pragma once

namespace vzor {

// Colours the chip's output the way the unit's output circuit does: a
// high-pass near 39 Hz (the coupling capacitor) followed by a gentle low-pass
// near 17 kHz, both at the chip's native rate. Unity gain at DC before the
// high-pass, so the level of the voice is unchanged.
class AnalogOutFilter {
public:
  // Both channels side by side; the same samples as Run on each. At rest,
  // silence passes without the filters' work.
  void Process(float* left, float* right, int count);
  void Clear();

  struct Channel {
    double x1 = 0.0;  // previous input of the high-pass
    double y1 = 0.0;  // previous output of the high-pass
    double z1 = 0.0;  // biquad states (transposed direct form II)
    double z2 = 0.0;
  };
  // One channel alone, in place.
  static void Run(Channel& state, float* samples, int count);
  const Channel& LeftState() const { return left_; }
  const Channel& RightState() const { return right_; }

private:
  bool Skips(const float* left, const float* right, int count) const;

  Channel left_;
  Channel right_;
};

}  // namespace vzor
