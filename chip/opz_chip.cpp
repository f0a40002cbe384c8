#include "chip/opz_chip.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "chip/opz_dac.h"
#include "chip/opz_wave_tables.h"
#include "chip/register_trace.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vzor {

namespace {

constexpr float kFullScale = 1.0f / 32768.0f;

// Half away from zero, as std::round, without its call; the mix sums stay
// far inside the int32 range.
int32_t Rounded(double v) { return ymfm::fm_operator<ymfm::opz_registers>::round_half_away(v); }
#if defined(__SSE2__)
__m128i Rounded(__m128d v) { return ymfm::fm_operator<ymfm::opz_registers>::round_half_away(v); }
#endif

}  // namespace

OpzChip::OpzChip() : core_(*this) {
  // The chip builds its float tables on first use; build them here, on the
  // thread that makes the engines, so the first render never allocates.
  ymfm::OpzWaveTables::Instance();
  core_.reset();
  ResetShadowAndGains();
}

OpzChip::~OpzChip() = default;

void OpzChip::ResetShadowAndGains() {
  shadow_.fill(0);
  for (int r = 0x30; r <= 0x37; ++r) shadow_[r] = 1;
  left_gain_.fill(1.0f);
  right_gain_.fill(0.0f);
}

void OpzChip::Reset() {
  RenderDeferredNow();
  core_.reset();
  ResetShadowAndGains();
  // The chip's reset clears its capture flag; the mix switch outlives it.
  core_.set_capture(mix_);
}

void OpzChip::Trace(uint16_t reg, uint8_t value) {
#ifdef KELVORIN_REGISTER_TRACE
  trace_.Record(samples_ + static_cast<uint64_t>(base_), reg, value);
#else
  (void)reg;
  (void)value;
#endif
}

void OpzChip::SetLfoPositionsFrom(int lfo, const LfoPosition* positions, int count, int taken) {
  const uint32_t index = lfo == 2 ? 1u : 0u;
  int k = taken;
  // With nothing owed, those at sample 0 take effect at once.
  if (base_ == 0)
    for (; k < count && positions[k].sample == 0; ++k)
      core_.set_lfo_position(index, true, positions[k].am_position, positions[k].pm_position);
  // The rest are scheduled together; a full schedule takes what it cannot
  // hold at once rather than lose it.
  k += static_cast<int>(core_.engine().schedule_lfo_positions(
      index, static_cast<uint32_t>(base_), positions + k, static_cast<uint32_t>(count - k)));
  for (; k < count; ++k) core_.set_lfo_position(index, true, positions[k].am_position, positions[k].pm_position);
  ScheduleLfoAt(positions[count - 1].sample);
#ifdef KELVORIN_REGISTER_TRACE
  TraceLfoPositions(lfo, positions, count);
#endif
}

#ifdef KELVORIN_REGISTER_TRACE
void OpzChip::TraceLfoPositions(int lfo, const LfoPosition* positions, int count) {
  const uint16_t index = lfo == 2 ? 1 : 0;
  for (int i = 0; i < count; ++i) {
    const uint64_t at = samples_ + static_cast<uint64_t>(base_ + positions[i].sample);
    trace_.Record(at, static_cast<uint16_t>(kTraceLfoAm + index), positions[i].am_position);
    trace_.Record(at, static_cast<uint16_t>(kTraceLfoPm + index), positions[i].pm_position);
  }
}
#endif

void OpzChip::Render(float* left, float* right, int n) {
  constexpr int kBatch = ymfm::fm_block::SAMPLES;
  ymfm::ym2414::output_data out[kBatch];
  silent_ = true;
  for (int done = 0; done < n;) {
    const int batch = std::min(n - done, kBatch);
    core_.generate(out, static_cast<uint32_t>(batch));
    if (core_.silent()) {
      std::fill_n(left + done, batch, 0.0f);
      std::fill_n(right + done, batch, 0.0f);
    } else {
      silent_ = false;
      for (int i = 0; i < batch; ++i) {
        left[done + i] = static_cast<float>(out[i].data[0]) * kFullScale;
        right[done + i] = static_cast<float>(out[i].data[1]) * kFullScale;
      }
    }
    done += batch;
  }
  Rendered(n);
}

void OpzChip::Rendered(int n) {
  if (n > 0) base_ = std::max(0, base_ - n);
  // Deferred samples may still be owed (a caller renders them in pieces):
  // what is scheduled after them waits.
  if (base_ == 0) {
    core_.engine().flush_write_schedule();
    core_.engine().flush_lfo_schedule();
    lfo_at_ = 0;
  }
#ifdef KELVORIN_REGISTER_TRACE
  if (n > 0) samples_ += static_cast<uint64_t>(n);
#endif
}

