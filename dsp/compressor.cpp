#include "dsp/compressor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vzor::dsp {
namespace {

// Keeps the FET curve through zero: silence in, silence out.
const double kFetOffset = std::tanh(0.096);

}  // namespace

void Compressor::updateTimeConstants() {
    attackCoefficient_ = timeConstantCoefficient(attackMs_ * 0.001, sampleRate_);
    releaseCoefficient_ = timeConstantCoefficient(releaseMs_ * 0.001, sampleRate_);
    slowReleaseCoefficient_ = timeConstantCoefficient(5.0 * releaseMs_ * 0.001, sampleRate_);
    slowestReleaseCoefficient_ = timeConstantCoefficient(15.0 * releaseMs_ * 0.001, sampleRate_);
}

void Compressor::prepare(double sampleRate) {
    recordPrepare(sampleRate);
    updateTimeConstants();
    oneSecondCoefficient_ = timeConstantCoefficient(1.0, sampleRate_);
    threeSecondCoefficient_ = timeConstantCoefficient(3.0, sampleRate_);
    envelope_ = optoEnvelope_ = program_ = reduction_ = 0.0;
}

void Compressor::reset() {
    recordReset();
    envelope_ = optoEnvelope_ = program_ = reduction_ = 0.0;
}

void Compressor::setParameter(int index, double value) {
    double v = 0.0;
    if (!recordValue(index, value, v)) return;
    switch (index) {
        case 0:
            thresholdDb_ = 60.0 * v - 60.0;
            updateMakeUp();
            break;
        case 1:
            ratio_ = 1.0 + 19.0 * v * v;
            slope_ = 1.0 - 1.0 / ratio_;
            updateMakeUp();
            break;
        case 2:
            attackMs_ = 0.1 * std::pow(2000.0, v);
            updateTimeConstants();
            break;
        case 3:
            releaseMs_ = 5.0 * std::pow(200.0, v);
            updateTimeConstants();
            break;
        case 4: mix_ = v; break;
        case 5: mode_ = choice(v, 3); break;
        case 6: kneeDb_ = 24.0 * v; break;
        default: break;
    }
}

double Compressor::wantedReduction(double over) const {
    const double knee = kneeDb_ + (mode_ == kVariMu ? 12.0 : 0.0);
    if (knee > 0.0) {
        if (over < -knee * 0.5) return 0.0;
        if (over <= knee * 0.5) {
            const double x = over + knee * 0.5;
            return slope_ * x * x / (2.0 * knee);
        }
        return slope_ * over;
    }
    return over > 0.0 ? slope_ * over : 0.0;
}

void Compressor::updateMakeUp() {
    makeUpDb_ = std::min(18.0, (1.0 - 1.0 / ratio_) * -thresholdDb_ * 0.5);
}

[[gnu::always_inline]] inline double Compressor::follow(double g) {
    const double c = g > envelope_ ? attackCoefficient_ : releaseCoefficient_;
    envelope_ = (envelope_ - g) * c + g;
    if (mode_ != kOpto) return envelope_;
    // The longer and deeper the reduction, the slower the optical cell lets go.
    const double p = std::min(envelope_ / 18.0, 1.0);
    const double pc = program_ < p ? oneSecondCoefficient_ : threeSecondCoefficient_;
    program_ = (program_ - p) * pc + p;
    const double oc = g > optoEnvelope_
                          ? attackCoefficient_
                          : slowReleaseCoefficient_ + (slowestReleaseCoefficient_ - slowReleaseCoefficient_) * program_;
    optoEnvelope_ = (optoEnvelope_ - g) * oc + g;
    return std::max(envelope_, optoEnvelope_);
}

// On silence the level asks for no reduction at all: -120 dB lies below
// every threshold's knee (and a ratio of 1 asks for none), so g is +0, and
// every character's gain and curve take +0 to +0. Only the envelopes move;
// the gain they would give is worked out when sound comes.
void Compressor::processSilence(double*, double*, int n) {
    recordSamples(n);
    double reduction = reduction_;
    for (int i = 0; i < n; ++i) reduction = follow(0.0);
    reduction_ = reduction;
}

// Silent, and the envelopes at rest. The optical cell's programme level
// need not be: with both envelopes at +0 it only falls on its own (some 35
// minutes to +0 from a long reduction), so a skip carries it down as
// silence would.
bool Compressor::quiet() const {
    const double states[2] = {envelope_, optoEnvelope_};
    return AllZeroBits(states, 2);
}

void Compressor::skipSilence(int n) {
    recordSamples(n);
    if (mode_ != kOpto || program_ == 0.0) return;
    for (int i = 0; i < n; ++i) (void)follow(0.0);
}

void Compressor::process(double& left, double& right) {
    recordSample();
    const double peak = std::max(std::fabs(left), std::fabs(right));
    // The floor of -120 dB keeps the logarithm finite on silence.
    // At a ratio of 1 the slope is 0 and every finite level asks for +0 dB
    // (0 x over, 0 x x x / knee or 0), so the logarithm is not needed; an
    // infinite peak still takes it, as 0 x inf is NaN.
    const double g = slope_ == 0.0 && peak <= std::numeric_limits<double>::max()
                         ? 0.0
                         : wantedReduction(20.0 * std::log10(std::max(0.000001, peak)) - thresholdDb_);
    const double reduction = follow(g);
    reduction_ = reduction;
    // The reduction holds still for long stretches (at 0 dB, or on a plateau):
    // the same exponent gives the same gain.
    const double exponent = (makeUpDb_ - reduction) / 20.0;
    if (exponent != gainExponent_) {
        gainExponent_ = exponent;
        gain_ = std::pow(10.0, exponent);
    }
    const double gain = gain_;
    double wet[2] = {gain * left, gain * right};
    if (mode_ == kFet) {
        for (double& w : wet) w = (std::tanh((w + 0.08) * 1.2) - kFetOffset) / 1.2;
    } else if (mode_ == kVariMu) {
        for (double& w : wet) w = w - 0.072 * w * std::fabs(w);
    }
    left = (1.0 - mix_) * left + mix_ * wet[0];
    right = (1.0 - mix_) * right + mix_ * wet[1];
}

void Compressor::processBlock(double* left, double* right, int n) { processEach(*this, left, right, n); }

}  // namespace vzor::dsp
