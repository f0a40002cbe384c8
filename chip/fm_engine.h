// The FM core of the OPZ: an engine over a register file, with 8 channels of
// 4 operators each. The engine is generic over its register type in the way
// the chip family is organised; only opz_registers is instantiated.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "chip/opz_registers.h"
#include "chip/opz_wave_tables.h"
#include "chip/ymfm_interface.h"

namespace ymfm {

template <class RegisterType> class fm_engine_base;

enum envelope_state : uint8_t {
  EG_ATTACK = 1,
  EG_DECAY = 2,
  EG_SUSTAIN = 3,
  EG_RELEASE = 4,
  EG_REVERB = 5,
};

// One generated sample: output 0 and output 1, 16-bit values.
struct fm_output {
  int32_t data[2];
};

// How one envelope phase steps, derived from its effective rate at prepare:
// the counter bits that must be zero for a step, where the step reads the
// increment table, and how far the increment is shifted.
struct opz_envelope_step {
  uint16_t gate_mask = 0;    // counter & gate_mask != 0: nothing happens
  uint8_t stepped_rate = 0;  // row of the increment table
  uint8_t index_shift = 0;   // the counter >> index_shift picks the column
  uint8_t shift = 2;         // increment << shift, outside attack
};

// What an operator derives from the registers at each prepare.
struct opz_operator_cache {
  // Real steps are multiples of 4, so 1 can mark a step computed per sample.
  static constexpr uint32_t PHASE_STEP_DYNAMIC = 1;

  uint32_t phase_step = 0;
  uint32_t total_level = 0;   // TL x 8, in 10-bit attenuation units
  uint32_t block_freq = 0;    // key code << 6 | fraction
  // The block and the note position in 1/64 semitones within it, DT2
  // included, that an LFO offset moves (see modulated_phase_step).
  int32_t note_position = 0;
  uint8_t block = 0;
  int32_t detune = 0;         // DT1 in phase-step units
  uint32_t multiple = 0;      // in sixteenths, FINE included
  uint32_t eg_sustain = 0;    // 10-bit attenuation where decay becomes sustain
  std::array<uint8_t, 6> eg_rate{};  // effective rates, indexed by envelope_state
  std::array<opz_envelope_step, 6> eg_step{};  // indexed by envelope_state
  uint8_t eg_shift = 0;
  // Register fields read while rendering.
  uint8_t waveform = 0;
  uint8_t detune1_field = 0;
  uint8_t detune2 = 0;
  bool fixed = false;
  bool am_enable = false;
};

// A channel's recorded samples (see fm_block::chain). O1's output of sample
// j is at o1[j + 2]: the two entries before a chain's first sample hold its
// feedback history, so that the chain reads its last two outputs where it
// stored them.
struct fm_block_chain_record {
  static constexpr uint32_t SAMPLES = 128;
  alignas(16) std::array<std::array<uint16_t, 4>, SAMPLES> in;  // O1..O4, 13 bits
  // Room past the last sample in the two record_steady writes: it stores
  // four samples at a time.
  alignas(16) std::array<std::array<uint16_t, 4>, SAMPLES + 4> level;  // indexes of the gain table
  // O1's inputs again, a row of their own: the chain's loads share cache
  // lines.
  alignas(16) std::array<uint16_t, SAMPLES + 4> in1;
  std::array<int32_t, SAMPLES + 2> o1;
  // A chain whose steps hold (no changing steps, no AM) records O1's
  // inputs and every operator's level; O2..O4's inputs are worked out from
  // their phases before the chain's first sample and their steps, which
  // nothing changes within it.
  std::array<uint32_t, 3> phase;  // O2..O4
  std::array<uint32_t, 3> step;
};

// What the channels of a run of samples share, filled by the engine before
// the channels render the run one after the other: the LFO and noise outputs
// and the envelope ticks of each sample, and the sums the channels add to.
// Lives on the stack of the engine's render.
struct fm_block {
  // A driver's render of a 64-frame block at 48 kHz is some 75 chip samples:
  // one run, where the channels set up their loops once.
  static constexpr uint32_t SAMPLES = 128;
  // The envelope ticks on every third sample, at most this many in a run.
  static constexpr uint32_t TICKS = SAMPLES / 3 + 1;
  static constexpr uint32_t LFOS = 2;
  static constexpr uint32_t CHANNELS = 8;

