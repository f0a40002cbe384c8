/*
 * Drives each channel into a memoryless transfer curve and blends the result with the dry input.
 * setParameter converts decibels to linear gains once, so process needs no powers for them.
 */
#include "dsp/distortion.h"

#include <algorithm>
#include <cmath>

namespace vzor::dsp {

double Distortion::outputDbFromNormalized(double v) {
    v = clampUnit(v);
    // Both halves meet at 0 dB in the middle; 0.25 gives -12 dB and 0.75 gives +6 dB.
    return v < 0.5 ? 48.0 * v - 24.0 : 24.0 * (v - 0.5);
}

void Distortion::setParameter(int index, double value) {
    double v = 0.0;
    if (!recordValue(index, value, v)) return;
    switch (index) {
        case 0: algorithm_ = choice(v, 4); break;
        // Half way up is 18 dB, a factor of about 7.9.
        case 1: drive_ = std::pow(10.0, 36.0 * v / 20.0); break;
        case 2: outputGain_ = std::pow(10.0, outputDbFromNormalized(v) / 20.0); break;
        case 3: mix_ = v; break;
        default: break;
    }
}

double Distortion::shape(double x) const {
    switch (algorithm_) {
        case kClip: return std::clamp(x, -1.0, 1.0);
        case kOverdrive: return std::tanh(x);
        case kWaveshaper: return x / (1.0 + std::fabs(x));
        // The tube's positive half-waves flatten sooner than its negative ones.
        case kTube: return x > 0.0 ? std::tanh(1.2 * x) : std::tanh(0.7 * x);
        case kTape: return x / std::sqrt(1.0 + x * x);
        default: return x;
    }
}

void Distortion::process(double& left, double& right) {
    recordSample();
    // The output gain scales only the shaped part, so at a mix of 0 neither drive nor output level
    // is heard.
    left = (1.0 - mix_) * left + mix_ * outputGain_ * shape(drive_ * left);
    right = (1.0 - mix_) * right + mix_ * outputGain_ * shape(drive_ * right);
}

}  // namespace vzor::dsp
