#pragma once

#include <array>
#include <cstddef>

#include "dsp/reverb_lines.h"

namespace vzor::dsp {

// One reverb algorithm: a mono input sample to a stereo output sample. The
// cores live inside the Reverb, which owns them with the audio thread; their
// lines are parts of the reverb's LineBlock (layOut), nothing is allocated.
class ReverbCore {
public:
    virtual ~ReverbCore() = default;
    // Rate 0 or below means 48000. Sets the lengths (and with them the
    // entries each line takes), the rate-dependent constants, the
    // coefficients of the stored diffusion and decay, and clears every line.
    virtual void prepare(double sampleRate) = 0;
    // Points the lines one after another into base (none without it), as
    // the lengths of the last prepare need them; the doubles they take.
    virtual std::size_t layOut(double* base) = 0;
    // Clears lines, indices and filter states; keeps the settings.
    virtual void reset() = 0;
    virtual void setDecay(double seconds) = 0;
    virtual void setDamping(double amount) = 0;
    virtual void setDiffusion(double amount) = 0;
    virtual void process(double in, double& outLeft, double& outRight) = 0;
    // The same as reset, but zeroing every line whole: what reset must sound like.
    virtual void clearWhole() = 0;
    // Whether every line and filter holds only +0, so that silence in gives
    // +0 out and leaves it so.
    virtual bool silent() const = 0;
    // n samples of silence through a silent core: only its indices and LFOs
    // move, as process moves them.
    virtual void skip(int n) = 0;
    // Settles the filter states (SettleState).
    virtual void settle() = 0;

    double loopGain() const { return loopGain_; }

protected:
    ReverbCore() = default;
    ReverbCore(const ReverbCore&) = default;
    ReverbCore& operator=(const ReverbCore&) = default;

    double sampleRate_ = 48000.0;
    double loopGain_ = 0.5;
};

// Hall: four input diffusers into eight modulated feedback lines mixed by a
// Hadamard matrix, tapped at three points of each pair of lines.
class HallCore final : public ReverbCore {
public:
    HallCore();
    void prepare(double sampleRate) override;
    void reset() override;
    void setDecay(double seconds) override;
    void setDamping(double amount) override;
    void setDiffusion(double amount) override;
    void process(double in, double& outLeft, double& outRight) override;
    // n samples of process.
    void processBlock(const double* in, double* outLeft, double* outRight, int n);
    void clearWhole() override;
    std::size_t layOut(double* base) override;
    bool silent() const override;
    void skip(int n) override;
    void settle() override;

    int lineLength(int k) const { return late_.lengths[static_cast<std::size_t>(k & 7)]; }

private:
    void setLengths();
    // process with the LFOs' sines for this sample already taken.
    void processWith(const double* sines, double in, double& outLeft, double& outRight);

    std::array<ReverbAllpass<8192>, 4> diffusers_{};
    ModulatedLineBank<32768> late_{};
    // Where each of the three taps reads each line, held to the line: they
    // move only with the lengths.
    std::array<std::array<double, 8>, 3> tapDistances_{};
    double lowCutCoefficient_ = 1.0;
    std::array<double, 2> lowCut_{};
    double decaySeconds_ = 4.0;
    double diffusion_ = 1.0;
};

// Plate: the classic figure-of-eight tank of two modulated allpasses, four
// delays, two damped allpasses, read by fourteen output taps.
class PlateCore final : public ReverbCore {
public:
    PlateCore();
    void prepare(double sampleRate) override;
    void reset() override;
    void setDecay(double seconds) override;
    void setDamping(double amount) override;
    void setDiffusion(double amount) override;
    void process(double in, double& outLeft, double& outRight) override;
    void clearWhole() override;
    std::size_t layOut(double* base) override;
    bool silent() const override;
    void skip(int n) override;
    void settle() override;

private:
    static constexpr int kTank = 65536;
    struct ModulatedAllpass {
        ReverbLine<kTank> line;
        double baseDelay = 1.0;
        double excursion = 0.0;
        double process(double x, double modulation);
    };

    void setLengths();
    int maxDistance(int line) const;
    void clearFilters();
    void advanceLfo();
    double tankAllpass(int line, double x);

    std::array<ReverbAllpass<4096>, 4> diffusers_{};
    std::array<ModulatedAllpass, 2> modulated_{};
    // 4453, 3720, 4217, 3163, and the allpasses 1800 and 2656 (published lengths).
    std::array<ReverbLine<kTank>, 6> tank_{};
    std::array<int, 6> tankLengths_{};
    std::array<double, 2> damping_{};
    double dampingCoefficient_ = 0.0;
    std::array<double, 2> feedback_{};
    double lfoPhase_ = 0.0;
    double lfoIncrement_ = 0.0;
    std::array<int, 14> taps_{};
    double decaySeconds_ = 3.0;
    double diffusion_ = 1.0;
};

// Room: three diffusers feed twelve early reflections and eight short
// modulated late lines mixed by a Hadamard matrix; the core decays in half
// the time it is given.
class RoomCore final : public ReverbCore {
public:
    RoomCore();
    void prepare(double sampleRate) override;
    void reset() override;
    void setDecay(double seconds) override;
    void setDamping(double amount) override;
    void setDiffusion(double amount) override;
    void process(double in, double& outLeft, double& outRight) override;
    void clearWhole() override;
    std::size_t layOut(double* base) override;
    bool silent() const override;
    void skip(int n) override;
    void settle() override;

private:
    void setLengths();

    std::array<ReverbAllpass<8192>, 3> diffusers_{};
    ReverbLine<8192> early_{};
    std::array<int, 12> earlyTaps_{};
    std::array<double, 2> earlyFilters_{};
    double earlyCoefficient_ = 1.0;
    ModulatedLineBank<8192> late_{};
    double decaySeconds_ = 1.0;
    double diffusion_ = 1.0;
};

}  // namespace vzor::dsp