  uint32_t count = 0;
  const double* gain = nullptr;  // the scaled gain table
  bool capture = false;          // channel outputs are captured
  bool sums = true;              // outputs 0 and 1 are asked for
  // Where each computed channel stores its output of each sample of the
  // run: channel ch's of sample j at channel_out[ch * channel_stride + j].
  // The caller's array when it takes captured outputs, else channel_output.
  int32_t* channel_out = nullptr;
  uint32_t channel_stride = SAMPLES;
  // pm and am_product are the same at every sample between the LFO cuts:
  // the samples at which a scheduled LFO position takes effect.
  bool lfo_steady = false;
  // How many cuts the lists by what moved below hold (at most SAMPLES):
  // bytes here, in the padding before lfo_cuts, so that the arrays after
  // them keep their place against the cache lines.
  uint8_t pm_cuts = 0;
  uint8_t am_cuts = 0;
  uint32_t lfo_cuts = 0;
  std::array<uint8_t, SAMPLES> lfo_cut;
  // The stretch indexes below are filled eight samples a store from where
  // each stretch starts: the last store may run past the run's end, into
  // the room after SAMPLES.
  static constexpr uint32_t STRETCH_ROOM = 8;
  // What moved at each cut against the stretch before it: the stretched
  // loops take again only that.
  static constexpr uint8_t PM_MOVED = 1;
  static constexpr uint8_t AM_MOVED = 2;
  std::array<uint8_t, SAMPLES> lfo_cut_moved;
  // With held outputs: each sample's stretch, the number of cuts at or
  // before it, times 4. The held loops of four carriers leave the cuts
  // taken where they stop by it.
  std::array<uint16_t, SAMPLES + STRETCH_ROOM> stretch;
  // The same cuts by what moved: those where the PM moved and those where
  // the AM moved (a cut where both moved is in both lists), and each
  // sample's stretch of each list, times 4. The held loops of four carriers
  // take the steps at the PM cuts alone and the gains at the AM cuts alone
  // (an LFO's AM position is applied ahead of its step, and so most cuts
  // move only one of them), and read each sample's steps and gains by its
  // stretches, with no test per sample for the cuts: they keep four of each
  // a stretch, and so index them with it as it is.
  std::array<uint8_t, SAMPLES> pm_cut;
  std::array<uint8_t, SAMPLES> am_cut;
  std::array<uint16_t, SAMPLES + STRETCH_ROOM> pm_stretch;
  std::array<uint16_t, SAMPLES + STRETCH_ROOM> am_stretch;
  // The stretch index of what never moves for a channel: its first.
  static constexpr std::array<uint16_t, SAMPLES> no_stretch{};
  // The samples of the run (1..count-1) at which scheduled writes or key
  // entries land, and the channels that each sample's writes concern. Every
  // channel is looked at again there, as before any sample after a write:
  // those it concerns take their writes and prepare, and a computed one
  // that may have gone quiet leaves the computed set where it has.
  uint32_t writes = 0;
  std::array<uint8_t, SAMPLES> write_sample;
  std::array<uint8_t, SAMPLES> write_channels;
  uint32_t ticks = 0;
  std::array<uint8_t, TICKS> tick_sample;
  std::array<uint32_t, TICKS> tick_counter;  // the counter value, shifted right by 2
  std::array<uint32_t, SAMPLES> pm;          // both LFOs' PM values, packed
  std::array<std::array<uint16_t, SAMPLES>, LFOS> am_product;
  std::array<std::array<uint8_t, SAMPLES>, LFOS> am_value;
  std::array<uint8_t, SAMPLES> noise_state;
  std::array<int32_t, SAMPLES> sum0;
  std::array<int32_t, SAMPLES> sum1;
  // Each computed channel's output of each sample, by channel, where no
  // caller's array takes them: the loops store every sample's output in
  // one place and add it to the sums in a pass of their own.
  std::array<std::array<int32_t, SAMPLES>, CHANNELS> channel_output;
  // What the held loops of four carriers work out at each cut from the LFO
  // outputs and a channel's sensitivities alone, shared by the channels of
  // the run with the same sensitivities (a voice's notes have the same):
  // the pitch offset at each PM cut, and the AM attenuation at each AM cut
  // (doubled, as the loops add it). Each list is worked out whole by the
  // first loop that needs it, under the key of its sensitivities; a channel
  // with others works it out again under its own. 0: none yet, as the
  // engine sets them at the start of each run, whose cuts are new.
  uint32_t pm_offset_key;
  uint32_t am_attenuation_key;
  std::array<int32_t, SAMPLES> pm_offset_at;
  std::array<uint32_t, SAMPLES> am_attenuation_at;
  // A channel with feedback waits on O1's last outputs at every sample, a
  // chain of some 30 cycles that no other work of the channel shortens. Its
  // loop records each sample's phase inputs and gain-table indices instead,
  // from chain_begin[ch] on; the engine then advances the O1 chains of all
  // such channels side by side, one latency hiding the others, and each
  // channel computes O2..O4 from its recorded O1 outputs (fm_channel::
  // finish_chain). chained: bit ch, channel ch has samples recorded.
  // The records (some 20 KB) are the engine's, not on the render's stack,
  // which a host's audio thread may keep small. A channel takes the next
  // record of the run when it first records (record_of): as channels render
  // in order, the chained ones mostly hold records 0..n-1, which the engine
  // then reaches from one address, leaving its registers to the chains.
  using chain_record = fm_block_chain_record;
  static_assert(chain_record::SAMPLES == SAMPLES);
  static constexpr uint8_t NO_RECORD = 0xFF;
  uint32_t chained = 0;
  uint32_t records_taken = 0;
  std::array<uint8_t, CHANNELS> chain_begin;
  std::array<uint8_t, CHANNELS> record_index;
  chain_record* chain = nullptr;
  chain_record& record_of(uint32_t ch) { return chain[record_index[ch]]; }
};

// One channel's O1 chain as the engine advances it (see fm_block::chain):
// its record, where its waveform starts among the tables' rows, and its
// feedback shift (the history is in the record's outputs).
struct fm_o1_chain {
  fm_block_chain_record* record;
  uint32_t row;
  uint32_t shift;
};

// Phase step for a block-and-frequency value moved by delta 1/64 semitones,
// before detune and multiple. Saturates at the table's ends when the block
// leaves 0..7.
uint32_t opz_keycode_step(uint32_t block_freq, int32_t delta);

// One operator. Owned by its engine; used by the thread that renders.
template <class RegisterType>
class fm_operator {
 public:
  // The gain table is 0 from this attenuation on: the operator is silent.
  static constexpr uint32_t SILENT = OpzWaveTables::SILENT_ATTENUATION;

  fm_operator(fm_engine_base<RegisterType>& owner, uint32_t opoffs);

  void reset();
  uint32_t opoffs() const { return m_opoffs; }
  uint32_t choffs() const { return m_choffs; }
  void set_choffs(uint32_t choffs) { m_choffs = choffs; }

  // The live key flag, taken over at the next prepare.
  void set_key_live(bool on) { m_key_live = on; }

