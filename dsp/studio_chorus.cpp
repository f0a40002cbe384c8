#include "dsp/studio_chorus.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vzor::dsp {
namespace {

struct StudioChorusMode {
    double delaySeconds, depthSeconds, lfoHz;
};
// Modes 1 and 2 have their own timing; modes 3 and 4 share the third row.
constexpr StudioChorusMode kStudioChorusModes[3] = {
    {0.01, 0.002, 0.25},
    {0.0075, 0.0025, 0.25},
    {0.0075, 0.0015, 0.5},
};
constexpr int kRowOfMode[4] = {0, 1, 2, 2};

// What the compander puts into the line and takes out again.
constexpr double kLineGain = 1.18;
constexpr double kCompanderAmount = 1.6;

}  // namespace

void StudioChorus::applyMode() {
    const int m = std::clamp(mode_, 0, 3);
    const StudioChorusMode& row = kStudioChorusModes[kRowOfMode[m]];
    // Held to the line so that no rate, however high, reads past it; at the
    // rates hosts use (up to 384 kHz) the line holds the whole delay.
    delaySamples_ = std::min(sampleRate_ * row.delaySeconds, static_cast<double>(kLineLength - 4));
    depthSamples_ = std::min(sampleRate_ * row.depthSeconds, std::max(0.0, kLineLength - delaySamples_ - 4.0));
    lfoStep_ = kTwoPi * row.lfoHz / sampleRate_;
    // Mode 4 is mode 3's timing 4.5 dB louder.
    wetLevel_ = m == 3 ? std::pow(10.0, -5.5 / 20.0) : std::pow(10.0, -10.0 / 20.0);
}

void StudioChorus::prepare(double sampleRate) {
    recordPrepare(sampleRate);
    // This chorus runs its own DC blocker form, h = R (h + x - x1).
    dcCoefficient_ = std::exp(-kTwoPi * 80.0 / sampleRate_);
    lowpassCoefficient_ = onePoleLowpassCoefficient(9000.0, sampleRate_);
    attackCoefficient_ = std::exp(-1.0 / (0.003 * sampleRate_));
    releaseCoefficient_ = std::exp(-1.0 / (0.09 * sampleRate_));
    applyMode();
    for (Voice& voice : voices_) voice.clear();
    lfoPhase_ = 0.0;
}

void StudioChorus::reset() {
    recordReset();
    for (Voice& voice : voices_) voice.clear();
    lfoPhase_ = 0.0;
}

void StudioChorus::setParameter(int index, double value) {
    double v = 0.0;
    if (!recordValue(index, value, v)) return;
    if (index == 0) {
        mode_ = choice(v, 3);
        applyMode();
    } else if (index == 1) {
        width_ = 2.0 * v;
    }
}

// Inlined into process, which runs it twice a sample.
[[gnu::always_inline]] inline double StudioChorus::processVoice(Voice& voice, double x, double d) {
    voice.dcOutput = dcCoefficient_ * (voice.dcOutput + x - voice.dcInput);
    voice.dcInput = x;
    voice.inputLowpass += (voice.dcOutput - voice.inputLowpass) * lowpassCoefficient_;
    const double level = std::fabs(voice.inputLowpass);
    const double c = level > voice.envelope ? attackCoefficient_ : releaseCoefficient_;
    voice.envelope = (1.0 - c) * level + c * voice.envelope;
    const double companding = std::sqrt(1.0 + kCompanderAmount * voice.envelope);
    voice.samples[static_cast<std::size_t>(voice.writeIndex)] = voice.inputLowpass * kLineGain / companding;
    const double read = readLinear(voice.samples.data(), kLineLength, voice.writeIndex, std::max(d, 1.0));
    voice.writeIndex = (voice.writeIndex + 1) & (kLineLength - 1);
    voice.outputLowpass += (read - voice.outputLowpass) * lowpassCoefficient_;
    return voice.outputLowpass * companding / kLineGain;
}

void StudioChorus::process(double& left, double& right) {
    recordSample();
    // This chorus's triangle is the asin(sin) form, not the shared one.
    const double lfo = (2.0 / std::numbers::pi) * std::asin(std::sin(lfoPhase_));
    lfoPhase_ = advancePhase(lfoPhase_, lfoStep_);
    const double m = lfo * depthSamples_;
    const double y0 = processVoice(voices_[0], left, delaySamples_ + m);
    const double y1 = processVoice(voices_[1], right, delaySamples_ - m);
    const double mid = (y0 + y1) * 0.5 * 0.8;
    const double side = (y0 - y1) * 0.5 * width_ * 1.8;
    left = (mid + side) * wetLevel_ + left;
    right = (mid - side) * wetLevel_ + right;
}

void StudioChorus::processBlock(double* left, double* right, int n) { processEach(*this, left, right, n); }

}  // namespace vzor::dsp
