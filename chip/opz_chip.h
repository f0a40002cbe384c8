#pragma once
// The engines' handle on one emulated OPZ chip: a shadow of the registers
// written through it, register writes in the engines' terms (channel, TX81Z
// operator, channel masks), key entry, the external LFO positions, and
// rendering of either the chip's two outputs or a per-channel mix.

#include <array>
#include <cstdint>

#include "chip/ym2414.h"

#ifdef KELVORIN_REGISTER_TRACE
#include "chip/register_trace.h"
#endif

namespace vzor {

// TX81Z operators 1, 2, 3, 4 live in the chip's operator slots 3, 1, 2, 0.
constexpr int OperatorSlot(int op) {
  constexpr int kSlots[4] = {3, 1, 2, 0};
  return kSlots[(op - 1) & 3];
}

// Operator register base + 8 x slot + channel.
constexpr int OperatorRegister(int base, int op, int channel) {
  return base + 8 * OperatorSlot(op) + channel;
}

class OpzChip : public ymfm::ymfm_interface {
 public:
  static constexpr int kChannels = 8;

  OpzChip();
  ~OpzChip();
  // The chip's engine refers back to this interface.
  OpzChip(const OpzChip&) = delete;
  OpzChip& operator=(const OpzChip&) = delete;

  // Silence with default registers; the mix switch keeps its value.
  void Reset();

  // n samples of the chip's outputs 0 and 1, scaled to +-1.
  void Render(float* left, float* right, int n);
  // With the mix switch on, every channel's captured output times its own
  // left and right gain; otherwise the same as Render.
  void RenderMixed(float* left, float* right, int n);

  // The last Render or RenderMixed was 0 throughout: adding it to a mix
  // changes nothing.
  bool silent() const { return silent_; }

  void SetChannelMix(bool on);
  // Gains clamped to 0..1; channels above 7 ignored.
  void SetChannelGains(int channel, float left, float right);

  void KeyOff(int channel);
  // Each false operator is keyed off; all false is a key-off.
  void KeyOnOff(int channel, bool op1, bool op2, bool op3, bool op4);

  // Port write of register 0x00..0xFF, shadowed. resend false leaves out a
  // byte the shadow holds already: the chip would take it for no change,
  // only at more cost. Only for registers whose port address reaches no
  // second register (levels, key codes and fractions): there the shadow is
  // the register.
  void WriteRegister(int reg, int value, bool resend = true);
  void WriteKeyCode(int channel, int code, bool resend = true);
  // Keeps the output 0 enable that the shadow holds in bit 0.
  void WriteKeyFraction(int channel, int fraction, bool resend = true);
  // Register base + 8 x slot(op) + channel for every channel bit of the mask.
  void WriteOperatorRegister(uint8_t channel_mask, int op, int base, int value);
  // Register base + channel for every channel bit of the mask.
  void WriteChannelRegister(uint8_t channel_mask, int base, int value);
  // Registers from 0x100, written straight into the register file.
  void WriteEgShiftReverb(int channel, int op, int eg_shift, int reverb_rate);
  void WriteWaveFine(int channel, int op, int waveform, int fine);

  // Deferred rendering: n more samples belong to the next render, and what
  // is written, keyed or positioned from now on lands after them, at its
  // sample inside that render (a write concerning a few channels lands
  // there for those channels alone). The render of deferred samples may
  // come in pieces; once all are rendered what is scheduled at their end
  // takes effect.
  void Defer(int n) {
    if (n > 0) base_ += n;
    lfo_at_ = 0;
  }
  int deferred() const { return base_; }
  // What renders the deferred samples (and those of the chips rendered
  // with this one) when a write finds the schedule full or a reset, mix or
  // gain change comes: after it, they take effect at once. Without it,
  // nothing may be deferred.
  using DeferredRender = void (*)(void* context);
  void SetDeferredRender(DeferredRender render, void* context) {
    deferred_render_ = render;
    deferred_context_ = context;
  }