  // Refreshes the cache and applies the live key flag; returns audible().
  bool prepare();
  // Applies the live key flag alone, for a prepare of key entries when the
  // registers are as the last prepare found them; returns audible().
  bool take_key();
  // Anything but a quiet reverb tail.
  bool audible() const { return !(m_env_state == EG_REVERB && (m_env_attenuation >> m_cache.eg_shift) >= 896); }

  // One envelope tick with the counter value c (already shifted right by 2).
  void clock_envelope(uint32_t c) {
    if (m_env_state == EG_ATTACK && m_env_attenuation == 0) m_env_state = EG_DECAY;
    if (m_env_state == EG_DECAY && m_env_attenuation >= m_cache.eg_sustain) m_env_state = EG_SUSTAIN;
    opz_envelope_step const& step = m_cache.eg_step[m_env_state];
    // Most ticks stop here: the rate's counter bits are not all zero.
    if ((c & step.gate_mask) != 0) return;
    step_envelope(c, step);
  }

  // After an envelope tick at counter value c: how many ticks pass before
  // one can change this operator (the next tick whose counter clears the
  // rate's gate bits, or the very next one when a phase change is due), or
  // NEVER when none can before the next prepare: a quiet reverb tail at full
  // attenuation, a decay or sustain whose rate is 0.
  static constexpr uint32_t NEVER = ~0u;
  uint32_t envelope_ticks_to_change(uint32_t c) const;

  // The phase step now; a fixed-frequency operator moves its sub-step.
  uint32_t fixed_phase_step();
  // The step for an LFO pitch offset (1/64 semitones, both LFOs summed).
  uint32_t modulated_phase_step(int32_t lfo_delta) const;
  void set_phase_step(uint32_t step) { m_phase_step = step; }

  // Output for a 13-bit phase input; am_offset is the 12-bit AM attenuation
  // of the channel (applied only when this operator's AM is on).
  // gain is the scaled gain table, the same for every operator.
  int32_t compute_volume(const double* gain, uint32_t phase_input, uint32_t am_offset) const {
    // m_volume is SILENT when the envelope alone silences the operator; the
    // scaled gain is 0 from SILENT on, far enough for any AM on top.
    uint32_t const a = m_volume + (am_offset & m_am_mask);
    // g(a) x waveform x 32767 in double: g x 32767 is exact in double, so this
    // is the exact product of the float tables and 32767 rounded once.
    return round_product(gain[a] * double(m_wave[phase_input & 8191]));
  }

  // Noise value of channel 7's O4 when the noise is on.
  int32_t compute_noise(uint32_t noise_am_offset, bool noise_state) const;

  uint32_t phase() const { return m_phase; }
  // What the render loop reads of an operator for a run of samples.
  uint32_t volume() const { return m_volume; }
  uint32_t am_mask() const { return m_am_mask; }
  const float* wave() const { return m_wave; }
  uint32_t env_attenuation() const { return m_env_attenuation; }
  uint32_t env_fraction() const { return m_env_fraction; }
  envelope_state env_state() const { return m_env_state; }
  bool key_state() const { return m_key_state; }
  const opz_operator_cache& cache() const { return m_cache; }

  // Rounds half away from zero without a branch. Adding the largest double
  // below 0.5 with v's sign and truncating gives exactly that for every v
  // below 2^52 in magnitude: a sum that lands on the next integer only does
  // so when v's fraction is at least 0.5.
  static int32_t round_half_away(double v) {
    return int32_t(v + std::copysign(0.49999999999999994, v));
  }
#if defined(__SSE2__)
  // The same for two values, a lane each, into the low two lanes.
  static __m128i round_half_away(__m128d v) {
    __m128d const half = _mm_or_pd(_mm_and_pd(v, _mm_set1_pd(-0.0)), _mm_set1_pd(0.49999999999999994));
    return _mm_cvttpd_epi32(_mm_add_pd(v, half));
  }
#endif
  // An operator's output, the product of a scaled gain and a waveform entry,
  // rounded half away from zero. No such product lies halfway between two
  // integers (a test checks every pair the tables hold), so the processor's
  // rounding to nearest gives the same in one instruction instead of four;
  // the render puts that rounding in force (see nearest_rounding).
  static int32_t round_product(double v) {
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(v));
#else
    return round_half_away(v);
#endif
  }
#if defined(__SSE2__)
  // The same for two products, a lane each, into the low two lanes.
  static __m128i round_product(__m128d v) { return _mm_cvtpd_epi32(v); }
#endif

 private:
  void step_envelope(uint32_t c, opz_envelope_step const& step);
  void update_volume();
  void start_attack();
  void start_release();

  // Read every sample, first. Phase and step live in the engine's arrays,
  // where all 32 advance together.
  uint32_t& m_phase;
  uint32_t& m_phase_step;
  uint32_t m_volume = SILENT;  // envelope and total level, at most SILENT
  uint32_t m_am_mask = 0;      // all ones when AM is on
  const float* m_wave = nullptr;

  fm_engine_base<RegisterType>& m_owner;
  RegisterType& m_regs;
  uint32_t m_opoffs;
  uint32_t m_choffs = 0;
  uint16_t m_env_attenuation = 0x3FF;  // 10 bits, 0.09375 dB each
  uint8_t m_env_fraction = 0;          // 2 fractional bits below it
  envelope_state m_env_state = EG_RELEASE;
  bool m_key_state = false;
  bool m_key_live = false;
  uint32_t m_fixed_increment = 0;      // 76,800 x F, per sample, into the sub-step
  opz_operator_cache m_cache;
};

// One channel of four operators. Owned by its engine; used by the thread
// that renders.
template <class RegisterType>
class fm_channel {
 public:
  fm_channel(fm_engine_base<RegisterType>& owner, uint32_t choffs);

  void reset();
  uint32_t choffs() const { return m_choffs; }

