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
    prepareLines(sampleRate_);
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
    if (voices_[0].samples.data() == nullptr) return;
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

namespace {

// The two voices side by side in one register: each lane takes the
// operations of processVoice in their order, so each is the scalar result.
using VoicePair = double __attribute__((vector_size(16)));
using IndexPair = int __attribute__((vector_size(8)));
using BitsPair = long long __attribute__((vector_size(16)));

}  // namespace

// The voices run together over the block, their filter states and
// coefficients held in registers: the samples are those of process. Their
// write indices are equal (they start at 0 together and each sample moves
// both), so one serves them.
void StudioChorus::processBlock(double* left, double* right, int n) {
    recordSamples(n);
    if (voices_[0].samples.data() == nullptr) return;
    Voice& a = voices_[0];
    Voice& b = voices_[1];
    const VoicePair dcCoefficient = {dcCoefficient_, dcCoefficient_};
    const VoicePair lowpassCoefficient = {lowpassCoefficient_, lowpassCoefficient_};
    const VoicePair attack = {attackCoefficient_, attackCoefficient_};
    const VoicePair release = {releaseCoefficient_, releaseCoefficient_};
    const BitsPair magnitude = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL};
    constexpr double kLength = kLineLength;
    VoicePair dcInput = {a.dcInput, b.dcInput};
    VoicePair dcOutput = {a.dcOutput, b.dcOutput};
    VoicePair inputLowpass = {a.inputLowpass, b.inputLowpass};
    VoicePair outputLowpass = {a.outputLowpass, b.outputLowpass};
    VoicePair envelope = {a.envelope, b.envelope};
    int w = a.writeIndex;
    // The triangle's offsets are worked out first, a stretch at a time: its
    // two library calls may change every vector register, so without them
    // the voices' loop keeps its states in registers.
    constexpr int kStretch = 64;
    double offsets[kStretch];
    for (int start = 0; start < n; start += kStretch) {
        const int count = std::min(n - start, kStretch);
        for (int s = 0; s < count; ++s) {
            const double lfo = (2.0 / std::numbers::pi) * std::asin(std::sin(lfoPhase_));
            lfoPhase_ = advancePhase(lfoPhase_, lfoStep_);
            offsets[s] = lfo * depthSamples_;
        }
        double* l = left + start;
        double* r = right + start;
        for (int s = 0; s < count; ++s) {
            const double m = offsets[s];
            const VoicePair x = {l[s], r[s]};
            dcOutput = dcCoefficient * (dcOutput + x - dcInput);
            dcInput = x;
            inputLowpass += (dcOutput - inputLowpass) * lowpassCoefficient;
            const VoicePair level = reinterpret_cast<VoicePair>(reinterpret_cast<BitsPair>(inputLowpass) & magnitude);
            const VoicePair c = level > envelope ? attack : release;
            envelope = (1.0 - c) * level + c * envelope;
            const VoicePair companding = __builtin_ia32_sqrtpd(1.0 + kCompanderAmount * envelope);
            const VoicePair in = inputLowpass * kLineGain / companding;
            a.samples[static_cast<std::size_t>(w)] = in[0];
            b.samples[static_cast<std::size_t>(w)] = in[1];
            // readLinear at max(d, 1) with w inside the line: the distance
            // held to 0..length, the position wrapped with one addition.
            VoicePair d = {delaySamples_ + m, delaySamples_ - m};
            d = d < 1.0 ? 1.0 : d;
            d = d > 0.0 ? (d < kLength ? d : kLength) : 0.0;
            VoicePair p = static_cast<double>(w) - d;
            p = p < 0.0 ? p + kLength : p;
            p = p >= 0.0 && p < kLength ? p : 0.0;
            const IndexPair i = __builtin_convertvector(p, IndexPair);
            const VoicePair f = p - __builtin_convertvector(i, VoicePair);
            const IndexPair i1 = i + 1 < kLineLength ? i + 1 : 0;
            const VoicePair before = {a.samples[static_cast<std::size_t>(i[0])], b.samples[static_cast<std::size_t>(i[1])]};
            const VoicePair after = {a.samples[static_cast<std::size_t>(i1[0])], b.samples[static_cast<std::size_t>(i1[1])]};
            const VoicePair read = (1.0 - f) * before + f * after;
            w = (w + 1) & (kLineLength - 1);
            outputLowpass += (read - outputLowpass) * lowpassCoefficient;
            const VoicePair y = outputLowpass * companding / kLineGain;
            const double mid = (y[0] + y[1]) * 0.5 * 0.8;
            const double side = (y[0] - y[1]) * 0.5 * width_ * 1.8;
            l[s] = (mid + side) * wetLevel_ + l[s];
            r[s] = (mid - side) * wetLevel_ + r[s];
        }
    }
    a.dcInput = dcInput[0], b.dcInput = dcInput[1];
    a.dcOutput = dcOutput[0], b.dcOutput = dcOutput[1];
    a.inputLowpass = inputLowpass[0], b.inputLowpass = inputLowpass[1];
    a.outputLowpass = outputLowpass[0], b.outputLowpass = outputLowpass[1];
    a.envelope = envelope[0], b.envelope = envelope[1];
    a.writeIndex = b.writeIndex = w;
}

}  // namespace vzor::dsp
