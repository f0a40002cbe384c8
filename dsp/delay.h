#pragma once

#include "dsp/effect_values.h"

namespace vzor::dsp {

// Stereo delay, effect type 4 (eight values): tempo-synced or free time, a
// low-passed feedback path, mono or ping-pong feedback, and a 20 ms crossfade
// from the old to the new time when the time changes, so that moving it never
// clicks. A time that comes while a crossfade runs does not start it again
// (a knob swept in small blocks would jump back to the old tap each time):
// the crossfade under way ends and the next one continues to the newest time.
// Its two lines (2.5 s each) are a LineBlock (see EffectBase); a delay
// without them passes its input through. Audio thread, but prepare runs in
// the reset context.
class Delay final : public EffectValues<8> {
public:
    // Note values in beats, "1/64" to "1/2" (the arpeggiator has the same table).
    static constexpr double kSyncNoteBeats[12] = {0.0625, 0.125, 1.0 / 6.0, 0.25, 1.0 / 3.0, 0.375,
                                                  0.5,    2.0 / 3.0, 0.75,  1.0,  1.5,       2.0};

    void prepare(double sampleRate) override;
    void reset() override;
    void setParameter(int index, double value) override;
    void setTempo(double bpm) override;
    void process(double& left, double& right) override;
    void processBlock(double* left, double* right, int n) override;
    std::size_t lineDoubles(double sampleRate) const override;
    bool quiet() const override;
    void settle() override { SettleStates(filterLeft_, filterRight_); }
    void skipSilence(int n) override;

    double tempo() const { return tempo_; }
    int lineLength() const { return lineLength_; }
    double currentDelaySamples() const { return currentDelay_; }
    double toneCoefficient() const { return toneCoefficient_; }
    bool gliding() const { return glideCounter_ < glideLength_; }

private:
    void updateDelayTime(bool glide);
    void startCrossfade();
    void clearState();
    void layOutLines() override;
    // Samples per line at a rate: 2.5 s, the longest free time (2 s) or half
    // a bar at 60 bpm, with room.
    static int lineLengthFor(double sampleRate);

    double tempo_ = 120.0;
    double* lineLeft_ = nullptr;
    double* lineRight_ = nullptr;
    int lineLength_ = 0;  // of the rate in force, whether the lines are there or not
    bool linesClear_ = false;  // the lines hold only +0 (since a clear, or a fresh block)
    int writeIndex_ = 0;
    double filterLeft_ = 0.0;
    double filterRight_ = 0.0;
    double toneCoefficient_ = 1.0;
    int mode_ = 0;       // Sync
    int noteIndex_ = 3;  // 1/16
    double freeTimeMs_ = 350.0;
    int stereoMode_ = 0;  // Mono
    double feedback_ = 0.0;
    double mix_ = 0.0;
    double dry_ = 1.0;
    double wet_ = 0.0;
    double width_ = 1.0;
    double currentDelay_ = 1.0;
    double previousDelay_ = 1.0;
    double targetDelay_ = 1.0;  // the newest time, reached by the next crossfade
    int glideCounter_ = 0;
    int glideLength_ = 0;
};

}  // namespace vzor::dsp