  // Operators in computation order: O1 (slot 0), O2 (slot 2), O3 (slot 1),
  // O4 (slot 3).
  void assign(uint32_t index, fm_operator<RegisterType>* op);
  fm_operator<RegisterType>* op(uint32_t index) const { return m_op[index]; }

  // Key bits: bit 0 O1 .. bit 3 O4.
  void keyonoff(uint32_t keybits);

  // Refreshes what the channel and its operators derive from the registers;
  // returns audible().
  bool prepare();
  // The same when only key entries came since the last prepare: what it
  // derived from the registers stands, the keys are taken in.
  bool prepare_keys();
  // Some operator is audible: the channel is computed.
  bool audible() const {
    return m_op[0]->audible() || m_op[1]->audible() || m_op[2]->audible() || m_op[3]->audible();
  }

  // Renders the run of b: envelope ticks, phase steps and phases, and, when
  // the channel is computed (active), its output added to b's sums. The
  // channel sleeps through the envelope ticks at which none of its operators
  // can change and renders the samples between the others in one loop. At
  // the run's write samples it takes its own scheduled writes from the
  // engine and prepares; returns whether it is computed at the run's end.
  bool render(fm_block& b, bool active);
  // Whether render would only move the phases by constant steps through a
  // run with `ticks` envelope ticks, the channel not computed: no LFO or
  // fixed frequency moves its steps and no envelope can change. Then
  // pass_quiet does what render would.
  bool quiet_through(uint32_t ticks, bool lfo_steady) const {
    return !m_dynamic && !(lfo_steady && m_lfo_held) && m_env_wait >= ticks;
  }
  void pass_quiet(fm_block& b, uint32_t ticks) {
    m_chain = false;
    m_am_held = 0;
    m_env_wait -= ticks;
    advance_constant(b, 0, b.count);
  }

  // Whether the LFOs move the pitch, and which operators (bit 0 O1 ..
  // bit 3 O4) have a fixed frequency: those phase steps are not constant.
  bool pm_modulated() const { return m_pm_modulated; }
  // Whether either LFO's AM reaches this channel.
  bool am_sensitive() const { return m_am_sensitive; }
  // Channel 7's O4 outputs noise.
  bool noise() const { return m_noise; }
  uint32_t fixed_ops() const { return m_fixed_ops; }

  // The channel had not been computed for at least one sample: its feedback
  // history has run out into its last O1 output.
  void settle_feedback() { m_feedback = {m_feedback_in, m_feedback_in}; }

  int16_t feedback(uint32_t index) const { return m_feedback[index]; }

  // The channel records its samples for the engine's pass over the O1
  // chains (fm_block::chain): it is computed, has feedback, and O2..O4 run.
  bool chained() const { return m_chain; }
  // Its chain from the first recorded sample, and, once the chain is
  // advanced to `end`, its feedback history taken back and O2..O4 with the
  // channel's outputs computed from the recorded samples.
  fm_o1_chain o1_chain(fm_block& b);
  void finish_chain(fm_block& b, uint32_t end);
  // Its recorded samples before `to` are computed now, alone: what comes
  // at `to` (a write, leaving the computed set) changes what they were
  // recorded with.
  void flush_chain(fm_block& b, uint32_t to);

