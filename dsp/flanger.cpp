/*
 * Each channel writes its input plus the filtered, saturated previous wet output into a delay
 * line, then reads a tap swept by a triangle LFO and mixes it with the dry path. Both channels
 * share the write index and the LFO, which advance once per stereo sample. Values that depend on
 * the rate use the one in force when they are set, so prepare comes first.
 */
#include "dsp/flanger.h"

#include <algorithm>
#include <cmath>

namespace vzor::dsp {
namespace {

// Every delay the flanger reads stays inside its line with room for the cubic.
double limitDelay(double d) {
    return d > 16380.0 ? 16380.0 : std::max(d, 2.0);
}

}  // namespace

void Flanger::clearState() {
    for (Channel& c : channels_) {
        c.samples.fill(0.0);
        c.lastWet = 0.0;
        c.feedback.clear();
    }
    writeIndex_ = 0;
    lfo_.restart(stereo_ != 0);
}

void Flanger::prepare(double sampleRate) {
    recordPrepare(sampleRate);
    // As with the phaser, the step per sample stays what the Rate value made it.
    if (lfo_.step == 0.0) lfo_.step = kTwoPi * 0.3 / sampleRate_;
    manualDelay_ = manualMs_ * 0.001 * sampleRate_;
    dcCoefficient_ = dcBlockerCoefficient(100.0, sampleRate_);
    lowpassCoefficient_ = onePoleLowpassCoefficient(9000.0, sampleRate_);
    prepareLines(sampleRate_);
    clearState();
}

void Flanger::reset() {
    recordReset();
    clearState();
}

void Flanger::setParameter(int index, double value) {
    double v = 0.0;
    if (!recordValue(index, value, v)) return;
    switch (index) {
        // 0.05 to 8 Hz, about 0.63 Hz at v 0.5, as radians per sample. Prepare keeps a step that
        // is not zero, so a new rate needs this value given again.
        case 0: lfo_.step = kTwoPi * 0.05 * std::pow(160.0, v) / sampleRate_; break;
        case 1: depth_ = 2.0 * v; break;
        case 2: feedback_ = 0.97 * v; break;
        case 3:
            // 0.5 to 12 ms, 2.45 ms at v 0.5. The milliseconds are kept so that prepare can
            // convert them at a new rate.
            manualMs_ = 0.5 * std::pow(24.0, v);
            manualDelay_ = manualMs_ * 0.001 * sampleRate_;
            break;
        case 4: {
            const int stereo = choice(v, 1);
            if (stereo != stereo_) {
                stereo_ = stereo;
                lfo_.switchStereo(stereo != 0);
            }
            break;
        }
        case 5: mix_ = v; break;
        case 6: colour_ = v < 0.5 ? 1.0 : -1.0; break;
        case 7: throughZero_ = v >= 0.5 ? 1 : 0; break;
        default: break;
    }
}

double Flanger::processChannel(Channel& c, double input, double triangle) {
    // The sweep is in octaves: with 96 samples of manual delay and depth 2, a triangle of 1 gives
    // 384 samples and -1 gives 24.
    const double delay = limitDelay(std::exp2(triangle * depth_) * manualDelay_);
    const double fed = c.feedback.process(c.lastWet, dcCoefficient_, lowpassCoefficient_);
    c.samples[static_cast<std::size_t>(writeIndex_)] = fastTanh(fed * feedback_) * colour_ + input;
    // Reads after this sample's write.
    const double wet = readHermite(c.samples.data(), kLineLength, writeIndex_, delay);
    c.lastWet = wet;
    // At a triangle of 0 both taps read the same point, so with colour -1 they cancel and only the
    // (1 - mix) share of the input remains.
    const double ref =
        throughZero_ != 0 ? readHermite(c.samples.data(), kLineLength, writeIndex_, limitDelay(manualDelay_)) : input;
    return (colour_ * wet + ref) * 0.5 * mix_ + (1.0 - mix_) * input;
}

bool Flanger::quiet() const {
    double states[8];
    for (std::size_t c = 0; c < 2; ++c) {
        const Channel& ch = channels_[c];
        const double s[4] = {ch.lastWet, ch.feedback.dcInput, ch.feedback.dcOutput, ch.feedback.lowpass};
        std::copy_n(s, 4, states + 4 * c);
    }
    return AllZeroBits(states, 8) && linesSilent(sampleRate_);
}

void Flanger::skipSilence(int n) {
    recordSamples(n);
    if (channels_[0].samples.data() == nullptr) return;
    double triangleLeft = 0.0, triangleRight = 0.0;
    // Stepped one by one, so the phases take the same roundings as in n calls of process.
    for (int s = 0; s < n; ++s) lfo_.next(triangleLeft, triangleRight);
    // The mask wraps because the length is a power of two: 16380 + 10 becomes 6.
    writeIndex_ = (writeIndex_ + n) & (kLineLength - 1);
}

void Flanger::process(double& left, double& right) {
    recordSample();
    if (channels_[0].samples.data() == nullptr) return;
    double triL = 0.0, triR = 0.0;
    lfo_.next(triL, triR);
    left = processChannel(channels_[0], left, triL);
    right = processChannel(channels_[1], right, triR);
    writeIndex_ = (writeIndex_ + 1) & (kLineLength - 1);
}

}  // namespace vzor::dsp
