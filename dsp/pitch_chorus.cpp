/*
 * Detunes two voices by reading delay lines through moving taps. Both voices take the mono sum of
 * the input; each writes it with its filtered feedback into its own circular line, then crossfades
 * two taps that drift against the write position. Voice a goes to the left and voice b to the
 * right, mixed with the dry signal. The lines exist only after prepare has fixed their length, and
 * until then process leaves the audio as it is.
 */
#include "dsp/pitch_chorus.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vzor::dsp {
namespace {

constexpr double kTapCycle = 2048.0;        // samples per tap sweep
constexpr double kTapStartDelay = 1024.0;   // where a tap's delay restarts
constexpr int kTapRoom = 4112;              // what the taps need beyond the base delay

}  // namespace

// At 48 kHz this is 96 + 24000 + 4160 = 28256 samples: the greatest modulation, the longest base
// delay and room for the taps.
int PitchChorus::lineLengthFor(double sampleRate) {
    const double r = effectSampleRate(sampleRate);
    return static_cast<int>(std::trunc(0.002 * r)) + static_cast<int>(std::trunc(0.5 * r)) + 4160;
}

std::size_t PitchChorus::lineDoubles(double sampleRate) const {
    return 2 * static_cast<std::size_t>(lineLengthFor(sampleRate));
}

void PitchChorus::layOutLines() {
    a_.line = lineLength_ > 0 ? lineStorage(sampleRate_) : nullptr;  // none before the first prepare
    // Voice b takes the second half of the storage, which lineDoubles sizes for two lines.
    b_.line = a_.line != nullptr ? a_.line + lineLength_ : nullptr;
}

void PitchChorus::clearVoice(Voice& v) {
    if (v.line != nullptr) std::fill(v.line, v.line + lineLength_, 0.0);
    v.writeIndex = 0;
    v.tapPhase1 = 0.0;
    // Half a cycle apart, one tap is at full weight when the other restarts at weight 0, which
    // hides the jump in its delay.
    v.tapPhase2 = 0.5;
    v.tapDelay1 = kTapStartDelay;
    v.tapDelay2 = kTapStartDelay;
    v.lfoPhase = 0.0;
    v.lastOutput = 0.0;
    v.feedbackLowpass = 0.0;
}

void PitchChorus::clearVoices() {
    clearVoice(a_);
    clearVoice(b_);
    // Opposite LFO phases lengthen one voice's delay while the other's shortens.
    b_.lfoPhase = std::numbers::pi;
}

void PitchChorus::prepare(double sampleRate) {
    recordPrepare(sampleRate);
    // The length must be known before the lines are had, since layOutLines places voice b by it.
    lineLength_ = lineLengthFor(sampleRate_);
    prepareLines(sampleRate_);
    lfoStep_ = kTwoPi * rateHz_ / sampleRate_;
    modulationDepth_ = 2.0 * depth_ * 0.001 * sampleRate_;
    feedbackCoefficient_ = onePoleLowpassCoefficient(6000.0, sampleRate_);
    clearVoices();
}

void PitchChorus::reset() {
    recordReset();
    clearVoices();
}

// With the line length of the rate in force: before the first prepare that
// is none, so the delay is 0 until the value comes again.
void PitchChorus::setBaseDelay(Voice& v, double ms) {
    // At 48 kHz the room is 28256 - 4112 = 24144 samples, so the longest delay of 500 ms, 24000
    // samples, fits uncut.
    const double room = std::max(0.0, static_cast<double>(lineLength_) - kTapRoom);
    v.baseDelay = std::min(ms * 0.001 * sampleRate_, room);
}

void PitchChorus::setParameter(int index, double value) {
    double v = 0.0;
    if (!recordValue(index, value, v)) return;
    switch (index) {
        case 0:
            // The value spans 50 cents either way: 0.5 gives ratio 1 and no shift, 1 gives about
            // 1.0293.
            pitchACents_ = (v - 0.5) * 100.0;
            a_.ratio = std::exp2(pitchACents_ / 1200.0);
            break;
        case 1:
            pitchBCents_ = (v - 0.5) * 100.0;
            b_.ratio = std::exp2(pitchBCents_ / 1200.0);
            break;
        case 2:
            delayAMs_ = 500.0 * v;
            setBaseDelay(a_, delayAMs_);
            break;
        case 3:
            delayBMs_ = 500.0 * v;
            setBaseDelay(b_, delayBMs_);
            break;
        case 4:
            depth_ = v;
            modulationDepth_ = 2.0 * v * 0.001 * sampleRate_;
            break;
        case 5:
            rateHz_ = 0.05 * std::pow(120.0, v);
            lfoStep_ = kTwoPi * rateHz_ / sampleRate_;
            break;
        // The two tap weights add up to at most about 1.414, so 0.7 keeps their product with the
        // feedback near 0.99, below one.
        case 6: feedback_ = 0.7 * v; break;
        case 7: mix_ = v; break;
        default: break;
    }
}

double PitchChorus::readCubic(const Voice& v, double delay) const {
    return readHermite(v.line, lineLength_, v.writeIndex, delay);
}