 private:
  using run_function = void (fm_channel::*)(fm_block& b, uint32_t begin, uint32_t end);
  // Samples begin..end of an operator run: ALG is the algorithm, or
  // O1_ONLY for a channel whose outputs are off and not captured (only O1
  // runs, for its feedback history); AM when an LFO's AM reaches the
  // channel, DYNAMIC when some phase step changes from sample to sample;
  // STRETCHED for held LFO outputs that move at the run's cuts (m_cut);
  // NOISE for channel 7 with its O4 on noise (with AM and DYNAMIC: one loop
  // per algorithm for a rare case, and none of its tests in the others).
  static constexpr uint32_t O1_ONLY = 8;
  template <uint32_t ALG, bool AM, bool DYNAMIC, bool STRETCHED = false, bool NOISE = false>
  void run(fm_block& b, uint32_t begin, uint32_t end);
  // The pieces of run, inlined in it (fm_channel_loops.cpp says when each
  // loop is chosen): what they hold while they render a span, the inputs
  // worked out ahead of the operators, the choice of loop for the span, and
  // the loops: the one of single samples, the recording of a feedback
  // chain, four carriers four samples at a time, and the same with held
  // LFO outputs, whose steps and gains go by stretch.
  struct loop_state;
  struct stretch_tables;
  template <bool AM, bool DYNAMIC, bool NOISE>
  [[gnu::always_inline]] inline void loop_inputs(fm_block const& b, loop_state& s, uint32_t begin, uint32_t end);
  template <uint32_t ALG, bool AM, bool DYNAMIC, bool STRETCHED, bool NOISE, bool FEEDBACK>
  [[gnu::always_inline]] inline void samples(fm_block& b, loop_state& s, uint32_t first, uint32_t last);
  template <uint32_t ALG, bool AM, bool STRETCHED, bool NOISE, bool FEEDBACK>
  [[gnu::always_inline]] inline void sample_loop(fm_block& b, loop_state& s, uint32_t j, uint32_t last);
  template <bool AM, bool DYNAMIC>
  [[gnu::always_inline]] inline void record_chain(fm_block& b, loop_state& s, uint32_t first, uint32_t last);
  [[gnu::always_inline]] inline uint32_t four_carriers(loop_state& s, uint32_t first, uint32_t last);
  [[gnu::always_inline]] inline void held_carriers(fm_block& b, loop_state& s, uint32_t first, uint32_t last);
  [[gnu::always_inline]] inline void stretch_steps(fm_block& b, stretch_tables& t, uint32_t k, uint32_t pm_to);
  [[gnu::always_inline]] inline void stretch_gains(fm_block& b, loop_state const& s, stretch_tables& t, uint32_t k,
                                                   uint32_t am_to);
  // The run for an algorithm (or O1_ONLY) and the channel's AM, steps and
  // noise.
  run_function select_run(uint32_t alg, bool am, bool dynamic) const;
  // The run of held LFO outputs in stretches.
  run_function select_stretched_run(uint32_t alg) const;
  // O2..O4 and the outputs of recorded samples begin..end, O1's outputs
  // given (see finish_chain).
  template <uint32_t ALG>
  void finish(fm_block& b, uint32_t begin, uint32_t end);
  // The recording and O2..O4 of a chain whose steps and gains hold between
  // envelope ticks (no AM, no changing steps): see record_steady.
  void record_steady(fm_block& b, uint32_t begin, uint32_t end);
  template <uint32_t ALG>
  void finish_steady(fm_block& b, uint32_t begin, uint32_t end);
  // The finish of an algorithm's chains, recorded by record_steady or not.
  static run_function select_finish(uint32_t alg, bool steady);
  // The channel outputs of samples begin..end added to the block's sums.
  void add_to_sums(fm_block& b, uint32_t begin, uint32_t end) const;
  // The same samples for a channel that is not computed: phases only.
  void advance(fm_block& b, uint32_t begin, uint32_t end);
  // The same with steps that hold for the whole run.
  void advance_constant(fm_block& b, uint32_t begin, uint32_t end);
  // The AM attenuation of sample j, doubled, as the AM loops add it to each
  // operator's volume.
  uint32_t am_attenuation(fm_block const& b, uint32_t j) const;
  // The block's shared pitch offsets at its PM cuts, and AM attenuations at
  // its AM cuts, worked out for this channel's sensitivities and keyed by
  // them. Out of line: once per run for most chips, and the held loop that
  // calls them keeps its registers.
  [[gnu::noinline]] void share_pm_offsets(fm_block& b) const;
  [[gnu::noinline]] void share_am_attenuations(fm_block& b) const;
  // Their keys: both LFOs' sensitivities in one load, not 0 for a channel
  // that walks the cuts (some sensitivity is not 0), and so never the key
  // of none worked out.
  uint32_t pm_key() const {
    static_assert(sizeof(m_pm_sens) == 2 && sizeof(m_am_sens) == 2);
    uint16_t key;
    std::memcpy(&key, m_pm_sens.data(), sizeof key);
    return key;
  }
  uint32_t am_key() const {
    uint16_t key;
    std::memcpy(&key, m_am_sens.data(), sizeof key);
    return key;
  }
  // For the loops of held LFO outputs: the modulated steps and AM of sample j.
  void hold_lfo(fm_block const& b, uint32_t j, bool active) {
    if (m_pm_modulated) update_steps(b, j);
    if (active && m_am_sensitive) m_am_held = am_attenuation(b, j);
  }
  // Every operator's envelope or level silences it: nothing to compute.
  bool silenced() const {
    constexpr uint32_t silent = fm_operator<RegisterType>::SILENT;
    return m_op[0]->volume() == silent && m_op[1]->volume() == silent && m_op[2]->volume() == silent &&
           m_op[3]->volume() == silent;
  }
  // The run of a computed channel whose operators are all silenced.
  void quiet(fm_block& b, uint32_t begin, uint32_t end, bool capture) {
    advance(b, begin, end);
    silence(b, begin, end, capture);
  }
  // The same once the phases have moved on.
  void silence(fm_block& b, uint32_t begin, uint32_t end, bool capture);
  // The same in a stretched run: the steps move at the cuts, which it takes.
  // Out of line: it would cost the loops of the run registers.
  [[gnu::noinline]] void quiet_held(fm_block& b, uint32_t begin, uint32_t end, bool capture);
  // No operator is keyed: only a release can turn the channel quiet, and
  // none can start without a key entry, which is a write of its own.
  bool may_go_quiet() const {
    return m_op[0]->env_state() >= EG_RELEASE && m_op[1]->env_state() >= EG_RELEASE &&
           m_op[2]->env_state() >= EG_RELEASE && m_op[3]->env_state() >= EG_RELEASE;
  }
  // The phase steps of sample j for a channel with dynamic steps.
  void update_steps(fm_block const& b, uint32_t j) {
    if (m_pm_modulated && (!m_pm_valid || b.pm[j] != m_pm)) update_modulated_steps(b.pm[j]);
    if (m_fixed_ops != 0) update_fixed_steps();
  }
  // The note steps of the non-fixed operators for a PM value, O1..O4,
  // before detune and multiple.
  std::array<uint32_t, 4> modulated_notes(uint32_t pm_packed) const;
  // The steps of the non-fixed operators for a PM value, O1..O4.
  std::array<uint32_t, 4> modulated_steps(uint32_t pm_packed) const;
  // The same, written into the engine's step array and taken as the steps
  // of m_pm. Through update_steps, which sets the fixed-frequency steps
  // after it, or for a channel without any.
  std::array<uint32_t, 4> update_modulated_steps(uint32_t pm_packed);
  // The steps of the fixed-frequency operators, whose sub-steps move on.
  void update_fixed_steps();
  void step_envelopes(uint32_t c);

