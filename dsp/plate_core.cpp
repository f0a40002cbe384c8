#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/effect_math.h"
#include "dsp/reverb_core.h"

namespace vzor::dsp {
namespace {

// The published plate lengths are samples at 29761 Hz.
constexpr double kPlateRate = 29761.0;
constexpr double kDiffuserSamples[4] = {142.0, 107.0, 379.0, 277.0};
constexpr double kPlateDiffuserScale[4] = {0.75, 0.75, 0.625, 0.625};
constexpr double kModulatedSamples[2] = {672.0, 908.0};
constexpr double kExcursionSamples = 8.0;
constexpr double kModulatedCoefficient = -0.7;
constexpr double kTankAllpassCoefficient = 0.5;
// 4453, 3720, 4217, 3163, then the allpasses 1800 and 2656, in TankLine order.
constexpr double kTankSamples[6] = {4453.0, 3720.0, 4217.0, 3163.0, 1800.0, 2656.0};

// The fourteen output taps: distance at 29761 Hz, the line it reads, its sign.
struct PlateTap {
    double samples;
    int line;
    double sign;
};
enum { k4453, k3720, k4217, k3163, k1800, k2656 };
constexpr PlateTap kTaps[14] = {
    // left
    {266.0, k4217, 1.0}, {2974.0, k4217, 1.0}, {1913.0, k2656, -1.0}, {1996.0, k3163, 1.0},
    {1990.0, k4453, -1.0}, {187.0, k1800, -1.0}, {1066.0, k3720, -1.0},
    // right
    {353.0, k4453, 1.0}, {3627.0, k4453, 1.0}, {1228.0, k1800, -1.0}, {2673.0, k3720, 1.0},
    {2111.0, k4217, -1.0}, {335.0, k2656, -1.0}, {121.0, k3163, -1.0},
};
constexpr double kOutputGain = 0.6;
constexpr double kPlateLfoHz = 0.7;
// 3 x half the tank's total length at 29761 Hz.
constexpr double kPlateDecayConstant = 1.0881186788078356;

int scaled(double samples, double rate, int hi) {
    return reverbLength(rate / kPlateRate, samples, 1, hi);
}

}  // namespace

double PlateCore::ModulatedAllpass::process(double x, double modulation) {
    const double d = line.read(std::max(1.0, baseDelay + excursion * modulation));
    const double v = x - kModulatedCoefficient * d;
    line.write(v);
    return v * kModulatedCoefficient + d;
}

PlateCore::PlateCore() {
    loopGain_ = 0.5;
    for (ReverbAllpass<4096>& d : diffusers_) d.coefficient = 0.7;
    setLengths();
    setDamping(0.5);
}

void PlateCore::setLengths() {
    for (int k = 0; k < 4; ++k) diffusers_[static_cast<std::size_t>(k)].setLength(scaled(kDiffuserSamples[k], sampleRate_, 4092));
    for (int k = 0; k < 2; ++k) {
        modulated_[static_cast<std::size_t>(k)].baseDelay = scaled(kModulatedSamples[k], sampleRate_, 65532);
        modulated_[static_cast<std::size_t>(k)].excursion = kExcursionSamples * sampleRate_ / kPlateRate;
    }
    for (int k = 0; k < 6; ++k) tankLengths_[static_cast<std::size_t>(k)] = scaled(kTankSamples[k], sampleRate_, 65532);
    for (int k = 0; k < 14; ++k) taps_[static_cast<std::size_t>(k)] = scaled(kTaps[k].samples, sampleRate_, 65532);
    // Each line holds its farthest read: the modulated ones their swing.
    for (ModulatedAllpass& m : modulated_) m.line.setReach(static_cast<int>(std::ceil(m.baseDelay + m.excursion)) + 3);
    for (int k = 0; k < 6; ++k) tank_[static_cast<std::size_t>(k)].setReach(maxDistance(k) + 2);
}

std::size_t PlateCore::layOut(double* base) {
    auto& d = diffusers_;
    auto& t = tank_;
    return layOutReverbLines(base, d[0], d[1], d[2], d[3], modulated_[0].line, modulated_[1].line, t[0], t[1], t[2],
                             t[3], t[4], t[5]);
}

void PlateCore::prepare(double sampleRate) {
    sampleRate_ = sampleRate > 0.0 ? sampleRate : 48000.0;
    setLengths();
    setDiffusion(diffusion_);
    setDecay(decaySeconds_);
    lfoIncrement_ = kTwoPi * kPlateLfoHz / sampleRate_;
    clearWhole();
}

void PlateCore::clearFilters() {
    damping_.fill(0.0);
    feedback_.fill(0.0);
    lfoPhase_ = 0.0;
}

// The farthest any read of a tank line reaches: its own length or a tap.
int PlateCore::maxDistance(int line) const {
    int far = tankLengths_[static_cast<std::size_t>(line)];
    for (int k = 0; k < 14; ++k) {
        if (kTaps[k].line == line) far = std::max(far, taps_[static_cast<std::size_t>(k)]);
    }
    return far;
}

void PlateCore::reset() {
    for (ReverbAllpass<4096>& d : diffusers_) d.clearReadable();
    for (ModulatedAllpass& m : modulated_) m.line.clearReadable(static_cast<int>(std::ceil(m.baseDelay + m.excursion)) + 1);
    for (int k = 0; k < 6; ++k) tank_[static_cast<std::size_t>(k)].clearReadable(maxDistance(k));
    clearFilters();
}

void PlateCore::clearWhole() {
    for (ReverbAllpass<4096>& d : diffusers_) d.line.clearWhole();
    for (ModulatedAllpass& m : modulated_) m.line.clearWhole();
    for (ReverbLine<kTank>& line : tank_) line.clearWhole();
    clearFilters();
}

// The loop gain acts twice on each half of the tank (after the damping and
// again where the half feeds the other), so each half-pass of the constant's
// length takes g squared: the gain is the square root of the one that would
// fall 60 dB in `seconds` with a single g per half, or the plate would ring
// for about half the decay shown.
void PlateCore::setDecay(double seconds) {
    decaySeconds_ = seconds;
    const double s = seconds >= 1e-6 ? seconds : 1e-6;
    loopGain_ = std::clamp(std::pow(10.0, -kPlateDecayConstant / (2.0 * s)), 0.05, 0.95);
}

void PlateCore::setDamping(double amount) {
    dampingCoefficient_ = onePoleLowpassCoefficient(200.0 * std::pow(80.0, 1.0 - clampUnit(amount)), sampleRate_);
}

void PlateCore::setDiffusion(double amount) {
    diffusion_ = clampUnit(amount);
    for (int k = 0; k < 4; ++k) diffusers_[static_cast<std::size_t>(k)].coefficient = diffusion_ * kPlateDiffuserScale[k];
}

void PlateCore::advanceLfo() {
    lfoPhase_ += lfoIncrement_;
    if (lfoPhase_ > kTwoPi) lfoPhase_ -= kTwoPi;
}

bool PlateCore::silent() const {
    const double states[4] = {damping_[0], damping_[1], feedback_[0], feedback_[1]};
    const auto lineSilent = [](const auto& line) { return line.silent(); };
    return AllZeroBits(states, 4) && std::all_of(diffusers_.begin(), diffusers_.end(), lineSilent) &&
           std::all_of(tank_.begin(), tank_.end(), lineSilent) && modulated_[0].line.silent() &&
           modulated_[1].line.silent();
}

void PlateCore::settle() { SettleStates(damping_[0], damping_[1], feedback_[0], feedback_[1]); }

// Every line takes one write a sample.
void PlateCore::skip(int n) {
    for (ReverbAllpass<4096>& d : diffusers_) d.skip(n);
    for (ModulatedAllpass& m : modulated_) m.line.skip(n);
    for (ReverbLine<kTank>& line : tank_) line.skip(n);
    lfoPhase_ = advanceWrapped<true>(lfoPhase_, lfoIncrement_, kTwoPi, n);
}

double PlateCore::tankAllpass(int line, double x) {
    ReverbLine<kTank>& l = tank_[static_cast<std::size_t>(line)];
    const double d = l.tap(tankLengths_[static_cast<std::size_t>(line)]);
    const double v = x - kTankAllpassCoefficient * d;
    l.write(v);
    return v * kTankAllpassCoefficient + d;
}

void PlateCore::process(double in, double& outLeft, double& outRight) {
    double x = in;
    for (ReverbAllpass<4096>& d : diffusers_) x = d.process(x);
    // Both sides modulate from the phase before the advance, half a cycle apart.
    const double sL = std::sin(lfoPhase_);
    const double sR = std::sin(lfoPhase_ + std::numbers::pi);
    advanceLfo();
    const double g = loopGain_;
    const double leftFeedback = feedback_[0], rightFeedback = feedback_[1];

    // Each half: modulated allpass, delay, damping, decay, allpass, delay; every
    // delay is read before it is written.
    auto half = [&](int side, double input, double modulation, int firstDelay, int allpass, int secondDelay) {
        const double u = modulated_[static_cast<std::size_t>(side)].process(input, modulation);
        ReverbLine<kTank>& first = tank_[static_cast<std::size_t>(firstDelay)];
        const double delayed = first.tap(tankLengths_[static_cast<std::size_t>(firstDelay)]);
        first.write(u);
        const double damped = reverbOnePole(damping_[static_cast<std::size_t>(side)], delayed, dampingCoefficient_) * g;
        const double diffused = tankAllpass(allpass, damped);
        ReverbLine<kTank>& second = tank_[static_cast<std::size_t>(secondDelay)];
        feedback_[static_cast<std::size_t>(side)] = second.tap(tankLengths_[static_cast<std::size_t>(secondDelay)]);
        second.write(diffused);
    };
    half(0, x + g * rightFeedback, sL, k4453, k1800, k3720);
    half(1, x + g * leftFeedback, sR, k4217, k2656, k3163);

    double left = 0.0, right = 0.0;
    for (int k = 0; k < 14; ++k) {
        const double t = kTaps[k].sign * tank_[static_cast<std::size_t>(kTaps[k].line)].tap(taps_[static_cast<std::size_t>(k)]);
        (k < 7 ? left : right) += t;
    }
    outLeft = kOutputGain * left;
    outRight = kOutputGain * right;
}

}  // namespace vzor::dsp
