/*
 * Feeds the mono sum of the input through two modulated delay lines and blends the result back
 * over the stereo input. applyModelMode turns the table row of the current model and mode into the
 * coefficients the per-sample code reads, so it runs again when the sample rate, model or mode
 * changes. It ends in updateNormaliser, because the output level depends on the row's gains as
 * well as on the width. process advances one LFO shared by both lines, while each line keeps its
 * own filter states and write position.
 */
#include "dsp/synth_chorus.h"

#include <algorithm>

namespace vzor::dsp {
namespace {

// One row per model and mode: the unit's LFO rate, delay and clock swing, the
// levels around the line and its two anti-aliasing filters.
struct SynthChorusModel {
    double lfoHz, delaySeconds, depth, wet, dry, input, inputLowpassHz, outputLowpassHz, spread;
};
// The three modes of a model stand together; the row index in applyModelMode relies on this order.
constexpr SynthChorusModel kSynthChorusModels[6] = {
    {0.51, 0.0072, 0.16, 0.86, 0.92, 1.18, 7200.0, 5200.0, 1.0},   // 60, I
    {0.86, 0.0067, 0.24, 0.94, 0.9, 1.24, 7200.0, 5200.0, 1.0},    // 60, II
    {7.1, 0.0058, 0.12, 0.72, 0.95, 1.12, 7600.0, 5600.0, 1.04},   // 60, I+II
    {0.6, 0.0066, 0.18, 0.88, 0.9, 1.1, 8400.0, 6300.0, 1.08},     // 106, I
    {1.08, 0.0061, 0.28, 1.0, 0.88, 1.14, 8500.0, 6500.0, 1.14},   // 106, II
    {6.7, 0.0053, 0.15, 0.8, 0.92, 1.08, 9000.0, 7000.0, 1.16},    // 106, I+II
};

}  // namespace

void SynthChorus::applyModelMode() {
    // Model 1 with mode 1 gives 1 * 3 + 1 = 4, the fifth row.
    const SynthChorusModel& row = kSynthChorusModels[std::clamp(model_, 0, 1) * 3 + std::clamp(mode_, 0, 2)];
    // The fraction is kept for the interpolated read: 48000 Hz * 0.0072 s = 345.6 samples.
    baseDelaySamples_ = sampleRate_ * row.delaySeconds;
    depth_ = row.depth;
    wetGain_ = row.wet;
    dryGain_ = row.dry;
    inputGain_ = row.input;
    spread_ = row.spread;
    inputCoefficient_ = onePoleLowpassCoefficient(row.inputLowpassHz, sampleRate_);
    outputCoefficient_ = onePoleLowpassCoefficient(row.outputLowpassHz, sampleRate_);
    lfoStep_ = kTwoPi * row.lfoHz / sampleRate_;
    updateNormaliser();
}

// A wide image adds side level; the normaliser takes it back out, but never
// raises the level when the width is small.
void SynthChorus::updateNormaliser() {
    // First row at width 1: 1 / (1.18 * 0.86 + 0.92), about 0.517.
    normaliser_ = 1.0 / (std::max(1.0, spread_ * width_) * inputGain_ * wetGain_ + dryGain_);
}

void SynthChorus::prepare(double sampleRate) {
    recordPrepare(sampleRate);
    applyModelMode();
    prepareLines(sampleRate_);
    left_.clear();
    right_.clear();
    lfoPhase_ = 0.0;
}

void SynthChorus::reset() {
    recordReset();
    left_.clear();
    right_.clear();
    lfoPhase_ = 0.0;
}

void SynthChorus::setParameter(int index, double value) {
    double v = 0.0;
    if (!recordValue(index, value, v)) return;
    switch (index) {
        case 0: {
            const int model = choice(v, 1);
            if (model != model_) {
                model_ = model;
                applyModelMode();
            }
            break;
        }
        case 1: {
            const int mode = choice(v, 2);
            if (mode != mode_) {
                mode_ = mode;
                applyModelMode();
            }
            break;
        }
        case 2:
            width_ = 2.0 * v;
            updateNormaliser();
            break;
        case 3: amount_ = v; break;
        default: break;
    }
}

double SynthChorus::processDelayLine(Line& line, double x, double m) {
    line.inputLowpass += (x - line.inputLowpass) * inputCoefficient_;
    line.samples[static_cast<std::size_t>(line.writeIndex)] = line.inputLowpass;
    // A faster clock shortens the delay: 345.6 samples at depth 0.16 become about 298 for m = 1
    // and 411 for m = -1.
    const double clock = std::clamp(1.0 + m * depth_, 0.55, 1.55);
    const double delay = std::clamp(baseDelaySamples_ / clock, 1.0, 4092.0);
    // Read after the write: a delay of d is the sample written d samples ago.
    const double read = readLinear(line.samples.data(), kLineLength, line.writeIndex, delay);
    // The mask wraps 4095 to 0 and needs a power-of-two line length.
    line.writeIndex = (line.writeIndex + 1) & (kLineLength - 1);
    line.outputLowpass += (read - line.outputLowpass) * outputCoefficient_;
    return line.outputLowpass;
}

void SynthChorus::process(double& left, double& right) {
    recordSample();
    if (left_.samples.data() == nullptr) return;
    const double mono = (left + right) * 0.5;
    const double x = mono * inputGain_;
    const double lfo = triangleLfo(lfoPhase_);
    lfoPhase_ = advancePhase(lfoPhase_, lfoStep_);
    const double wetL = processDelayLine(left_, x, lfo);
    // Both lines get the same x, so the negated LFO is what makes the two sides differ.
    const double wetR = processDelayLine(right_, x, -lfo);
    const double mid = (wetL + wetR) * 0.5;
    const double side = (wetL - wetR) * 0.5 * width_ * spread_;
    // The dry part is the mono sum, so at amount 1 the input's own stereo image is gone; at amount
    // 0 left passes unchanged.
    left = ((mid + side) * wetGain_ + mono * dryGain_) * normaliser_ * amount_ + (1.0 - amount_) * left;
    right = ((mid - side) * wetGain_ + mono * dryGain_) * normaliser_ * amount_ + (1.0 - amount_) * right;
}

}  // namespace vzor::dsp
