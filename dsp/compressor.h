#pragma once

#include <limits>

#include "dsp/effect_values.h"

namespace vzor::dsp {

// Stereo-linked compressor, effect type 8 (seven values): peak detection,
// soft knee, automatic make-up gain and four characters. "Opto" adds a second,
// programme-dependent envelope whose release slows the longer the reduction
// lasts; "FET" and "Vari-Mu" add their own saturation, and Vari-Mu a 12 dB
// wider knee. Audio thread.
class Compressor final : public EffectValues<7> {
public:
    enum Mode { kClean = 0, kOpto = 1, kFet = 2, kVariMu = 3 };

    void prepare(double sampleRate) override;
    void reset() override;
    void setParameter(int index, double value) override;
    void process(double& left, double& right) override;
    void processBlock(double* left, double* right, int n) override;
    void processSilence(double* left, double* right, int n) override;
    bool quiet() const override;
    void settle() override { SettleStates(envelope_, optoEnvelope_, program_); }
    void skipSilence(int n) override;

    // The reduction (dB) the static curve asks for at a level over the threshold.
    double wantedReduction(double overDb) const;
    double makeUpDb() const { return makeUpDb_; }
    double attackCoefficient() const { return attackCoefficient_; }
    double releaseCoefficient() const { return releaseCoefficient_; }
    double ratio() const { return ratio_; }
    double attackMs() const { return attackMs_; }
    double releaseMs() const { return releaseMs_; }
    // The reduction applied to the last sample (dB).
    double reductionDb() const { return reduction_; }
    double optoEnvelopeDb() const { return optoEnvelope_; }
    double programLevel() const { return program_; }

private:
    void updateTimeConstants();
    // Kept with the threshold and the ratio, not worked out every sample.
    void updateMakeUp();
    // The envelopes' step towards the reduction g (dB) the level asks for;
    // the reduction they now apply.
    double follow(double g);

    double thresholdDb_ = -12.0;
    double ratio_ = 4.0;
    double slope_ = 0.75;
    double kneeDb_ = 6.0;
    int mode_ = kClean;
    double attackMs_ = 10.0;
    double releaseMs_ = 100.0;
    double attackCoefficient_ = 0.0;
    double releaseCoefficient_ = 0.0;
    double slowReleaseCoefficient_ = 0.0;
    double slowestReleaseCoefficient_ = 0.0;
    double oneSecondCoefficient_ = 0.0;
    double threeSecondCoefficient_ = 0.0;
    double makeUpDb_ = 4.5;  // of the threshold and ratio above
    // The last gain's exponent and the gain, so that a reduction that holds
    // still costs no pow; NaN matches no exponent.
    double gainExponent_ = std::numeric_limits<double>::quiet_NaN();
    double gain_ = 1.0;
    double envelope_ = 0.0;
    double optoEnvelope_ = 0.0;
    double program_ = 0.0;
    double mix_ = 1.0;
    double reduction_ = 0.0;
};

}  // namespace vzor::dsp