  // lfo: 1 or 2. Takes effect at once, or, after ScheduleLfoAt(s) with
  // s > 0, at sample s of the next Render or RenderMixed (which applies what
  // is left at its end), the LFO then driven from outside whatever `enable`.
  // With samples deferred, s counts from their end.
  // Inline: the engines call it at every LFO step of every chip.
  void SetLfoPosition(int lfo, bool enable, uint8_t am_position, uint8_t pm_position) {
    const uint32_t index = lfo == 2 ? 1u : 0u;
    const int at = base_ + lfo_at_;
    // The driver keeps room for what it schedules; a full schedule takes the
    // position at once rather than lose it.
    if (at == 0 ||
        !core_.engine().schedule_lfo_position(index, static_cast<uint32_t>(at), am_position, pm_position)) {
      core_.set_lfo_position(index, enable, am_position, pm_position);
    }
#ifdef KELVORIN_REGISTER_TRACE
    trace_.Record(samples_ + static_cast<uint64_t>(at), static_cast<uint16_t>(kTraceLfoAm + index), am_position);
    trace_.Record(samples_ + static_cast<uint64_t>(at), static_cast<uint16_t>(kTraceLfoPm + index), pm_position);
#endif
  }
  // A position of an LFO at a sample of the next render, for
  // SetLfoPositions. No initializers: drivers gather them in arrays on the
  // stack that need not be cleared.
  struct LfoPosition {
    int sample;
    uint8_t am_position;
    uint8_t pm_position;
  };
  // ScheduleLfoAt(positions[k].sample) and SetLfoPosition(lfo, true, ...) of
  // each position in turn, samples from 0 and not decreasing: a driver that
  // steps its LFO many times within what it defers hands them over in one
  // call.
  // Inline: a driver calls it for every chip at every piece. Most of the
  // time every position goes into the schedule at once; what lands at once
  // and a full schedule take the way out of line.
  void SetLfoPositions(int lfo, const LfoPosition* positions, int count) {
    if (count <= 0) return;
    int taken = 0;
    if (base_ + positions[0].sample != 0) {
      taken = static_cast<int>(core_.engine().schedule_lfo_positions(
          lfo == 2 ? 1u : 0u, static_cast<uint32_t>(base_), positions, static_cast<uint32_t>(count)));
      if (taken == count) {
        ScheduleLfoAt(positions[count - 1].sample);
#ifdef KELVORIN_REGISTER_TRACE
        TraceLfoPositions(lfo, positions, count);
#endif
        return;
      }
    }
    SetLfoPositionsFrom(lfo, positions, count, taken);
  }
  // Where the next SetLfoPosition calls land, in samples from the start of
  // the next render; 0 for at once. Samples must not decrease until the
  // render.
  void ScheduleLfoAt(int sample) { lfo_at_ = sample > 0 ? sample : 0; }
  // How many more positions can be scheduled before the next render.
  int LfoScheduleRoom() const { return static_cast<int>(core_.engine().lfo_schedule_room()); }

  uint8_t shadow(int reg) const { return shadow_[reg & 0xFF]; }
  // What the chip's register file holds at 0x000..0x18F (0 beyond): the
  // port registers with the PM depths at 0x188/0x189 and the second
  // sensitivities at 0x180+, and the registers from 0x100. Read-only, for
  // checks of what the writers left.
  uint8_t chip_register(int reg) const;
  bool channel_mix() const { return mix_; }
  float left_gain(int channel) const { return left_gain_[channel & 7]; }
  float right_gain(int channel) const { return right_gain_[channel & 7]; }

#ifdef KELVORIN_REGISTER_TRACE
  RegisterTrace& trace() { return trace_; }
  uint64_t samples_rendered() const { return samples_; }
#endif

 private:
  void ResetShadowAndGains();
  void Trace(uint16_t reg, uint8_t value);
  // SetLfoPositions when some land at once (at sample 0 with nothing owed)
  // or the schedule is full, the first `taken` of them scheduled already.
  [[gnu::noinline]] void SetLfoPositionsFrom(int lfo, const LfoPosition* positions, int count, int taken);
#ifdef KELVORIN_REGISTER_TRACE
  void TraceLfoPositions(int lfo, const LfoPosition* positions, int count);
#endif
  // Port write or key entry at the end of the deferred samples; false when
  // nothing is deferred (it takes effect at once), the deferred samples
  // rendered first when the schedule is full.
  bool ScheduleWrite(uint32_t reg, uint8_t value);
  bool ScheduleKey(int channel, uint32_t bits);
  void RenderDeferredNow();
  // After n samples of a render: what is owed shrinks, and what is left
  // scheduled takes effect once nothing is.
  void Rendered(int n);

  ymfm::ym2414 core_;
  std::array<uint8_t, 256> shadow_{};
  bool mix_ = false;
  bool silent_ = false;
  int lfo_at_ = 0;
  int base_ = 0;  // deferred samples
  DeferredRender deferred_render_ = nullptr;
  void* deferred_context_ = nullptr;
  std::array<float, kChannels> left_gain_{};
  std::array<float, kChannels> right_gain_{};
#ifdef KELVORIN_REGISTER_TRACE
  RegisterTrace trace_;
  uint64_t samples_ = 0;
#endif
};

}  // namespace vzor
