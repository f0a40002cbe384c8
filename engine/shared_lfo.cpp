#include "engine/shared_lfo.h"

#include <algorithm>
#include <limits>

#include "engine/chip_bank.h"

namespace vzor {

namespace {

// One step of the 17-bit noise register: shift right, bit 16 takes
// NOT(bit 0 XOR bit 3).
// k <= 14 of them at once: the bits those steps read (0..k-1 and 3..k+2)
// are all the register's own, since a new bit takes 14 steps to reach bit 3;
// the new bit of step t ends at 17 - k + t.
uint32_t NoiseSteps(uint32_t r, unsigned k) {
  const uint32_t in = ~(r ^ (r >> 3)) & ((1u << k) - 1u);
  return (r >> k) | in << (17 - k);
}

// The applied byte of a position: itself for noise, else its complement.
uint8_t Applied(bool noise, uint8_t position) { return noise ? position : static_cast<uint8_t>(~position); }

// Any number of steps, in runs of at most 14.
uint32_t NoiseRun(uint32_t r, unsigned n) {
  for (; n > 14; n -= 14) r = NoiseSteps(r, 14);
  return NoiseSteps(r, n);
}

// c samples of the noise register, latched every 16th. The register's bits
// are followed as one stream in a 64-bit word: bit i of the register after
// n steps is bit n + i of the stream, and the stream's bit 17 + t is
// NOT(bit t XOR bit t + 3), 14 of them at a time as in NoiseSteps. Up to 47
// steps a pass, after which the register and the latch at the last
// 16-sample boundary are read out of the stream.
void ClockNoise(int c, uint32_t& reg, int32_t& latch, uint8_t& counter) {
  constexpr int kStepsPerPass = 64 - 17;
  while (c > 0) {
    const int n = std::min(c, kStepsPerPass);
    // The bits the pass needs, 14 at a time with constant shifts: most
    // passes are a few samples, a few are many.
    uint64_t stream = reg;
    stream |= (~(stream ^ stream >> 3) & 0x3FFFu) << 17;
    if (n > 14) stream |= (~(stream >> 14 ^ stream >> 17) & 0x3FFFu) << 31;
    if (n > 28) stream |= (~(stream >> 28 ^ stream >> 31) & 0x3FFFu) << 45;
    if (n > 42) stream |= (~(stream >> 42 ^ stream >> 45) & 0x3FFFu) << 59;
    // The first boundary is 16 - counter steps on, then every 16th.
    const int first = 16 - counter;
    if (first <= n) latch = static_cast<int32_t>(stream >> (first + ((n - first) & ~15)) & 0x1FFFFu);
    reg = static_cast<uint32_t>(stream >> n) & 0x1FFFFu;
    counter = static_cast<uint8_t>((counter + n) & 15);
    c -= n;
  }
}

}  // namespace

SharedLfo::SharedLfo(ChipBank* chips, const VoiceParams* voice, bool second_lfo, bool detached) {
  Bind(chips, voice, second_lfo, detached);
}

void SharedLfo::Bind(ChipBank* chips, const VoiceParams* voice, bool second_lfo, bool detached) {
  chips_ = chips;
  voice_ = voice != nullptr ? voice : &kIdleVoice;
  second_lfo_ = second_lfo ? 1 : 0;
  detached_ = detached || chips == nullptr ? 1 : 0;
  given_ = 0;
}

void SharedLfo::Reset() {
  step_phase_ = 0;
  noise_register_ = 0;
  noise_latch_ = 0;
  sample_counter_ = 0;
  position_ = 255;
  step_counter_ = 0;
  applied_am_ = 0;
  applied_pm_ = 0;
  pre_applied_ = 0;
  last_step_ = 0;
  previous_position_ = 0;
  previous_step_counter_ = 0;
  mantissa_ = 0;
  given_ = 0;
}

// The applied byte of a position: inline, as Tick and Advance ask for it.
[[gnu::always_inline]] inline uint8_t SharedLfo::AppliedOf(uint8_t position) const {
  return Applied(Noise(), position);
}

namespace {

// By mantissa m, bit k: whether step k of the 16 takes an extra step. The
// lowest clear bit of k, reversed over four bits, spreads the m extra steps
// evenly over 16 steps. Worked out once: a step reads one bit.
constexpr std::array<uint16_t, 16> kExtraSteps = [] {
  std::array<uint16_t, 16> steps{};
  for (unsigned m = 0; m < 16; ++m) {
    for (unsigned k = 0; k < 16; ++k) {
      const unsigned b = (k + 1u) & ~k & 15u;
      const unsigned reversed = (b & 1u) << 3 | (b & 2u) << 1 | (b & 4u) >> 1 | (b & 8u) >> 3;
      if ((reversed & m) != 0) steps[m] = static_cast<uint16_t>(steps[m] | 1u << k);
    }
  }
  return steps;
}();

// NextPosition, inline in the LFO's own steps.
[[gnu::always_inline]] inline uint8_t StepPosition(bool noise, uint8_t k, uint8_t mantissa,
                                                   int32_t noise_latch, uint8_t sample_counter,
                                                   uint8_t p) {
  const unsigned extra = kExtraSteps[mantissa & 15u] >> (k & 15u) & 1u;
  if (!noise) return static_cast<uint8_t>(p - 1u - extra);
  uint8_t q = static_cast<uint8_t>(static_cast<uint32_t>(noise_latch) >> 9);
  if ((sample_counter & 8u) != 0 || extra != 0) {
    const uint32_t ahead = NoiseRun(static_cast<uint32_t>(noise_latch), 16);
    q = static_cast<uint8_t>((q & ~3u) | (ahead >> 9 & 3u));
  }
  return q;
}

}  // namespace

uint8_t SharedLfo::NextPosition(bool noise, uint8_t k, uint8_t mantissa, uint32_t noise_register,
                                int32_t noise_latch, uint8_t sample_counter, uint8_t p) {
  (void)noise_register;  // the latch carries what the position needs
  return StepPosition(noise, k, mantissa, noise_latch, sample_counter, p);
}

void SharedLfo::Apply() {
  if (detached_ != 0) return;
  // Read once: the chips' stores could otherwise alias them.
  const int lfo = second_lfo_ != 0 ? 2 : 1;
  const uint8_t am = applied_am_;
  const uint8_t pm = applied_pm_;
  const int active = chips_->active;
  for (int c = 0; c < active; ++c) chips_->chips[c].SetLfoPosition(lfo, true, am, pm);
  given_ = 1;
}

// Inline in Tick, Advance and AdvanceScheduled: the last runs them at every
// LFO step of a deferred render.
[[gnu::always_inline]] inline uint8_t SharedLfo::ComingAm(bool noise, int rate, int to_step) const {
  uint32_t reg = noise_register_;
  int32_t latch = noise_latch_;
  uint8_t counter = sample_counter_;
  if (noise) ClockNoise(to_step, reg, latch, counter);
  // As AppliedOf, with the wave the caller read.
  return Applied(noise,
                 StepPosition(noise, step_counter_, static_cast<uint8_t>(rate & 15), latch, counter, position_));
}

[[gnu::always_inline]] inline bool SharedLfo::MoveOn(int c, bool noise, int rate, int shift) {
  const uint32_t before = step_phase_ >> shift;
  step_phase_ += static_cast<uint32_t>(c);
  if ((step_phase_ >> shift) == before) {
    last_step_ = 0;
    return false;
  }
  previous_position_ = position_;
  previous_step_counter_ = step_counter_;
  const uint8_t k = step_counter_;
  step_counter_ = (step_counter_ + 1) & 15;
  mantissa_ = static_cast<uint8_t>(rate & 15);
  last_step_ = 1;
  position_ = StepPosition(noise, k, mantissa_, noise_latch_, sample_counter_, position_);
  pre_applied_ = 0;
  return true;
}

void SharedLfo::Tick() {
  const int rate = Rate();
  applied_am_ = ComingAm(Noise(), rate, ToStep(step_phase_, ShiftOfRate(rate)));
  Apply();
  pre_applied_ = 1;
}

void SharedLfo::Retune() {
  if (last_step_ != 0) {
    const bool noise = Noise();
    const uint8_t mantissa = noise ? static_cast<uint8_t>(Rate() & 15) : mantissa_;
    position_ = NextPosition(noise, previous_step_counter_, mantissa, noise_register_,
                             noise_latch_, sample_counter_, previous_position_);
    last_step_ = 0;
  }
  pre_applied_ = 0;
  step_phase_ = sample_counter_ & 7u;
}

void SharedLfo::Reapply() {
  pre_applied_ = 0;
  applied_am_ = applied_pm_ = AppliedOf(position_);
  Apply();
}

void SharedLfo::Restart() {
  pre_applied_ = 0;
  last_step_ = 0;
  position_ = 255;
  applied_am_ = applied_pm_ = 0;
  Apply();
}

void SharedLfo::Advance(int c) {
  ClockNoise(c, noise_register_, noise_latch_, sample_counter_);
  const int rate = Rate();
  if (!MoveOn(c, Noise(), rate, ShiftOfRate(rate))) return;
  applied_am_ = applied_pm_ = AppliedOf(position_);
  Apply();
}

int SharedLfo::AdvanceScheduled(int samples) {
  const bool noise = Noise();
  const int rate = Rate();
  const int shift = ShiftOfRate(rate);
  // The positions of the piece are gathered here and handed to each chip in
  // one call (see give): a call per position and chip would cost more than
  // the chip's own bookkeeping of it.
  // No more than a chip's schedule holds are gathered: each takes room
  // (below), and the chips are given them before they are asked again.
  static_assert(kGathered >= static_cast<int>(ymfm::fm_engine_base<ymfm::opz_registers>::LFO_SCHEDULE));
  std::array<OpzChip::LfoPosition, kGathered> gathered;
  int count = 0;
  auto give = [&] {
    SetLfoPositions(*chips_, second_lfo_ != 0 ? 2 : 1, gathered.data(), count);
    count = 0;
  };
  // The applied positions at sample c, as Apply would write them there.
  auto apply_at = [&](int c) {
    if (detached_ != 0) return;
    gathered[static_cast<size_t>(count++)] = {c, applied_am_, applied_pm_};
    given_ = 1;
  };
  // A lower bound of the room left: each position takes at most one entry
  // of every chip's schedule (none when it lands at once). The chips are
  // asked again only when it comes near the end, once they hold what is
  // gathered.
  // A detached LFO schedules nothing.
  int room = detached_ != 0 ? std::numeric_limits<int>::max() : LfoScheduleRoom(*chips_);
  int c = 0;
  for (;;) {
    const int to_step = ToStep(step_phase_, shift);
    if (PreApplyDue(to_step)) {
      // Tick, at sample c.
      const uint8_t am = ComingAm(noise, rate, to_step);
      // A position the chips hold already would cost every channel of every
      // chip a cut in its run for nothing: an LFO position is read only for
      // the outputs it gives, and the same one gives the same outputs. The
      // noise wave at its fastest speeds steps more often than its latch
      // moves.
      if (given_ == 0 || am != applied_am_) {
        applied_am_ = am;
        apply_at(c);
        --room;
      }
      pre_applied_ = 1;
    }
    const int r = std::min(samples - c, RunLimitAt(to_step));
    c += r;
    // Advance(r), at sample c. Without the noise wave nothing reads the
    // noise register here: it is clocked once for the whole span below.
    if (noise) ClockNoise(r, noise_register_, noise_latch_, sample_counter_);
    if (MoveOn(r, noise, rate, shift)) {
      const uint8_t applied = Applied(noise, position_);
      if (given_ == 0 || applied != applied_am_ || applied != applied_pm_) {
        applied_am_ = applied_pm_ = applied;
        apply_at(c);
        --room;
      }
    }
    if (c >= samples) break;
    if (room < 2) {
      give();
      if ((room = LfoScheduleRoom(*chips_)) < 2) break;
    }
  }
  if (count != 0) give();
  if (!noise) ClockNoise(c, noise_register_, noise_latch_, sample_counter_);
  return c;
}

const std::array<uint16_t, 100> VibratoStepTable = {
    1,     2,     14,    27,    61,    82,    129,   191,   239,   293,   361,   457,   525,
    620,   763,   838,   981,   1056,  1165,  1309,  1527,  1745,  1820,  2038,  2106,  2256,
    2617,  2760,  3053,  3197,  3490,  3633,  3926,  4219,  4362,  4505,  4655,  5234,  5528,
    5814,  6107,  6400,  6979,  7272,  7559,  7852,  8145,  8431,  8724,  9017,  9017,  9890,
    10469, 10469, 11055, 11634, 12214, 12800, 13379, 13379, 13959, 14545, 15124, 15124, 15703,
    16290, 16869, 16869, 17448, 17448, 18034, 18614, 18614, 19779, 20938, 20938, 22103, 23269,
    23269, 24428, 25593, 25593, 26759, 26759, 27917, 29083, 29083, 30248, 30248, 31414, 31414,
    32572, 32572, 33738, 33738, 33738, 34903, 36062, 36062, 36062};

}  // namespace vzor