void OpzChip::RenderDeferredNow() {
  assert((base_ == 0 || deferred_render_ != nullptr) && "samples deferred with nothing to render them");
  if (base_ > 0 && deferred_render_ != nullptr) deferred_render_(deferred_context_);
}

bool OpzChip::ScheduleWrite(uint32_t reg, uint8_t value) {
  if (base_ == 0) return false;
  if (core_.engine().schedule_write(static_cast<uint32_t>(base_), reg, value)) return true;
  RenderDeferredNow();
  return false;
}

bool OpzChip::ScheduleKey(int channel, uint32_t bits) {
  if (base_ == 0) return false;
  if (core_.engine().schedule_keyonoff(static_cast<uint32_t>(base_), static_cast<uint32_t>(channel), bits)) return true;
  RenderDeferredNow();
  return false;
}

void OpzChip::RenderMixed(float* left, float* right, int n) {
  if (n <= 0) {
    Rendered(n);
    return;
  }
  if (!mix_) {
    Render(left, right, n);
    return;
  }
  constexpr int kBatch = ymfm::fm_block::SAMPLES;
  // By channel: the chip's loops store each channel's samples in a row, and
  // the mix below reads them so.
  int32_t captured[kChannels][kBatch];
  silent_ = true;
  for (int done = 0; done < n;) {
    const int batch = std::min(n - done, kBatch);
    core_.generate_channels(&captured[0][0], kBatch, static_cast<uint32_t>(batch));
    int32_t heard = 0;
    int i = 0;
#if defined(__SSE2__)
    // Four samples at a time, two to a register, through the mix, the
    // rounding and the DAC: each sample's sums take the channels in the same
    // order as the loop below, the same additions and the same rounding.
    {
      __m128d left_gains[kChannels];
      __m128d right_gains[kChannels];
      for (int ch = 0; ch < kChannels; ++ch) {
        left_gains[ch] = _mm_set1_pd(left_gain_[ch]);
        right_gains[ch] = _mm_set1_pd(right_gain_[ch]);
      }
      __m128i heard_lanes = _mm_setzero_si128();
      __m128 const full_scale = _mm_set1_ps(kFullScale);
      for (; i + 4 <= batch; i += 4) {
        __m128d l_low = _mm_setzero_pd(), l_high = _mm_setzero_pd();
        __m128d r_low = _mm_setzero_pd(), r_high = _mm_setzero_pd();
        for (int ch = 0; ch < kChannels; ++ch) {
          __m128i const v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&captured[ch][i]));
          __m128d const low = _mm_cvtepi32_pd(v);
          __m128d const high = _mm_cvtepi32_pd(_mm_shuffle_epi32(v, 0xEE));
          l_low = _mm_add_pd(l_low, _mm_mul_pd(left_gains[ch], low));
          l_high = _mm_add_pd(l_high, _mm_mul_pd(left_gains[ch], high));
          r_low = _mm_add_pd(r_low, _mm_mul_pd(right_gains[ch], low));
          r_high = _mm_add_pd(r_high, _mm_mul_pd(right_gains[ch], high));
        }
        __m128i const dl = ymfm::opz_dac_convert(_mm_unpacklo_epi64(Rounded(l_low), Rounded(l_high)));
        __m128i const dr = ymfm::opz_dac_convert(_mm_unpacklo_epi64(Rounded(r_low), Rounded(r_high)));
        _mm_storeu_ps(left + done + i, _mm_mul_ps(_mm_cvtepi32_ps(dl), full_scale));
        _mm_storeu_ps(right + done + i, _mm_mul_ps(_mm_cvtepi32_ps(dr), full_scale));
        heard_lanes = _mm_or_si128(heard_lanes, _mm_or_si128(dl, dr));
      }
      heard = _mm_movemask_epi8(_mm_cmpeq_epi32(heard_lanes, _mm_setzero_si128())) != 0xFFFF;
    }