  fm_engine_base<RegisterType>& m_owner;
  RegisterType& m_regs;
  uint32_t m_choffs;
  std::array<int16_t, 2> m_feedback{};  // the two last O1 outputs, older first
  int16_t m_feedback_in = 0;            // O1 output of the current sample
  std::array<fm_operator<RegisterType>*, 4> m_op{};
  uint32_t* m_phases;  // the engine's phase array
  uint32_t* m_steps;   // the engine's phase step array
  const fm_operator<RegisterType>* m_operators;  // the engine's operators
  // Cached at prepare.
  run_function m_run = nullptr;     // the algorithm's run
  run_function m_o1_run = nullptr;  // O1 alone
  // The same without AM or changing steps, for runs whose LFO outputs hold.
  run_function m_steady_run = nullptr;
  run_function m_steady_o1_run = nullptr;
  run_function m_finish = nullptr;  // O2..O4 after a recorded chain
  run_function m_steady_finish = nullptr;  // the same for record_steady
  bool m_chain = false;             // see chained()
  bool m_steady_chain = false;      // recorded by record_steady
  // The AM attenuation the loops without AM add to the volumes: 0 but in a
  // run whose LFO outputs hold.
  uint32_t m_am_held = 0;
  uint8_t m_feedback_shift = 0;
  int32_t m_feedback_mask = 0;  // 0 at feedback level 0
  int32_t m_output0_mask = -1;  // all ones when output 0 is on
  int32_t m_output1_mask = 0;
  bool m_outputs_off = false;
  bool m_noise = false;
  std::array<uint8_t, RegisterType::LFOS> m_am_sens{};
  bool m_am_sensitive = false;
  // For each LFO, taken at prepare for the AM loops and holds: the shift
  // of its AM product (sensitivity - 1), and all ones where the
  // sensitivity is not 0 (else 0, which drops the product).
  std::array<uint8_t, RegisterType::LFOS> m_am_shift{};
  std::array<uint32_t, RegisterType::LFOS> m_am_keep{};
  // The two as one multiplier, 1 << (sensitivity - 1) or 0, for the AM
  // attenuation at a single sample (the product << (s - 1) fits in 32
  // bits).
  std::array<uint32_t, RegisterType::LFOS> m_am_scale{};
  std::array<uint8_t, RegisterType::LFOS> m_pm_sens{};
  // What the modulated steps are worked out from, taken at prepare: the
  // pitch offset of each LFO's PM byte at the channel's sensitivity, the
  // block, and each operator's note position (DT2 included), detune and
  // multiple, O1..O4. Held here, so that an LFO step reads one place.
  std::array<const int16_t*, RegisterType::LFOS> m_pm_offset{};
  struct pitch_source {
    int32_t note_position = 0;
    int32_t detune = 0;
    uint32_t multiple = 0;
  };
  std::array<pitch_source, 4> m_pitch{};
  // The same in lanes O1..O4 for the held loops' pitch walk, which takes
  // them whole: each operator's multiple, and its detune x multiple.
  alignas(16) std::array<uint32_t, 4> m_multiples{};
  alignas(16) std::array<uint32_t, 4> m_detune_products{};
  int32_t m_block = 0;
  bool m_same_note = false;  // all four operators are at one note position
  bool m_pm_modulated = false;   // the LFOs move the pitch of non-fixed operators
  uint8_t m_fixed_ops = 0;       // bit i: operator i is in fixed-frequency mode
  bool m_dynamic = false;        // some phase step changes from sample to sample
  // The LFOs reach the channel and it takes their outputs held where they
  // hold: a fixed frequency still moves its sub-step every sample, and the
  // noise level reads the AM per sample.
  bool m_lfo_held = false;
  bool m_pm_valid = false;       // the modulated steps are m_pm's
  uint32_t m_pm = 0;
  uint32_t m_env_wait = 0;       // envelope ticks to sleep through
  // What is left of each operator's own wait (ticks after the channel's
  // last envelope step until the operator can change, or NEVER), and that
  // step's wait: the channel steps once its shortest wait is over, and
  // looks only at the operators whose wait is.
  std::array<uint32_t, 4> m_op_wait{};
  uint32_t m_env_stepped_wait = 1;
  // A computed channel with held LFO outputs renders through the run's LFO
  // cuts inside its loop, taking each cut's steps and AM attenuation when it
  // reaches it: m_cut[m_next_cut] is the next one (a sample of the run).
  const uint8_t* m_cut = nullptr;
  const uint8_t* m_cut_moved = nullptr;
  uint32_t m_cuts = 0;
  uint32_t m_next_cut = 0;
};

template <class RegisterType>
class fm_engine_base {
 public:
  static constexpr uint32_t CHANNELS = RegisterType::CHANNELS;
  static constexpr uint32_t OPERATORS = RegisterType::OPERATORS;
  static constexpr uint32_t ALL_CHANNELS = (1u << CHANNELS) - 1;

  explicit fm_engine_base(ymfm_interface& intf);
  virtual ~fm_engine_base();
  fm_engine_base(const fm_engine_base&) = delete;
  fm_engine_base& operator=(const fm_engine_base&) = delete;

  void reset();

  // A register write: 0x14 goes to the mode write, everything else to the
  // register file and marks the channels it concerns for a prepare (every
  // channel for a global register).
  void write(uint32_t reg, uint8_t data);

  // The channels that the register at reg (as written, before the register
  // file redirects it) concerns.
  static constexpr uint32_t channels_of(uint32_t reg) {
    // 0x20..0x3F are per channel, and so are the operator registers from
    // 0x40 and the second sensitivities at 0x180..0x187 (operator = slot x 8
    // + channel; every redirected address keeps its channel). The rest, the
    // LFOs, noise and the PM depths at 0x188/0x189 among them, are global.
    return (reg >= 0x20 && reg < 0x188) ? 1u << (reg & 7) : ALL_CHANNELS;
  }

  // Key entry: key bits bit 0 O1 .. bit 3 O4; channel 8 or above is ignored.
  void keyonoff(uint32_t chnum, uint32_t keybits);

