#include <algorithm>
#include <cmath>

#include "dsp/effect_math.h"
#include "dsp/reverb_core.h"

namespace vzor::dsp {
namespace {

// The two lines of a pair side by side in one register.
using LinePair = double __attribute__((vector_size(16)));
using IndexPair = int __attribute__((vector_size(8)));

constexpr double kDiffuserSeconds[4] = {0.0047, 0.0098, 0.0175, 0.0314};
constexpr double kHallDiffuserScale[4] = {0.65, 0.6, 0.55, 0.5};
constexpr double kLineSeconds[8] = {0.065, 0.078, 0.092, 0.107, 0.121, 0.134, 0.149, 0.165};
constexpr double kHallLfoHz[8] = {0.41, 0.59, 0.71, 0.89, 1.03, 1.19, 1.31, 1.49};
constexpr double kLfoDepth = 3.0;  // samples
constexpr double kTapFractions[3] = {0.6, 0.85, 1.0};
// 3 x the mean line length (0.113875 s): the gain that falls 60 dB in `seconds`.
constexpr double kHallDecayConstant = 0.341625;
constexpr double kLowCutAmount = 0.108749;

}  // namespace

HallCore::HallCore() {
    loopGain_ = 0.7;
    for (ReverbAllpass<8192>& d : diffusers_) d.coefficient = 0.5;
    setLengths();
    late_.clearFilters();
    setDamping(0.5);  // until the first damping value: never a core that is silent
}

void HallCore::setLengths() {
    for (int k = 0; k < 4; ++k) diffusers_[static_cast<std::size_t>(k)].setLength(reverbLength(sampleRate_, kDiffuserSeconds[k], 1, 8188));
    late_.setLengths(sampleRate_, kLineSeconds, 32760, kLfoDepth);
    for (std::size_t t = 0; t < 3; ++t) {
        for (std::size_t k = 0; k < 8; ++k) {
            tapDistances_[t][k] = ReverbLine<32768>::held(late_.lengths[k] * kTapFractions[t]);
        }
    }
}

void HallCore::prepare(double sampleRate) {
    sampleRate_ = sampleRate > 0.0 ? sampleRate : 48000.0;
    setLengths();
    setDiffusion(diffusion_);
    setDecay(decaySeconds_);
    late_.setLfoRates(kHallLfoHz, sampleRate_);
    lowCutCoefficient_ = onePoleLowpassCoefficient(180.0, sampleRate_);
    clearWhole();
}

void HallCore::reset() {
    for (ReverbAllpass<8192>& d : diffusers_) d.clearReadable();
    late_.clearReadable(kLfoDepth);
    lowCut_.fill(0.0);
}

std::size_t HallCore::layOut(double* base) {
    auto& d = diffusers_;
    return layOutReverbLines(base, d[0], d[1], d[2], d[3], late_);
}

bool HallCore::silent() const {
    return AllZeroBits(lowCut_.data(), 2) && late_.silent() &&
           std::all_of(diffusers_.begin(), diffusers_.end(), [](const ReverbAllpass<8192>& d) { return d.silent(); });
}

void HallCore::settle() {
    SettleStates(lowCut_[0], lowCut_[1]);
    late_.settle();
}

void HallCore::skip(int n) {
    for (ReverbAllpass<8192>& d : diffusers_) d.skip(n);
    late_.skip(n);
}

void HallCore::clearWhole() {
    for (ReverbAllpass<8192>& d : diffusers_) d.line.clearWhole();
    late_.clearWhole();
    lowCut_.fill(0.0);
}

void HallCore::setDecay(double seconds) {
    decaySeconds_ = seconds;
    const double s = seconds >= 1e-6 ? seconds : 1e-6;
    loopGain_ = std::clamp(std::pow(10.0, -kHallDecayConstant / s), 0.3, 0.99);
}

void HallCore::setDamping(double amount) {
    late_.setDamping(200.0 * std::pow(80.0, 1.0 - clampUnit(amount)), sampleRate_);
}

void HallCore::setDiffusion(double amount) {
    diffusion_ = clampUnit(amount);
    for (int k = 0; k < 4; ++k) diffusers_[static_cast<std::size_t>(k)].coefficient = diffusion_ * kHallDiffuserScale[k];
}

void HallCore::process(double in, double& outLeft, double& outRight) {
    double sines[8];
    late_.advanceLfos(sines);
    processWith(sines, in, outLeft, outRight);
}

// The LFOs' sines for a stretch first, then the samples: between the library
// calls nothing stays in a vector register, so the samples' loop runs
// without them. Each sample is the one process gives.
void HallCore::processBlock(const double* in, double* outLeft, double* outRight, int n) {
    constexpr int kStretch = 32;
    double sines[kStretch][8];
    for (int start = 0; start < n; start += kStretch) {
        const int count = std::min(n - start, kStretch);
        for (int s = 0; s < count; ++s) late_.advanceLfos(sines[s]);
        for (int s = 0; s < count; ++s) processWith(sines[s], in[start + s], outLeft[start + s], outRight[start + s]);
    }
}

[[gnu::always_inline]] inline void HallCore::processWith(const double* sines, double in, double& outLeft,
                                                          double& outRight) {
    double x = in;
    for (ReverbAllpass<8192>& d : diffusers_) x = d.process(x);
    late_.write(x, late_.readAt(sines, kLfoDepth), loopGain_);
    // Three taps on each line of a pair, even lines left, odd lines right.
    // A pair is read side by side, each lane taking the operations of
    // ReverbLine::readHeld in their order, and both sums run in their order.
    // Written out by the compiler: as a loop, the bookkeeping of these short
    // reads cost a fifth of them.
    // Unsigned, so that the masked indices need no sign extension.
    const unsigned mask = static_cast<unsigned>(late_.mask);
    const double w = late_.w;
    LinePair sum = {0.0, 0.0};
#pragma GCC unroll 3
    for (const std::array<double, 8>& d : tapDistances_) {
#pragma GCC unroll 4
        for (std::size_t k = 0; k < 8; k += 2) {
            LinePair p = LinePair{w, w} - LinePair{d[k], d[k + 1]};
            p += p < 0.0 ? 32768.0 : 0.0;  // p is never -0, which adding +0 would change
            const IndexPair i = __builtin_convertvector(p, IndexPair);
            const LinePair f = p - __builtin_convertvector(i, LinePair);
            const double* even = late_.lines[k].data;
            const double* odd = late_.lines[k + 1].data;
            const unsigned i0 = static_cast<unsigned>(i[0]), i1 = static_cast<unsigned>(i[1]);
            const LinePair a = {even[i0 & mask], odd[i1 & mask]};
            const LinePair b = {even[(i0 + 1) & mask], odd[(i1 + 1) & mask]};
            sum += (1.0 - f) * a + f * b;
        }
    }
    sum /= std::sqrt(12.0);
    const double left = sum[0];
    const double right = sum[1];
    outLeft = left - kLowCutAmount * reverbOnePole(lowCut_[0], left, lowCutCoefficient_);
    outRight = right - kLowCutAmount * reverbOnePole(lowCut_[1], right, lowCutCoefficient_);
}

}  // namespace vzor::dsp