// A ratio above 1 shortens the tap delays and raises the pitch.
void PitchChorus::advanceTaps(Voice& v) {
    v.tapPhase1 += 1.0 / kTapCycle;
    // At ratio 1.0293 a tap's delay falls by about 60 samples in a full cycle, from 1024 to 964,
    // then starts again.
    v.tapDelay1 -= v.ratio - 1.0;
    if (v.tapPhase1 >= 1.0) {
        v.tapPhase1 -= 1.0;
        v.tapDelay1 = kTapStartDelay;
    }
    v.tapPhase2 += 1.0 / kTapCycle;
    v.tapDelay2 -= v.ratio - 1.0;
    if (v.tapPhase2 >= 1.0) {
        v.tapPhase2 -= 1.0;
        v.tapDelay2 = kTapStartDelay;
    }
}

void PitchChorus::skipTaps(Voice& v, int n) {
    // Each tap's phase and delay move together, by whole runs where both
    // keep one rounded increment and the phase stays below its wrap (see
    // uniformSteps), otherwise a sample at a time as advanceTaps.
    const double phaseStep = 1.0 / kTapCycle;
    const double delayStep = -(v.ratio - 1.0);
    auto skip = [&](double& phase, double& delay) {
        for (long left = n; left > 0;) {
            double phaseIncrement = 0.0, delayIncrement = 0.0;
            long k = std::min(uniformSteps(phase, phaseStep, left, phaseIncrement),
                              uniformSteps(delay, delayStep, left, delayIncrement));
            while (k > 0 && phase + static_cast<double>(k) * phaseIncrement >= 1.0) k /= 2;
            // Close to the wrap the halving brings k to 0: at phase 2047/2048 even one step
            // reaches 1, so the single step below does the restart.
            if (k > 0) {
                phase += static_cast<double>(k) * phaseIncrement;
                delay += static_cast<double>(k) * delayIncrement;
                left -= k;
                continue;
            }
            phase += phaseStep;
            delay -= v.ratio - 1.0;
            if (phase >= 1.0) {
                phase -= 1.0;
                delay = kTapStartDelay;
            }
            --left;
        }
    };
    skip(v.tapPhase1, v.tapDelay1);
    skip(v.tapPhase2, v.tapDelay2);
}

void PitchChorus::advanceLfos() {
    a_.lfoPhase = advancePhase(a_.lfoPhase, lfoStep_);
    b_.lfoPhase = advancePhase(b_.lfoPhase, lfoStep_);
}

bool PitchChorus::quiet() const {
    const double states[4] = {a_.lastOutput, a_.feedbackLowpass, b_.lastOutput, b_.feedbackLowpass};
    return AllZeroBits(states, 4) && linesSilent(sampleRate_);
}

void PitchChorus::skipSilence(int n) {
    recordSamples(n);
    // Without lines process only counts the sample, so a skip leaves the phases alone too.
    if (a_.line == nullptr) return;
    a_.lfoPhase = advancePhase(a_.lfoPhase, lfoStep_, n);
    b_.lfoPhase = advancePhase(b_.lfoPhase, lfoStep_, n);
    skipTaps(a_, n);
    skipTaps(b_, n);
    // Widened before the sum, so that a large n cannot overflow int.
    for (Voice* v : {&a_, &b_}) v->writeIndex = static_cast<int>((v->writeIndex + static_cast<long long>(n)) % lineLength_);
}

double PitchChorus::processVoice(Voice& v, double x, double m) {
    v.feedbackLowpass += (v.lastOutput - v.feedbackLowpass) * feedbackCoefficient_;
    const int length = lineLength_;
    // Written before the taps read, so the line already holds this sample when they do.
    v.line[static_cast<std::size_t>(v.writeIndex)] = v.feedbackLowpass * feedback_ + x;
    advanceTaps(v);
    const double r2 = readCubic(v, v.tapDelay2 + m + v.baseDelay);
    const double r1 = readCubic(v, v.tapDelay1 + m + v.baseDelay);
    // With the phases half a cycle apart, the squares of the two weights sum to 1.
    const double out = r1 * std::sin(std::numbers::pi * v.tapPhase1) + r2 * std::sin(std::numbers::pi * v.tapPhase2);
    v.lastOutput = out;
    v.writeIndex = (v.writeIndex + 1) % length;
    return out;
}

void PitchChorus::process(double& left, double& right) {
    recordSample();
    if (a_.line == nullptr) return;
    const double mono = (left + right) * 0.5;
    const double mA = std::sin(a_.lfoPhase) * modulationDepth_;
    const double mB = std::sin(b_.lfoPhase) * modulationDepth_;
    advanceLfos();
    const double a = processVoice(a_, mono, mA);
    const double b = processVoice(b_, mono, mB);
    // An equal-power mix: 0 gives the dry signal alone, 0.5 gives both at about 0.707.
    const double wet = std::sin(mix_ * std::numbers::pi * 0.5);
    const double dry = std::cos(mix_ * std::numbers::pi * 0.5);
    left = wet * a + dry * left;
    right = wet * b + dry * right;
}

}  // namespace vzor::dsp
