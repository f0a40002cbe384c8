#include "engine/analog_out_filter.h"

namespace vzor {
namespace {

constexpr double kHighPassGain = 0.9978141704417465;
constexpr double kHighPassPole = 0.995628340883493;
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
    s.z1 = kB1 * y - kA1 * out + s.z2;
    s.z2 = kB2 * y - kA2 * out;
    samples[i] = static_cast<float>(out);
  }
}

void AnalogOutFilter::Process(float* left, float* right, int count) {
  Run(left_, left, count);
  Run(right_, right, count);
}

void AnalogOutFilter::Clear() {
  left_ = Channel{};
  right_ = Channel{};
}

}  // namespace vzor
