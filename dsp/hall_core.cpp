#include <cmath>

#include "dsp/effect_math.h"
#include "dsp/reverb_core.h"

namespace vzor::dsp {
namespace {

constexpr double kDiffuserSeconds[4] = {0.0047, 0.0098, 0.0175, 0.0314};
constexpr double kDiffuserScale[4] = {0.65, 0.6, 0.55, 0.5};
constexpr double kLineSeconds[8] = {0.065, 0.078, 0.092, 0.107, 0.121, 0.134, 0.149, 0.165};
constexpr double kLfoHz[8] = {0.41, 0.59, 0.71, 0.89, 1.03, 1.19, 1.31, 1.49};
constexpr double kLfoDepth = 3.0;  // samples
// Each line's damping sits a little off the common corner, so the lines do not
// all lose their highs alike.
constexpr double kDampingOctaves[8] = {-1.0 / 4, 1.0 / 8, 1.0 / 4, -1.0 / 8, -1.0 / 6, 1.0 / 24, 1.0 / 6, -1.0 / 24};
constexpr double kTapFractions[3] = {0.6, 0.85, 1.0};
// 3 x the mean line length (0.113875 s): the gain that falls 60 dB in `seconds`.
constexpr double kDecayConstant = 0.341625;
constexpr double kLowCutAmount = 0.108749;

}  // namespace

HallCore::HallCore() {
    loopGain_ = 0.7;
    for (ReverbAllpass<8192>& d : diffusers_) d.coefficient = 0.5;
    setLengths();
    setDamping(0.5);  // until the first damping value: never a core that is silent
}

void HallCore::setLengths() {
    for (int k = 0; k < 4; ++k) diffusers_[static_cast<std::size_t>(k)].length = reverbLength(sampleRate_, kDiffuserSeconds[k], 1, 8188);
    for (int k = 0; k < 8; ++k) lengths_[static_cast<std::size_t>(k)] = reverbLength(sampleRate_, kLineSeconds[k], 1, 32760);
}

void HallCore::prepare(double sampleRate) {
    sampleRate_ = sampleRate > 0.0 ? sampleRate : 48000.0;
    setLengths();
    setDiffusion(diffusion_);
    setDecay(decaySeconds_);
    for (int k = 0; k < 8; ++k) lfoIncrements_[static_cast<std::size_t>(k)] = kTwoPi * kLfoHz[k] / sampleRate_;
    lowCutCoefficient_ = onePoleLowpassCoefficient(180.0, sampleRate_);
    clearWhole();
}

void HallCore::clearFilters() {
    damping_.fill(0.0);
    lowCut_.fill(0.0);
    for (int k = 0; k < 8; ++k) lfoPhases_[static_cast<std::size_t>(k)] = k * kTwoPi / 8.0;
}

void HallCore::reset() {
    for (ReverbAllpass<8192>& d : diffusers_) d.line.clearReadable(d.length);
    for (int k = 0; k < 8; ++k) {
        lines_[static_cast<std::size_t>(k)].clearReadable(lengths_[static_cast<std::size_t>(k)] + static_cast<int>(kLfoDepth) + 1);
    }
    clearFilters();
}

void HallCore::clearWhole() {
    for (ReverbAllpass<8192>& d : diffusers_) d.line.clearWhole();
    for (ReverbLine<32768>& line : lines_) line.clearWhole();
    clearFilters();
}

void HallCore::setDecay(double seconds) {
    decaySeconds_ = seconds;
    const double s = seconds >= 1e-6 ? seconds : 1e-6;
    loopGain_ = std::clamp(std::pow(10.0, -kDecayConstant / s), 0.3, 0.99);
}

void HallCore::setDamping(double amount) {
    const double v = clampUnit(amount);
    const double f0 = 200.0 * std::pow(80.0, 1.0 - v);
    for (int k = 0; k < 8; ++k) {
        dampingCoefficients_[static_cast<std::size_t>(k)] =
            onePoleLowpassCoefficient(f0 * std::exp2(kDampingOctaves[k]), sampleRate_);
    }
}

void HallCore::setDiffusion(double amount) {
    diffusion_ = clampUnit(amount);
    for (int k = 0; k < 4; ++k) diffusers_[static_cast<std::size_t>(k)].coefficient = diffusion_ * kDiffuserScale[k];
}

void HallCore::process(double in, double& outLeft, double& outRight) {
    double x = in;
    for (ReverbAllpass<8192>& d : diffusers_) x = d.process(x);
    std::array<double, 8> y{};
    for (std::size_t k = 0; k < 8; ++k) {
        lfoPhases_[k] += lfoIncrements_[k];
        if (lfoPhases_[k] > kTwoPi) lfoPhases_[k] -= kTwoPi;
        const double m = kLfoDepth * std::sin(lfoPhases_[k]);
        y[k] = reverbOnePole(damping_[k], lines_[k].read(lengths_[k] + m), dampingCoefficients_[k]);
    }
    hadamard8(y);
    const double g = loopGain_ / std::sqrt(8.0);
    for (std::size_t k = 0; k < 8; ++k) lines_[k].write(x + g * y[k]);
    double left = 0.0, right = 0.0;
    for (double z : kTapFractions) {
        for (std::size_t k = 0; k < 8; k += 2) {
            left += lines_[k].read(lengths_[k] * z);
            right += lines_[k + 1].read(lengths_[k + 1] * z);
        }
    }
    left /= std::sqrt(12.0);
    right /= std::sqrt(12.0);
    outLeft = left - kLowCutAmount * reverbOnePole(lowCut_[0], left, lowCutCoefficient_);
    outRight = right - kLowCutAmount * reverbOnePole(lowCut_[1], right, lowCutCoefficient_);
}

}  // namespace vzor::dsp
