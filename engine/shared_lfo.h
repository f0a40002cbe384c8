#pragma once
// One LFO for all chips of an engine. The chips' own LFOs would each run at
// their own phase; instead the position is computed here and written into
// every chip as an external AM and PM position, while each chip still
// applies its waveform table, depths and sensitivities.

#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/register_bytes.h"
#include "engine/voice_params.h"

namespace vzor {

struct ChipBank;

// Owned by its engine and used on the audio thread only.
class SharedLfo {
 public:
  // The `lfo_wave` value of the sample-and-hold noise wave, which neither
  // key sync nor a depth change restarts.
  static constexpr int kNoiseWave = 3;

  // Detached, driven by an all-zero voice until Bind: so that an engine can
  // hold arrays of them (two chip LFOs, eight per-part LFOs).
  SharedLfo() = default;
  // chips: null or detached for an LFO whose position is never written into
  // chips. voice: whose `lfo_wave` and `lfo_speed` drive the LFO.
  SharedLfo(ChipBank* chips, const VoiceParams* voice, bool second_lfo = false,
            bool detached = false);
  // It refers to its engine's chips and voice, which do not move with it.
  SharedLfo(const SharedLfo&) = delete;
  SharedLfo& operator=(const SharedLfo&) = delete;

  // The same as the constructor, for an LFO made by default.
  void Bind(ChipBank* chips, const VoiceParams* voice, bool second_lfo = false,
            bool detached = false);

  // Position 255, phases, counters and noise 0; nothing written.
  void Reset();

  // log2 of the step length in samples, at least 3.
  int RateShift() const { return ShiftOfRate(Rate()); }

  // The position a step produces from step counter k and position p.
  static uint8_t NextPosition(bool noise, uint8_t k, uint8_t mantissa, uint32_t noise_register,
                              int32_t noise_latch, uint8_t sample_counter, uint8_t p);

  // Writes the applied positions into every active chip (unless detached).
  void Apply();
  // The pre-apply: the AM position of the coming step, written now.
  void Tick();
  // After a change of wave or speed (or of a depth with the noise wave).
  void Retune();
  // Applied AM and PM positions from the current position (a pre-applied
  // AM position is taken back), then Apply.
  void Reapply();
  // Key-on restart of a synced LFO.
  void Restart();
  // c >= 1 samples; at most one step happens.
  void Advance(int c);
  // PreApplyIfDue, RunLimit, Advance in turn, each position scheduled into
  // the chips at its sample from 0 (see ScheduleLfoAt of ChipBank), over
  // `samples` >= 1 samples of a deferred render; returns how many it moved
  // on, fewer when the chips' schedules came to hold fewer than two more
  // positions. For an engine that renders the chips in one go around the
  // LFO: its wave and rate, read once, hold throughout. A position the
  // chips hold already is not given again.
  int AdvanceScheduled(int samples);

  // Samples until the next step.
  int SamplesToStep() const { return ToStep(step_phase_, RateShift()); }
  // Runs end 5 samples before a step, where the step's AM position is
  // pre-applied, so that the AM position moves 5 samples before the PM
  // position. At the start of each run: the pre-apply (Tick) when the step
  // is 5 or fewer samples away and its AM position is not yet applied.
  void PreApplyIfDue() {
    if (PreApplyDue(SamplesToStep())) Tick();
  }
  // How long the run may then last for this LFO: to the step once its AM
  // position is pre-applied, else to 5 samples before it.
  int RunLimit() const { return RunLimitAt(SamplesToStep()); }

  static constexpr int kPreApplySamples = 5;

  bool pre_applied() const { return pre_applied_ != 0; }
  uint8_t position() const { return position_; }
  uint8_t applied_am() const { return applied_am_; }
  uint8_t applied_pm() const { return applied_pm_; }
  uint8_t step_counter() const { return step_counter_; }
  uint32_t step_phase() const { return step_phase_; }
  uint32_t noise_register() const { return noise_register_; }
  int32_t noise_latch() const { return noise_latch_; }
  uint8_t sample_counter() const { return sample_counter_; }
  bool last_step() const { return last_step_ != 0; }

 private:
  // The engine asks for these lookups several times at each of its runs:
  // they are inline, so that each costs a few instructions and no call.
  bool Noise() const { return (*voice_)[kLfoWave] == kNoiseWave; }
  int Rate() const {
    const int speed = std::clamp((*voice_)[kLfoSpeed], 0, 99);
    // The noise wave spreads the speeds evenly over the exponents.
    return Noise() ? speed * 660 >> 8 : LfoRateTable[speed];
  }
  // log2 of the step length in samples at a rate, at least 3.
  static int ShiftOfRate(int rate) { return std::max(18 - (rate >> 4), 3); }
  // Samples from a step phase to the next step.
  static int ToStep(uint32_t phase, int shift) {
    const uint32_t length = 1u << shift;
    return static_cast<int>(length - (phase & (length - 1u)));
  }
  // The applied byte of a position: itself for noise, else its complement.
  uint8_t AppliedOf(uint8_t position) const;
  // The most positions AdvanceScheduled gathers before it hands them to
  // the chips: a chip's schedule.
  static constexpr int kGathered = 96;
  // PreApplyIfDue's and RunLimit's tests, `to_step` samples before a step.
  bool PreApplyDue(int to_step) const { return pre_applied_ == 0 && to_step <= kPreApplySamples; }
  int RunLimitAt(int to_step) const {
    return pre_applied_ != 0 || to_step <= kPreApplySamples ? to_step : to_step - kPreApplySamples;
  }
  // Tick's position: the applied AM byte of the coming step's position, from
  // the noise as it will stand at the step, `to_step` samples on.
  uint8_t ComingAm(bool noise, int rate, int to_step) const;
  // Advance's step: the step phase moves on by c samples (the noise is
  // clocked by the caller); where a step comes, the next position is taken
  // and true returned, to be applied by the caller.
  bool MoveOn(int c, bool noise, int rate, int shift);

  static constexpr VoiceParams kIdleVoice{};

  ChipBank* chips_ = nullptr;
  const VoiceParams* voice_ = &kIdleVoice;
  uint8_t second_lfo_ = 0;
  uint8_t detached_ = 1;
  uint32_t step_phase_ = 0;
  uint32_t noise_register_ = 0;  // 17 bits
  int32_t noise_latch_ = 0;      // the register at the last 16-sample boundary
  uint8_t sample_counter_ = 0;   // 0..15
  uint8_t position_ = 255;
  uint8_t step_counter_ = 0;  // 0..15
  uint8_t applied_am_ = 0;
  uint8_t applied_pm_ = 0;
  uint8_t pre_applied_ = 0;
  uint8_t last_step_ = 0;  // the last run ended exactly on a step
  // The chips were given the applied positions (since Bind or Reset).
  uint8_t given_ = 0;
  uint8_t previous_position_ = 0;
  uint8_t previous_step_counter_ = 0;
  uint8_t mantissa_ = 0;  // of the rate at the last step
};

// The Performance engine's vibrato phase step per 584-sample tick, by LFO
// speed 0..99; it follows the chip LFO's rate.
extern const std::array<uint16_t, 100> VibratoStepTable;

}  // namespace vzor
