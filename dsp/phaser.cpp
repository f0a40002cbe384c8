/*
 * Sweeps a phaser's notches by passing each channel through a run of allpass sections and
 * averaging the result with the input. For each sample the LFO gives one triangle value per
 * channel, which sets the centre frequency and from it the coefficients the channel's sections
 * share. The last output returns through a filter and a saturator into the next sample. The
 * silence methods look at the same sections that processing uses.
 */
#include "dsp/phaser.h"

#include <algorithm>
#include <cmath>

namespace vzor::dsp {
namespace {

// Sections for each Stages choice (the editor counts allpass orders: 4, 6, 8, 12).
constexpr int kSectionsOfChoice[4] = {2, 3, 4, 6};

}  // namespace

// For a frequency below half the rate and a sharpness of at least 0.5, alpha stays within 0..1 and
// so does a2. At a quarter of the rate with sharpness 0.5, alpha is 1 and both coefficients are
// practically 0, so a section only delays by two samples.
Phaser::Coefficients Phaser::allpassCoefficients(double frequencyHz, double sharpness, double sampleRate) {
    const double w0 = kTwoPi * frequencyHz / sampleRate;
    const double alpha = std::sin(w0) / (2.0 * sharpness);
    const double a2 = (1.0 - alpha) / (1.0 + alpha);
    return {-std::cos(w0) * (1.0 + a2), a2};
}

void Phaser::clearState() {
    for (Channel& c : channels_) c = Channel{};
    lfo_.restart(stereo_ != 0);
}

void Phaser::prepare(double sampleRate) {
    recordPrepare(sampleRate);
    // The step per sample stays what the Rate value made it; 0.4 Hz only when
    // no rate was ever set.
    if (lfo_.step == 0.0) lfo_.step = kTwoPi * 0.4 / sampleRate_;
    dcCoefficient_ = dcBlockerCoefficient(140.0, sampleRate_);
    lowpassCoefficient_ = onePoleLowpassCoefficient(9000.0, sampleRate_);
    clearState();
}

void Phaser::reset() {
    recordReset();
    clearState();
}

void Phaser::setParameter(int index, double value) {
    double v = 0.0;
    if (!recordValue(index, value, v)) return;
    switch (index) {
        case 0: lfo_.step = kTwoPi * 0.05 * std::pow(200.0, v) / sampleRate_; break;
        case 1: depth_ = v; break;
        case 2: feedback_ = 0.97 * v; break;
        case 3: sections_ = kSectionsOfChoice[choice(v, 3)]; break;
        case 4: centreHz_ = 200.0 * std::pow(20.0, v); break;
        case 5: {
            const int stereo = choice(v, 1);
            // The same choice given again leaves the LFO phases alone.
            if (stereo != stereo_) {
                stereo_ = stereo;
                lfo_.switchStereo(stereo != 0);
            }
            break;
        }
        case 6: mix_ = v; break;
        // Runs from 0.5 to 4; the lower end keeps alpha in allpassCoefficients at 1 or less.
        case 7: sharpness_ = 0.5 * std::pow(8.0, v); break;
        default: break;
    }
}

double Phaser::processAllpassChain(Channel& c, double x, const Coefficients& k) const {
    const int count = std::clamp(sections_, 1, kMaxSections);
    for (int i = 0; i < count; ++i) {
        Section& s = c.sections[static_cast<std::size_t>(i)];
        const double y = k.a2 * x + k.a1 * s.x1 + s.x2 - k.a1 * s.y1 - k.a2 * s.y2;
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        x = y;
    }
    return x;
}

double Phaser::processChannel(Channel& c, double input, double triangle) {
    // At full depth the triangle's ends move the centre by a factor of 8: 700 Hz goes to 5600 or
    // 87.5 Hz.
    double frequency = centreHz_ * std::exp2(depth_ * triangle * 3.0);
    // The ceiling stays under half the rate, so the sine in alpha remains positive; at 48 kHz it
    // is 21600 Hz.
    frequency = frequency > 0.45 * sampleRate_ ? 0.45 * sampleRate_ : std::max(frequency, 20.0);
    const Coefficients k = allpassCoefficients(frequency, sharpness_, sampleRate_);
    const double fed = c.feedback.process(c.lastOutput, dcCoefficient_, lowpassCoefficient_);
    const double chainInput = fastTanh(fed * feedback_) + input;
    c.lastOutput = processAllpassChain(c, chainInput, k);
    // Where the chain shifts the phase by half a turn, the sum cancels and leaves a notch; a mix
    // of 0 gives back the input.
    return (c.lastOutput + input) * 0.5 * mix_ + (1.0 - mix_) * input;
}

// Silence through +0 states gives +0: every section's a2 is at least +0
// (alpha stays within 0..1), so its first product is +0 and no sum of the
// section can turn to -0. Sections out of use are left out: process leaves
// them as they are, and so does a skip.
bool Phaser::quiet() const {
    const int count = std::clamp(sections_, 1, kMaxSections);
    for (const Channel& c : channels_) {
        const double states[4] = {c.lastOutput, c.feedback.dcInput, c.feedback.dcOutput, c.feedback.lowpass};
        if (!AllZeroBits(states, 4)) return false;
        for (int i = 0; i < count; ++i) {
            const Section& s = c.sections[static_cast<std::size_t>(i)];
            const double memory[4] = {s.x1, s.x2, s.y1, s.y2};
            if (!AllZeroBits(memory, 4)) return false;
        }
    }
    return true;
}

void Phaser::settle() {
    const int count = std::clamp(sections_, 1, kMaxSections);
    for (Channel& c : channels_) {
        SettleStates(c.lastOutput, c.feedback.dcInput, c.feedback.dcOutput, c.feedback.lowpass);
        for (int i = 0; i < count; ++i) {
            Section& s = c.sections[static_cast<std::size_t>(i)];
            SettleStates(s.x1, s.x2, s.y1, s.y2);
        }
    }
}

// With zero states and silent input, process would move only the sample count and the LFO, so a
// skip advances just these.
void Phaser::skipSilence(int n) {
    recordSamples(n);
    lfo_.skip(n);
}

void Phaser::process(double& left, double& right) {
    recordSample();
    double triL = 0.0, triR = 0.0;
    lfo_.next(triL, triR);
    left = processChannel(channels_[0], left, triL);
    right = processChannel(channels_[1], right, triR);
}

}  // namespace vzor::dsp