  // A position of an LFO driven from outside, taking effect at sample
  // `sample` of the next generate (0: before its first sample; past its
  // end: moved on into the generate after it). Samples must not decrease from one call to the
  // next; a smaller one is taken as the last one scheduled. A driver that
  // moves its LFO within a render schedules its steps here, so that the
  // render does not have to be cut at each of them. Returns false, changing
  // nothing, when the schedule is full (see lfo_schedule_room).
  static constexpr uint32_t LFO_SCHEDULE = 96;
  // Inline: a driver calls it at every LFO step of every chip. A list of
  // one for schedule_lfo_positions below.
  bool schedule_lfo_position(uint32_t lfo, uint32_t sample, uint8_t am_position, uint8_t pm_position) {
    struct {
      uint32_t sample;
      uint8_t am_position, pm_position;
    } const one{0, am_position, pm_position};
    return schedule_lfo_positions(lfo, sample, &one, 1) == 1;
  }
  // The same for positions of one LFO in the order of their samples,
  // position k at sample offset + positions[k].sample, each with its
  // am_position and pm_position: as many as the schedule has room for, in
  // one go; returns how many. A driver that steps its LFO many times
  // between renders gives each chip the steps together.
  template <class Position>
  uint32_t schedule_lfo_positions(uint32_t lfo, uint32_t offset, const Position* positions, uint32_t count) {
    if (lfo >= RegisterType::LFOS) return 0;
    // In locals: the byte stores of the changes could alias the members.
    uint32_t scheduled = m_lfo_scheduled;
    count = std::min(count, LFO_SCHEDULE - scheduled);
    uint32_t last = scheduled != 0 ? m_lfo_sample[scheduled - 1] : 0;
    for (uint32_t k = 0; k < count; ++k, ++scheduled) {
      last = std::max(offset + uint32_t(positions[k].sample), last);
      m_lfo_sample[scheduled] = last;
      m_lfo_change[scheduled] = {uint8_t(last), uint8_t(lfo), positions[k].am_position, positions[k].pm_position};
    }
    m_lfo_scheduled = scheduled;
    return count;
  }
  uint32_t lfo_schedule_room() const { return LFO_SCHEDULE - m_lfo_scheduled; }
  // Whatever is still scheduled takes effect now.
  void flush_lfo_schedule();

  // A register write (as write) or a key entry (as keyonoff) taking effect
  // at sample `sample` of the next generate, after what is scheduled before
  // it (0: before its first sample; past its end: moved on into the generate
  // after it). Samples must not decrease; a smaller one is taken as the last
  // one scheduled. A write that concerns a few channels lands inside a run
  // at its sample for those channels alone: the others render through it.
  // Returns false, changing nothing, when the schedule is full.
  static constexpr uint32_t WRITE_SCHEDULE = 256;
  bool schedule_write(uint32_t sample, uint32_t reg, uint8_t data);
  bool schedule_keyonoff(uint32_t sample, uint32_t chnum, uint32_t keybits);
  uint32_t write_schedule_room() const { return WRITE_SCHEDULE - m_writes_scheduled; }
  // Whatever is still scheduled is written now, in order.
  void flush_write_schedule();
  // For a channel at sample `sample` of the run being rendered: its
  // scheduled writes of that sample take effect, and it is prepared if they
  // left it to; returns whether it was prepared (a full key-off among them
  // prepares it at once, see keyonoff).
  bool take_channel_writes(uint32_t chnum, uint32_t sample);

  // One output sample of both outputs, after the DAC.
  void clock_sample(int32_t& out0, int32_t& out1);
  // count samples in a row.
  void generate(fm_output* output, uint32_t count) { render(output, nullptr, 0, count); }
  // count samples in a row of what captured_output() of each channel holds
  // after each sample, channel ch's of sample j into
  // channel_output[ch * stride + j], without outputs 0 and 1 (silent() is
  // then false). stride is at least count.
  void generate_channels(int32_t* channel_output, uint32_t stride, uint32_t count) {
    render(nullptr, channel_output, stride, count);
  }

  // Timer expiry (timers never run here: the interface's set_timer is a stub).
  virtual void engine_timer_expired(uint32_t tnum);
  // Derives the interrupt state and tells the interface when it changes.
  virtual void engine_check_interrupts();
  // Mode register: marks all channels modified, stores 0x14, resets timer
  // flags and starts or stops the timers.
  virtual void engine_mode_write(uint8_t data);

  RegisterType& regs() { return m_regs; }
  const RegisterType& regs() const { return m_regs; }
  ymfm_interface& intf() { return m_intf; }
  fm_channel<RegisterType>& channel(uint32_t chnum) { return m_channel[chnum]; }
  fm_operator<RegisterType>& op(uint32_t opnum) { return m_operator[opnum]; }
  // Phase and phase step of operator op.
  uint32_t& phase_slot(uint32_t op) { return m_phase[op]; }
  uint32_t& phase_step_slot(uint32_t op) { return m_phase_step[op]; }
  uint8_t status() const { return m_status; }
  uint32_t clock_prescale() const { return m_clock_prescale; }
  uint32_t active_channels() const { return m_active_channels; }
  uint32_t modified_channels() const { return m_modified_channels; }
  uint32_t env_counter() const { return m_env_counter; }
#ifdef KELVORIN_OPZ_EVERY_ENVELOPE_TICK
  // Tests' reference render: every channel steps its envelopes at every
  // tick, sleeping through none. Only a build of the chip for tests has it.
  void set_every_envelope_tick(bool on) { m_every_envelope_tick = on; }
  bool every_envelope_tick() const { return m_every_envelope_tick; }
#endif
  // Every sample of the last generate was 0 on both outputs.
  bool silent() const { return m_silent; }

