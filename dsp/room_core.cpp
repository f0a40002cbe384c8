/*
 * Turns one input sample into a stereo room sound. Three allpass diffusers in series smear the
 * input, and their output feeds both a line tapped for early reflections and a recirculating bank
 * of eight modulated lines. The setters work out distances and coefficients ahead of time, and
 * process reads them for each sample. Lengths follow the sample rate and decide how many doubles
 * each line takes, so they must be set before storage is laid out.
 */
#include <algorithm>
#include <cmath>

#include "dsp/effect_math.h"
#include "dsp/reverb_core.h"

namespace vzor::dsp {
namespace {

constexpr double kDiffuserSeconds[3] = {0.0007, 0.00885, 0.0217};
constexpr double kRoomDiffuserScale[3] = {0.5, 0.5, 0.625};
// Six reflections per side.
constexpr double kEarlySeconds[12] = {0.005,  0.0097, 0.0142, 0.0186, 0.0234, 0.0301,
                                      0.0063, 0.0115, 0.0159, 0.021,  0.0267, 0.0335};
constexpr double kLineSeconds[8] = {0.019, 0.022, 0.025, 0.028, 0.031, 0.034, 0.037, 0.041};
constexpr double kRoomLfoHz[8] = {0.71, 0.83, 0.97, 1.13, 1.27, 1.41, 1.55, 0.89};
constexpr double kLfoDepth = 5.0;  // samples
// 3 x the mean late length (0.029625 s).
constexpr double kRoomDecayConstant = 0.088875;

}  // namespace

RoomCore::RoomCore() {
    loopGain_ = 0.5;
    setLengths();
    setDiffusion(diffusion_);
    late_.clearFilters();
    setDamping(0.5);
}

void RoomCore::setLengths() {
    for (int k = 0; k < 3; ++k) diffusers_[static_cast<std::size_t>(k)].setLength(reverbLength(sampleRate_, kDiffuserSeconds[k], 1, 8188));
    for (int k = 0; k < 12; ++k) earlyTaps_[static_cast<std::size_t>(k)] = reverbLength(sampleRate_, kEarlySeconds[k], 1, 8188);
    late_.setLengths(sampleRate_, kLineSeconds, 8184, kLfoDepth);
    early_.setReach(*std::max_element(earlyTaps_.begin(), earlyTaps_.end()) + 2);
}

// A null base attaches no storage and just returns the count.
std::size_t RoomCore::layOut(double* base) {
    auto& d = diffusers_;
    return layOutReverbLines(base, d[0], d[1], d[2], early_, late_);
}

void RoomCore::prepare(double sampleRate) {
    // Stored first, since the steps below derive from it; zero, negative or NaN becomes 48000.
    sampleRate_ = sampleRate > 0.0 ? sampleRate : 48000.0;
    setLengths();
    setDiffusion(diffusion_);
    setDecay(decaySeconds_);
    late_.setLfoRates(kRoomLfoHz, sampleRate_);
    earlyCoefficient_ = onePoleLowpassCoefficient(9000.0, sampleRate_);
    clearWhole();
}

// The lengths stay as they were, so clearing only what reads can reach is enough.
void RoomCore::reset() {
    for (ReverbAllpass<8192>& d : diffusers_) d.clearReadable();
    early_.clearReadable(*std::max_element(earlyTaps_.begin(), earlyTaps_.end()));
    late_.clearReadable(kLfoDepth);
    earlyFilters_.fill(0.0);
}

bool RoomCore::silent() const {
    return AllZeroBits(earlyFilters_.data(), 2) && early_.silent() && late_.silent() &&
           std::all_of(diffusers_.begin(), diffusers_.end(), [](const ReverbAllpass<8192>& d) { return d.silent(); });
}

void RoomCore::settle() {
    SettleStates(earlyFilters_[0], earlyFilters_[1]);
    late_.settle();
}

// Matches process only for zero input while silent() holds: earlyFilters_ are already 0 and stay
// put, but the late LFOs must keep moving.
void RoomCore::skip(int n) {
    for (ReverbAllpass<8192>& d : diffusers_) d.skip(n);
    early_.skip(n);
    late_.skip(n);
}

void RoomCore::clearWhole() {
    for (ReverbAllpass<8192>& d : diffusers_) d.line.clearWhole();
    early_.clearWhole();
    late_.clearWhole();
    earlyFilters_.fill(0.0);
}

// The room decays in half the time it is given.
void RoomCore::setDecay(double seconds) {
    decaySeconds_ = seconds;
    const double t = std::max(seconds * 0.5, 1e-6);
    // Gives -60 dB after t at the mean line length: for 2 seconds, t is 1 and the gain
    // 10^-0.088875, about 0.815 a pass. The upper clamp keeps the loop decaying, so settings above
    // about 13.4 seconds sound alike.
    loopGain_ = std::clamp(std::pow(10.0, -kRoomDecayConstant / t), 0.05, 0.97);
}

void RoomCore::setDamping(double amount) {
    const double a = std::pow(clampUnit(amount), 0.85);
    // The corner falls from 8000 Hz at amount 0 to 200 Hz at 1.
    late_.setDamping(200.0 * std::pow(40.0, 1.0 - a), sampleRate_);
}

void RoomCore::setDiffusion(double amount) {
    diffusion_ = clampUnit(amount);
    for (int k = 0; k < 3; ++k) diffusers_[static_cast<std::size_t>(k)].coefficient = diffusion_ * kRoomDiffuserScale[k];
}

void RoomCore::process(double in, double& outLeft, double& outRight) {
    double d = in;
    for (ReverbAllpass<8192>& a : diffusers_) d = a.process(d);
    // Written before the taps are read, so distance 1 is the current sample.
    early_.write(d);
    double erL = 0.0, erR = 0.0;
    for (std::size_t k = 0; k < 6; ++k) {
        erL += early_.tap(earlyTaps_[k]);
        erR += early_.tap(earlyTaps_[k + 6]);
    }
    erL = reverbOnePole(earlyFilters_[0], erL / std::sqrt(6.0), earlyCoefficient_);
    erR = reverbOnePole(earlyFilters_[1], erR / std::sqrt(6.0), earlyCoefficient_);
    const std::array<double, 8> y = late_.read(kLfoDepth);
    late_.write(d, y, loopGain_);
    outLeft = (y[0] + y[2] + y[4] + y[6]) * 0.5 * 0.35 + erL * 0.65;
    outRight = (y[1] + y[3] + y[5] + y[7]) * 0.5 * 0.35 + erR * 0.65;
}

}  // namespace vzor::dsp