#endif
    // From 0.0, which turns a first product of -0.0 into +0.0.
    for (; i < batch; ++i) {
      double l = 0.0;
      double r = 0.0;
      for (int ch = 0; ch < kChannels; ++ch) {
        const double value = captured[ch][i];
        l += static_cast<double>(left_gain_[ch]) * value;
        r += static_cast<double>(right_gain_[ch]) * value;
      }
      const int32_t dl = ymfm::opz_dac_convert(Rounded(l));
      const int32_t dr = ymfm::opz_dac_convert(Rounded(r));
      left[done + i] = static_cast<float>(dl) * kFullScale;
      right[done + i] = static_cast<float>(dr) * kFullScale;
      heard |= dl | dr;
    }
    // A DAC value of 0 is the only one that scales to 0.0f.
    if (heard != 0) silent_ = false;
    done += batch;
  }
  Rendered(n);
}

void OpzChip::SetChannelMix(bool on) {
  RenderDeferredNow();
  mix_ = on;
  core_.set_capture(on);
}

void OpzChip::SetChannelGains(int channel, float left, float right) {
  if (channel < 0 || channel >= kChannels) return;
  RenderDeferredNow();
  // The negated tests also turn NaN into silence.
  left_gain_[channel] = !(left > 0.0f) ? 0.0f : std::min(left, 1.0f);
  right_gain_[channel] = !(right > 0.0f) ? 0.0f : std::min(right, 1.0f);
}

void OpzChip::KeyOff(int channel) {
  if (!ScheduleKey(channel, 0)) core_.keyonoff(static_cast<uint32_t>(channel), 0);
  Trace(static_cast<uint16_t>(kTraceKeyEntry + channel), 0);
}

void OpzChip::KeyOnOff(int channel, bool op1, bool op2, bool op3, bool op4) {
  // The chip's key bits run O1..O4, which are the TX81Z's operators 4..1.
  const uint32_t bits = (op4 ? 1u : 0u) | (op3 ? 2u : 0u) | (op2 ? 4u : 0u) | (op1 ? 8u : 0u);
  if (!ScheduleKey(channel, bits)) core_.keyonoff(static_cast<uint32_t>(channel), bits);
  Trace(static_cast<uint16_t>(kTraceKeyEntry + channel), static_cast<uint8_t>(bits));
}

void OpzChip::WriteRegister(int reg, int value, bool resend) {
  const uint8_t r = static_cast<uint8_t>(reg);
  const uint8_t v = static_cast<uint8_t>(value);
  if (!resend && shadow_[r] == v) return;
  shadow_[r] = v;
  if (!ScheduleWrite(r, v)) {
    core_.write_address(r);
    core_.write_data(v);
  }
  Trace(r, v);
}

void OpzChip::WriteKeyCode(int channel, int code, bool resend) {
  WriteRegister(0x28 + channel, code & 0x7F, resend);
}

void OpzChip::WriteKeyFraction(int channel, int fraction, bool resend) {
  const int reg = 0x30 + channel;
  WriteRegister(reg, (shadow_[reg] & 1) | (fraction & 63) << 2, resend);
}

void OpzChip::WriteOperatorRegister(uint8_t channel_mask, int op, int base, int value) {
  for (int ch = 0; ch < kChannels; ++ch) {
    if ((channel_mask >> ch & 1) != 0) WriteRegister((base + 8 * OperatorSlot(op) + ch) & 0xFF, value);
  }
}

void OpzChip::WriteChannelRegister(uint8_t channel_mask, int base, int value) {
  for (int ch = 0; ch < kChannels; ++ch) {
    if ((channel_mask >> ch & 1) != 0) WriteRegister((base + ch) & 0xFF, value);
  }
}

void OpzChip::WriteEgShiftReverb(int channel, int op, int eg_shift, int reverb_rate) {
  const int reg = 0x120 + 8 * OperatorSlot(op) + channel;
  const uint8_t value = static_cast<uint8_t>(((eg_shift << 6) & 0xFF) | (reverb_rate & 7));
  if (!ScheduleWrite(static_cast<uint32_t>(reg), value)) core_.WriteChipRegister(static_cast<uint32_t>(reg), value);
  Trace(static_cast<uint16_t>(reg), value);
}

void OpzChip::WriteWaveFine(int channel, int op, int waveform, int fine) {
  const int reg = 0x100 + 8 * OperatorSlot(op) + channel;
  const uint8_t value = static_cast<uint8_t>(((waveform << 4) & 0x70) | (fine & 0x0F));
  if (!ScheduleWrite(static_cast<uint32_t>(reg), value)) core_.WriteChipRegister(static_cast<uint32_t>(reg), value);
  Trace(static_cast<uint16_t>(reg), value);
}

uint8_t OpzChip::chip_register(int reg) const {
  return reg < 0 ? 0 : core_.engine().regs().byte(static_cast<uint32_t>(reg));
}

}  // namespace vzor