 private:
  // Prepares the modified channels and works out which channels are
  // computed; a channel whose registers and keys did not change keeps what
  // its last prepare derived, which a prepare now would derive again.
  void prepare_modified();
  // Prepares a modified channel, in full where its registers changed, and
  // takes its marks; returns whether it is audible.
  bool prepare_channel(uint32_t chnum);
  // output or channel_output (with its stride) is null: that is not asked for.
  void render(fm_output* output, int32_t* channel_output, uint32_t stride, uint32_t count);
  // One run of at most fm_block::SAMPLES samples, within which no prepare is due.
  // changes: the scheduled LFO positions that take effect within the run,
  // at samples counted from its start.
  // writes: the scheduled writes from m_writes_applied on that land within
  // the run, each for its own channel.
  void render_run(fm_block& b, fm_output* output, int32_t* channel_output, uint32_t stride,
                  const typename RegisterType::lfo_position_change* changes, uint32_t change_count,
                  uint32_t writes);
  // The same run when no channel is computed or written and none reads the
  // LFO or noise outputs: the generators and phases move on, the outputs
  // are 0. Returns false, having changed nothing, where a channel needs
  // render_run.
  bool quiet_run(fm_block& b, fm_output* output, int32_t* channel_output, uint32_t stride,
                 const typename RegisterType::lfo_position_change* changes, uint32_t change_count);
  // The O1 chains the channels recorded in the run of b, advanced side by
  // side, and the channels' outputs computed from them.
  void advance_recorded_chains(fm_block& b);
  // The LFO and write schedules: entries with a sample, kept in the order of
  // their samples (a smaller one is taken as the last one's).
  template <class Entry, std::size_t N>
  static bool schedule_in_order(std::array<Entry, N>& schedule, uint32_t& scheduled, Entry entry) {
    if (scheduled == N) return false;
    if (scheduled != 0) entry.sample = std::max(entry.sample, schedule[scheduled - 1].sample);
    schedule[scheduled++] = entry;
    return true;
  }
  template <std::size_t... I>
  std::array<fm_channel<RegisterType>, CHANNELS> make_channels(std::index_sequence<I...>) {
    return {fm_channel<RegisterType>(*this, uint32_t(I))...};
  }
  template <std::size_t... I>
  std::array<fm_operator<RegisterType>, OPERATORS> make_operators(std::index_sequence<I...>) {
    return {fm_operator<RegisterType>(*this, uint32_t(I))...};
  }

  ymfm_interface& m_intf;
  const double* m_gain;  // the scaled gain table of the shared float tables
  RegisterType m_regs;
  uint8_t m_sample_counter = 0;
  uint32_t m_env_counter = 0;
  uint8_t m_status = 0;
  uint8_t m_clock_prescale = 2;
  uint8_t m_irq_mask = 3;
  bool m_irq_state = false;
  std::array<bool, 2> m_timer_running{};
  uint32_t m_active_channels = ALL_CHANNELS;
  uint32_t m_modified_channels = ALL_CHANNELS;
  // Of those, the channels whose registers changed; the others' change is
  // key entries alone, which spare the prepare of their registers (a note's
  // key-off and key-on come with the same pitch and levels most of the time).
  uint32_t m_rewritten_channels = ALL_CHANNELS;
  // A write or key-off since the last prepare left no channel to prepare:
  // the computed set is still looked at before the next sample.
  bool m_recheck = false;
  uint32_t m_prepare_count = 0;
#ifdef KELVORIN_OPZ_EVERY_ENVELOPE_TICK
  bool m_every_envelope_tick = false;
#endif
  bool m_silent = false;
  // Scheduled LFO positions of the next generate, in the order of their
  // samples; m_lfo_applied of them have taken effect. Each change holds the
  // low byte of its sample: in a run that starts the generate, its sample
  // in the run, so that such a run reads the changes where they are.
  std::array<uint32_t, LFO_SCHEDULE> m_lfo_sample{};
  std::array<typename RegisterType::lfo_position_change, LFO_SCHEDULE> m_lfo_change{};
  uint32_t m_lfo_scheduled = 0;
  uint32_t m_lfo_applied = 0;
  // Scheduled writes and key entries of the next generate, in order;
  // m_writes_applied of them have taken effect. Those of the run being
  // rendered that land per channel are listed by channel.
  struct write_schedule_entry {
    uint32_t sample;
    uint16_t reg;   // register, or channel for a key entry
    uint8_t data;   // value, or key bits
    bool key;
  };
  // A write that ends a run instead of landing per channel: it concerns
  // every channel or the LFOs (key entry with an LFO's sync bit set).
  bool ends_run(write_schedule_entry const& w) const;
  void apply_write(write_schedule_entry const& w) {
    if (w.key)
      keyonoff(w.reg, w.data);
    else
      write(w.reg, w.data);
  }
  std::array<write_schedule_entry, WRITE_SCHEDULE> m_write_schedule{};
  uint32_t m_writes_scheduled = 0;
  uint32_t m_writes_applied = 0;
  uint32_t m_run_start = 0;  // sample of the generate where the run being rendered starts
  std::array<std::array<uint16_t, WRITE_SCHEDULE>, CHANNELS> m_channel_writes{};
  std::array<uint16_t, CHANNELS> m_channel_write_count{};
  std::array<uint16_t, CHANNELS> m_channel_write_next{};
  uint32_t m_am_channels = 0;  // channels that an LFO's AM reaches
  uint32_t m_pm_channels = 0;  // channels whose pitch the LFOs move
  // Every operator's phase advances every sample, sounding or not (a key-on
  // during attack keeps it, a fixed frequency's sub-step runs on).
  alignas(16) std::array<uint32_t, OPERATORS> m_phase{};
  alignas(16) std::array<uint32_t, OPERATORS> m_phase_step{};
  // Held by value: the hot loops walk them without indirection.
  std::array<fm_operator<RegisterType>, OPERATORS> m_operator;
  std::array<fm_channel<RegisterType>, CHANNELS> m_channel;  // The channels' recorded samples of the run being rendered (fm_block::
  // chain), written before they are read within each run.
  std::array<fm_block_chain_record, CHANNELS> m_chain_records;
};

extern template class fm_operator<opz_registers>;
extern template class fm_channel<opz_registers>;
extern template class fm_engine_base<opz_registers>;

}  // namespace ymfm
