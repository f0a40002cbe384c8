/*
 * Thickens a stereo signal by mixing it with up to four copies read from delay lines at slowly
 * swept distances. prepare and setParameter turn the controls into phase steps, depths and
 * coefficients, so that process has none of them to work out. For each sample, process reads the
 * voices' taps, sends their average through a filter and a saturator back into the lines along
 * with the input, then widens the voices and mixes them with the dry signal. Both channels share
 * one write index.
 */
#include "dsp/digital_chorus.h"

#include <algorithm>
#include <cmath>

namespace vzor::dsp {

// The voices spread evenly over +-5 % x detune around the rate; a lone voice
// runs at the rate itself.
void DigitalChorus::updateVoiceRates() {
    for (int i = 0; i < kMaxVoices; ++i) {
        double factor = 1.0;
        // With three voices and full detune the factors are 0.95, 1 and 1.05. The test for more
        // than one voice also keeps voices_ - 1 from being a zero divisor.
        if (voices_ > 1 && i < voices_) factor = 1.0 + (2.0 * i / (voices_ - 1) - 1.0) * detune_ * 0.05;
        lfoSteps_[static_cast<std::size_t>(i)] = kTwoPi * rateHz_ * factor / sampleRate_;
    }
}

void DigitalChorus::clearState() {
    for (Channel& c : channels_) {
        c.samples.fill(0.0);
        c.feedback.clear();
    }
    writeIndex_ = 0;
    for (int i = 0; i < kMaxVoices; ++i) {
        // Starting phases are evenly spaced, so four voices begin a quarter turn apart instead of
        // sweeping in step.
        lfoPhases_[static_cast<std::size_t>(i)] = voices_ > 1 ? kTwoPi * i / voices_ : 0.0;
    }
}

void DigitalChorus::prepare(double sampleRate) {
    recordPrepare(sampleRate);
    baseDelaySamples_ = std::min(4096.0, 0.007 * sampleRate_);
    dcCoefficient_ = dcBlockerCoefficient(100.0, sampleRate_);
    lowpassCoefficient_ = onePoleLowpassCoefficient(9000.0, sampleRate_);
    updateVoiceRates();
    prepareLines(sampleRate_);
    clearState();
}

void DigitalChorus::reset() {
    recordReset();
    clearState();
}

void DigitalChorus::setParameter(int index, double value) {
    double v = 0.0;
    if (!recordValue(index, value, v)) return;
    switch (index) {
        case 0:
            rateHz_ = 0.05 * std::pow(120.0, v);
            updateVoiceRates();
            break;
        case 1:
            // A tap swings between the base delay and base plus depth, so the cap keeps the
            // longest tap inside the line. At 48 kHz the base is 336 samples and the full depth
            // 720, reaching 1056 of 8192.
            depthSamples_ = std::min(std::max(0.0, kLineLength - baseDelaySamples_ - 4.0), v * 0.015 * sampleRate_);
            break;
        case 2: width_ = 2.0 * v; break;
        case 3: feedback_ = 0.7 * v; break;
        case 4: mix_ = v; break;
        case 5: {
            const int voices = choice(v, 3) + 1;
            if (voices != voices_) {
                voices_ = voices;
                updateVoiceRates();  // the phases run on where they are
            }
            break;
        }
        case 6:
            detune_ = v;
            updateVoiceRates();
            break;
        default: break;
    }
}

bool DigitalChorus::quiet() const {
    const auto& a = channels_[0].feedback;
    const auto& b = channels_[1].feedback;
    // The LFO phases are left out because silent lines read as zero wherever the taps stand.
    const double states[6] = {a.dcInput, a.dcOutput, a.lowpass, b.dcInput, b.dcOutput, b.lowpass};
    return AllZeroBits(states, 6) && linesSilent(sampleRate_);
}

void DigitalChorus::skipSilence(int n) {
    recordSamples(n);
    if (channels_[0].samples.data() == nullptr) return;
    const int voices = std::clamp(voices_, 1, kMaxVoices);
    for (int i = 0; i < voices; ++i) {
        double& phase = lfoPhases_[static_cast<std::size_t>(i)];
        const double step = lfoSteps_[static_cast<std::size_t>(i)];
        // Stepped sample by sample as in process: one jump of n steps would round differently and
        // leave the phase elsewhere.
        for (int s = 0; s < n; ++s) phase = advancePhase(phase, step);
    }
    // The mask wraps the index because the length is a power of two: 8190 + 5 becomes 3.
    writeIndex_ = (writeIndex_ + n) & (kLineLength - 1);
}

void DigitalChorus::process(double& left, double& right) {
    recordSample();
    if (channels_[0].samples.data() == nullptr) return;
    double sumL = 0.0, sumR = 0.0;
    const int voices = std::clamp(voices_, 1, kMaxVoices);
    for (int i = 0; i < voices; ++i) {
        double& phase = lfoPhases_[static_cast<std::size_t>(i)];
        const double s = std::sin(phase);
        // Half a turn from the left, so the right tap is shortest when the left is longest.
        const double sR = std::sin(phase + kTwoPi * 0.5);
        phase = advancePhase(phase, lfoSteps_[static_cast<std::size_t>(i)]);
        const double dl = std::max(1.0, (s + 1.0) * depthSamples_ * 0.5 + baseDelaySamples_);
        const double dr = std::max(1.0, (sR + 1.0) * depthSamples_ * 0.5 + baseDelaySamples_);
        // Read before this sample is written.
        sumL += readLinear(channels_[0].samples.data(), kLineLength, writeIndex_, dl);
        sumR += readLinear(channels_[1].samples.data(), kLineLength, writeIndex_, dr);
    }
    double wetL = sumL, wetR = sumR, feedL = sumL, feedR = sumR;
    if (voices > 1) {
        // The wet sum is scaled by the root of the voice count, but the feedback takes the plain
        // average, so that more voices do not raise the loop gain. Four voices give factors of 0.5
        // and 0.25.
        const double norm = 1.0 / std::sqrt(static_cast<double>(voices));
        wetL = sumL * norm;
        wetR = sumR * norm;
        feedL = sumL / voices;
        feedR = sumR / voices;
    }
    const double inputs[2] = {left, right};
    const double feeds[2] = {feedL, feedR};
    for (int c = 0; c < 2; ++c) {
        Channel& ch = channels_[static_cast<std::size_t>(c)];
        const double fed = ch.feedback.process(feeds[c], dcCoefficient_, lowpassCoefficient_);
        // The input joins after the saturation, so only the fed-back part is bent.
        ch.samples[static_cast<std::size_t>(writeIndex_)] = fastTanh(feedback_ * fed) + inputs[c];
    }
    writeIndex_ = (writeIndex_ + 1) & (kLineLength - 1);
    const double mid = (wetL + wetR) * 0.5;
    // Width scales only the difference between the channels: 0 gives mono, 1 leaves the voices as
    // they are, 2 doubles the difference.
    const double side = (wetL - wetR) * 0.5 * width_;
    left = (mid + side) * mix_ + (1.0 - mix_) * left;
    right = (mid - side) * mix_ + (1.0 - mix_) * right;
}

}  // namespace vzor::dsp
