// The render: the run schedule (where writes, key entries, LFO positions and
// timed prepares cut a generate into runs), the LFO cuts within a run and
// their stretches, the channels one after the other, the recorded O1 chains,
// and the DAC.
#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "chip/fm_engine.h"
#include "chip/fm_loop_kernels.h"
#include "chip/opz_dac.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ymfm {
namespace {

// The operators' outputs round by the processor's rounding to nearest (see
// round_product), which a host may have changed on its thread: for the
// scope of a render it is put in force, and what was there put back.
class nearest_rounding {
 public:
#if defined(__SSE2__)
  nearest_rounding() : m_before(_mm_getcsr()) {
    if (m_before & ROUNDING) _mm_setcsr(m_before & ~ROUNDING);
  }
  ~nearest_rounding() {
    if (m_before & ROUNDING) _mm_setcsr(m_before);
  }

 private:
  static constexpr uint32_t ROUNDING = 0x6000;  // MXCSR's rounding control; 0 is to nearest
  uint32_t const m_before;
#endif
};

// At the end of a generate, what is left of a schedule moves to samples
// counted from the next one.
template <class Entry, std::size_t N>
void carry_over(std::array<Entry, N>& schedule, uint32_t& scheduled, uint32_t& applied, uint32_t count) {
  uint32_t kept = 0;
  for (; applied < scheduled; ++applied) {
    schedule[kept] = schedule[applied];
    schedule[kept++].sample -= count;
  }
  scheduled = kept;
  applied = 0;
}

// A scheduled LFO position taking effect, between samples or at the end of
// a render: the LFO is driven from outside from then on.
template <class Regs, class Change>
void apply_lfo_change(Regs& regs, Change const& c) {
  regs.set_lfo_position(c.lfo, true, c.am_position, c.pm_position);
}

#if defined(__SSE2__)
// What a cut adds to the PM's and the AM's stretch index, in every lane, by
// what moved there (bit 0 the PM, bit 1 the AM).
alignas(16) constexpr uint16_t stretch_added[4][2][8] = {
    {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
    {{4, 4, 4, 4, 4, 4, 4, 4}, {0, 0, 0, 0, 0, 0, 0, 0}},
    {{0, 0, 0, 0, 0, 0, 0, 0}, {4, 4, 4, 4, 4, 4, 4, 4}},
    {{4, 4, 4, 4, 4, 4, 4, 4}, {4, 4, 4, 4, 4, 4, 4, 4}},
};
#endif
static_assert(fm_block::PM_MOVED == 1 && fm_block::AM_MOVED == 2);

// The cuts of a held run and its stretch indexes, walked from its changes
// (see render_run). Out of line: inlined, it cost the runs without LFOs
// registers in render_run.
template <class Change>
[[gnu::noinline]] void walk_cuts(fm_block& b, const Change* changes, uint32_t change_count, bool need_pm,
                                 bool need_am) {
  uint32_t const n = b.count;
  // With both outputs read, as a run with LFOs on is, the walk loads them
  // with no test.
  auto walk = [&]<bool BOTH>() __attribute__((always_inline)) {
    // In locals, which the byte stores of the lists could otherwise alias,
    // as wide as addresses: no widening per store.
    size_t cuts = 0, pm_cuts = 0, am_cuts = 0;
    // The outputs of the stretch before the cut, both AM products in a
    // word.
    auto products = [&b](uint32_t j) {
      return uint32_t(b.am_product[0][j]) | uint32_t(b.am_product[1][j]) << 16;
    };
    bool const pm_read = BOTH || need_pm, am_read = BOTH || need_am;
    uint32_t pm_before = pm_read ? b.pm[0] : 0;
    uint32_t am_before = am_read ? products(0) : 0;
    uint16_t* const index = b.stretch.data();
    uint16_t* const pm_index = b.pm_stretch.data();
    uint16_t* const am_index = b.am_stretch.data();
#if defined(__SSE2__)
    // Each index of the stretch so far in every lane: stretches are a few
    // samples long, most one store of eight.
    __m128i stretch = _mm_setzero_si128(), pm_stretch = stretch, am_stretch = stretch;
    // Samples from..to, never empty, of one stretch.
    auto fill = [&](uint32_t from, uint32_t to) __attribute__((always_inline)) {
      do {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(index + from), stretch);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pm_index + from), pm_stretch);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(am_index + from), am_stretch);
        from += 8;
      } while (from < to);
    };
    auto next_stretch = [&](uint32_t moved) __attribute__((always_inline)) {
      auto const* const add = reinterpret_cast<const __m128i*>(stretch_added[moved]);
      stretch = _mm_add_epi16(stretch, _mm_set1_epi16(4));
      pm_stretch = _mm_add_epi16(pm_stretch, _mm_load_si128(add));
      am_stretch = _mm_add_epi16(am_stretch, _mm_load_si128(add + 1));
    };
#else
    uint16_t stretch = 0, pm_stretch = 0, am_stretch = 0;
    auto fill = [&](uint32_t from, uint32_t to) {
      std::fill(index + from, index + to, stretch);
      std::fill(pm_index + from, pm_index + to, pm_stretch);
      std::fill(am_index + from, am_index + to, am_stretch);
    };
    auto next_stretch = [&](uint32_t moved) {
      stretch = uint16_t(stretch + 4);
      pm_stretch = uint16_t(pm_stretch + 4 * (moved & fm_block::PM_MOVED));
      am_stretch = uint16_t(am_stretch + 2 * (moved & fm_block::AM_MOVED));
    };
#endif
    // Cuts fall at samples 1..n-1: the first is never at 0. Two changes
    // at one sample (both LFOs, or a step on its pre-applied AM position)
    // make one cut, at the first: the outputs there are those after both.
    uint32_t from = 0;
    for (uint32_t k = 0; k < change_count; ++k) {
      uint32_t const j = changes[k].sample;
      if (j == from) [[unlikely]]
        continue;
      uint32_t const pm_now = pm_read ? b.pm[j] : 0;
      uint32_t const am_now = am_read ? products(j) : 0;
      uint32_t const moved =
          (pm_now != pm_before ? fm_block::PM_MOVED : 0) | (am_now != am_before ? fm_block::AM_MOVED : 0);
      pm_before = pm_now;
      am_before = am_now;
      b.lfo_cut[cuts] = uint8_t(j);
      b.lfo_cut_moved[cuts] = uint8_t(moved);
      ++cuts;
      // Written either way, counted only where it moved: no branch to
      // miss.
      b.pm_cut[pm_cuts] = uint8_t(j);
      pm_cuts += moved & fm_block::PM_MOVED;
      b.am_cut[am_cuts] = uint8_t(j);
      am_cuts += moved >> 1;
      fill(from, j);
      next_stretch(moved);
      from = j;
    }
    fill(from, n);
    b.lfo_cuts = uint32_t(cuts);
    b.pm_cuts = uint8_t(pm_cuts);
    b.am_cuts = uint8_t(am_cuts);
  };
  if (need_pm && need_am)
    walk.template operator()<true>();
  else
    walk.template operator()<false>();
}

}  // namespace

template <class R>
void fm_engine_base<R>::clock_sample(int32_t& out0, int32_t& out1) {
  fm_output frame;
  render(&frame, nullptr, 0, 1);
  out0 = frame.data[0];
  out1 = frame.data[1];
}

template <class R>
void fm_engine_base<R>::render(fm_output* output, int32_t* channel_output, uint32_t stride, uint32_t count) {
  static_assert(CHANNELS == fm_block::CHANNELS && R::LFOS == fm_block::LFOS);
  nearest_rounding const rounding;
  fm_block b;
  b.gain = m_gain;
  b.chain = m_chain_records.data();
  b.sums = output != nullptr;
  // Without outputs nothing is known of them.
  m_silent = output != nullptr;
  std::array<typename R::lfo_position_change, LFO_SCHEDULE> changes;
  for (uint32_t done = 0; done < count;) {
    // Scheduled writes and LFO positions due at this sample take effect
    // before it (a position is no register: the order between the two does
    // not matter).
    for (; m_writes_applied < m_writes_scheduled && m_write_schedule[m_writes_applied].sample <= done;
         ++m_writes_applied)
      apply_write(m_write_schedule[m_writes_applied]);
    for (; m_lfo_applied < m_lfo_scheduled && m_lfo_sample[m_lfo_applied] <= done; ++m_lfo_applied)
      apply_lfo_change(m_regs, m_lfo_change[m_lfo_applied]);
    // Every sample starts with a prepare of the channels that a write or key
    // entry before it concerns, or of all of them 4096 samples after the
    // last prepare; runs end before the next prepare, which can only be a
    // timed one.
    if (m_prepare_count >= 4096) {
      m_modified_channels = ALL_CHANNELS;
      m_rewritten_channels = ALL_CHANNELS;
    }
    if (m_modified_channels != 0 || m_recheck)
      prepare_modified();
    else
      ++m_prepare_count;
    uint32_t n = std::min({count - done, fm_block::SAMPLES, 4097 - m_prepare_count});
    // Scheduled writes within the run land there for their channels; the
    // first that every channel reads ends the run, and so does any while
    // channel outputs are captured (a channel's capture is written per run).
    uint32_t writes = 0;
    for (uint32_t k = m_writes_applied; k < m_writes_scheduled && m_write_schedule[k].sample < done + n; ++k) {
      if (m_regs.capture() || ends_run(m_write_schedule[k])) {
        n = m_write_schedule[k].sample - done;
        break;
      }
      ++writes;
    }
    // Positions scheduled within the run: with outputs that hold between
    // them the run takes them at their samples; otherwise the LFOs are read
    // sample by sample, and the run ends at the first.
    const typename R::lfo_position_change* run_changes = changes.data();
    uint32_t change_count = 0;
    if (m_lfo_applied < m_lfo_scheduled) {
      if (!m_regs.lfo_outputs_steady()) {
        n = std::min(n, m_lfo_sample[m_lfo_applied] - done);
      } else {
        uint32_t const first = m_lfo_applied;
        // From the end: a driver schedules a render's worth, of which the
        // run takes all but those at its very end most of the time.
        uint32_t last = m_lfo_scheduled;
        while (last > first && m_lfo_sample[last - 1] >= done + n) --last;
        m_lfo_applied = last;
        change_count = last - first;
        if (done == 0) {
          // The run starts the generate: the changes hold their samples in
          // it already (all below fm_block::SAMPLES).
          run_changes = m_lfo_change.data() + first;
        } else {
          for (uint32_t k = 0; k < change_count; ++k) {
            changes[k] = m_lfo_change[first + k];
            changes[k].sample = uint8_t(m_lfo_sample[first + k] - done);
          }
        }
      }
    }
    // An LFO position may have ended it before some of those writes.
    while (writes != 0 && m_write_schedule[m_writes_applied + writes - 1].sample >= done + n) --writes;
    m_prepare_count += n - 1;
    m_run_start = done;
    b.count = n;
    render_run(b, output != nullptr ? output + done : nullptr, channel_output != nullptr ? channel_output + done : nullptr,
               stride, run_changes, change_count, writes);
    m_writes_applied += writes;
    done += n;
  }
  // What is scheduled at or past the end moves on to the next generate, at
  // samples counted from its start: a driver's render may be cut into
  // several generates.
  uint32_t kept = 0;
  for (uint32_t k = m_lfo_applied; k < m_lfo_scheduled; ++k, ++kept) {
    m_lfo_sample[kept] = m_lfo_sample[k] - count;
    m_lfo_change[kept] = m_lfo_change[k];
    m_lfo_change[kept].sample = uint8_t(m_lfo_sample[kept]);
  }
  m_lfo_scheduled = kept;
  m_lfo_applied = 0;
  carry_over(m_write_schedule, m_writes_scheduled, m_writes_applied, count);
}

// The advances of 1..N chains side by side, by their number.
template <bool SIDE_BY_SIDE, std::size_t... N>
constexpr auto chain_advances(std::index_sequence<N...>) {
  using advance = void (*)(const double*, const float*, fm_o1_chain const*, uint32_t, uint32_t,
                           fm_block_chain_record*);
  return std::array<advance, sizeof...(N) + 1>{nullptr, &advance_chains<N + 1, SIDE_BY_SIDE>...};
}

template <class R>
void fm_engine_base<R>::advance_recorded_chains(fm_block& b) {
  // Side by side from the latest first recorded sample on (most chains
  // start at the run's start); one that starts earlier goes alone to there.
  std::array<fm_o1_chain, CHANNELS> chains;
  std::array<uint8_t, CHANNELS> channel;
  uint32_t lanes = 0, from = 0;
  for (uint32_t bits = b.chained; bits != 0; bits &= bits - 1) {
    uint32_t const ch = uint32_t(std::countr_zero(bits));
    channel[lanes] = uint8_t(ch);
    chains[lanes++] = m_channel[ch].o1_chain(b);
    from = std::max<uint32_t>(from, b.chain_begin[ch]);
  }
  const float* const waves = OpzWaveTables::Instance().wave[0];
  for (uint32_t l = 0; l < lanes; ++l)
    if (b.chain_begin[channel[l]] < from) advance_chains<1>(b.gain, waves, &chains[l], b.chain_begin[channel[l]], from);
  // Records 0..lanes-1 in the lanes' order, unless a channel took a record
  // and then left its chain within the run.
  bool side_by_side = true;
  for (uint32_t l = 0; l < lanes; ++l) side_by_side &= chains[l].record == b.chain + l;
  static constexpr std::array advance = {chain_advances<false>(std::make_index_sequence<CHANNELS>()),
                                         chain_advances<true>(std::make_index_sequence<CHANNELS>())};
  advance[side_by_side][lanes](b.gain, waves, chains.data(), from, b.count, b.chain);
  for (uint32_t l = 0; l < lanes; ++l) m_channel[channel[l]].finish_chain(b, b.count);
}

template <class R>
void fm_engine_base<R>::flush_lfo_schedule() {
  for (uint32_t k = m_lfo_applied; k < m_lfo_scheduled; ++k) apply_lfo_change(m_regs, m_lfo_change[k]);
  m_lfo_scheduled = 0;
  m_lfo_applied = 0;
}

template <class R>
bool fm_engine_base<R>::quiet_run(fm_block& b, fm_output* output, int32_t* channel_output, uint32_t stride,
                                  const typename R::lfo_position_change* changes, uint32_t change_count) {
  uint32_t const n = b.count;
  // The envelope ticks of the run, as render_run counts them.
  uint32_t const step = 3 * (m_env_counter >> 2) + (m_env_counter & 3);
  uint32_t const end = step + n;
  uint32_t const ticks = end / 3 - step / 3;
  bool const lfo_steady = m_regs.lfo_outputs_steady();
  if (m_pm_channels != 0) return false;
  for (uint32_t ch = 0; ch < CHANNELS; ++ch)
    if (!m_channel[ch].quiet_through(ticks, lfo_steady)) return false;
  m_sample_counter = uint8_t(m_sample_counter + n);
  m_env_counter = ((end / 3) << 2) | (end % 3);
  bool starts_only = lfo_steady;
  for (uint32_t ch = 0; ch < CHANNELS; ++ch)
    if (m_channel[ch].fixed_ops() != 0 || m_channel[ch].noise()) starts_only = false;
  m_regs.clock_noise_and_lfo(n, nullptr, nullptr, nullptr, changes, change_count, starts_only);
  for (uint32_t ch = 0; ch < CHANNELS; ++ch) m_channel[ch].pass_quiet(b, ticks);
  static_assert(opz_dac_convert(0) == 0 && std::is_trivially_copyable_v<fm_output>);
  if (output != nullptr) std::memset(static_cast<void*>(output), 0, n * sizeof(fm_output));
  if (channel_output != nullptr)
    for (uint32_t ch = 0; ch < CHANNELS; ++ch) std::fill_n(channel_output + ch * stride, n, m_regs.captured_output(ch));
  return true;
}

template <class R>
void fm_engine_base<R>::render_run(fm_block& b, fm_output* output, int32_t* channel_output, uint32_t stride,
                                   const typename R::lfo_position_change* changes, uint32_t change_count,
                                   uint32_t writes) {
  if (writes == 0 && m_active_channels == 0 &&
      quiet_run(b, output, channel_output, stride, changes, change_count))
    return;
  uint32_t const n = b.count;
  // The cuts are new: none of the values shared by cut is worked out.
  b.pm_offset_key = b.am_attenuation_key = 0;
  m_sample_counter = uint8_t(m_sample_counter + n);
  b.capture = m_regs.capture();
  // Captured outputs go straight into the caller's array.
  bool const direct = b.capture && channel_output != nullptr;
  b.channel_out = direct ? channel_output : b.channel_output[0].data();
  b.channel_stride = direct ? stride : fm_block::SAMPLES;
  b.lfo_steady = m_regs.lfo_outputs_steady();
  // The writes of the run by sample and by channel.
  b.writes = 0;
  uint32_t written = 0;  // channels that take writes within the run
  m_channel_write_count.fill(0);
  m_channel_write_next.fill(0);
  for (uint32_t k = m_writes_applied; k < m_writes_applied + writes; ++k) {
    write_schedule_entry const& w = m_write_schedule[k];
    uint32_t const ch = w.key ? w.reg : (w.reg & 7);
    uint8_t const sample = uint8_t(w.sample - m_run_start);
    if (b.writes == 0 || b.write_sample[b.writes - 1] != sample) {
      b.write_sample[b.writes] = sample;
      b.write_channels[b.writes++] = 0;
    }
    // A global write within the run changes nothing (see ends_run): no
    // channel takes it, but its sample looks at every channel again.
    if (!w.key && channels_of(w.reg) == ALL_CHANNELS) continue;
    b.write_channels[b.writes - 1] |= uint8_t(1u << ch);
    m_channel_writes[ch][m_channel_write_count[ch]++] = uint16_t(k);
    written |= 1u << ch;
  }
  b.ticks = 0;
  // What every channel shares, sample by sample; the LFO and noise outputs
  // only where a channel reads them (the generators run on regardless). A
  // channel that takes writes may come to read them within the run: with
  // writes, they are there wherever an LFO has depth.
  bool const need_pm =
      m_pm_channels != 0 || (written != 0 && (m_regs.lfo_pm_depth(0) | m_regs.lfo_pm_depth(1)) != 0);
  bool const need_am = (m_active_channels & m_am_channels) != 0 ||
                       (written != 0 && (m_regs.lfo_am_depth(0) | m_regs.lfo_am_depth(1)) != 0);
  bool const need_noise = ((m_active_channels | written) & 0x80) != 0 && m_regs.noise_enable();
  // The envelope counter moves on by 1 each sample and skips low bits 3:
  // counted in steps, it is 3 x (counter >> 2) + (counter & 3), and the
  // envelope is stepped on the samples whose step count is a multiple of 3.
  uint32_t const step = 3 * (m_env_counter >> 2) + (m_env_counter & 3);
  for (uint32_t tick = step + 3 - step % 3; tick <= step + n; tick += 3) {
    b.tick_sample[b.ticks] = uint8_t(tick - step - 1);
    b.tick_counter[b.ticks] = (tick / 3) & 0x3FFFFFFF;
    ++b.ticks;
  }
  uint32_t const end = step + n;
  m_env_counter = ((end / 3) << 2) | (end % 3);
  // The DAC below runs over whole groups of 8 samples (vectorised); runs
  // are often short (they end at each LFO step and each event), so it stops
  // at the group that holds the last one.
  uint32_t const groups = std::min(fm_block::SAMPLES, (n + 7) & ~7u);
  // A channel may come to be computed at a write.
  bool const summed = b.sums && (m_active_channels != 0 || written != 0);
  if (summed) {
    std::fill_n(b.sum0.begin(), groups, 0);
    std::fill_n(b.sum1.begin(), groups, 0);
  }
  typename R::lfo_outputs const am = {{b.am_product[0].data(), b.am_product[1].data()},
                                      {b.am_value[0].data(), b.am_value[1].data()}};
  // Held outputs are stored only where each stretch starts when every
  // reader takes them there, as the held loops do: a channel with a
  // fixed-frequency operator or noise reads them sample by sample (see
  // fm_channel::render), and one that takes writes may come to.
  bool starts_only = b.lfo_steady && written == 0;
  for (uint32_t ch = 0; ch < CHANNELS; ++ch)
    if (m_channel[ch].fixed_ops() != 0 || m_channel[ch].noise()) starts_only = false;
  m_regs.clock_noise_and_lfo(n, need_pm ? b.pm.data() : nullptr, need_am ? &am : nullptr,
                             need_noise ? b.noise_state.data() : nullptr, changes, change_count, starts_only);
  // The samples at which the LFO outputs may move, in order: those of the
  // changes, or those found below.
  std::array<typename R::lfo_position_change, fm_block::SAMPLES> moves;
  if (!b.lfo_steady && (need_pm || need_am)) {
    // The chip's own LFOs move their position every few samples at most
    // speeds, and the outputs hold in between: where they change seldom
    // enough, the channels take them as held outputs with cuts, which costs
    // a new hold per change instead of the AM and step work of every sample.
    uint32_t cuts = 0;
    for (uint32_t j = 1; j < n; ++j) {
      bool const moved = (need_pm && b.pm[j] != b.pm[j - 1]) ||
                         (need_am && (b.am_product[0][j] != b.am_product[0][j - 1] ||
                                      b.am_product[1][j] != b.am_product[1][j - 1]));
      if (moved) moves[cuts++].sample = uint8_t(j);
    }
    if (cuts * 4 <= n) {
      b.lfo_steady = true;
      changes = moves.data();
      change_count = cuts;
    }
  }
  // The cuts, what moved at each against the stretch before it, of the
  // outputs that were stored (the others have no reader), and the cuts
  // listed again by what moved. Held, each sample's stretch of each list is
  // filled in stretch by stretch as the cuts are walked: once for every
  // channel of the run, read only by the held loops of channels that read
  // the LFO outputs.
  bool const stretched = b.lfo_steady && (need_pm || need_am);
  if (stretched) {
    walk_cuts(b, changes, change_count, need_pm, need_am);
  } else {
    // No channel reads the outputs (the changes of a run whose outputs
    // hold, and no reader): the cuts alone, at which nothing a reader sees
    // moves; no indexes. Two changes at one sample make one cut.
    size_t cuts = 0;
    for (uint32_t k = 0, before = 0; k < change_count; ++k) {
      uint32_t const j = changes[k].sample;
      b.lfo_cut[cuts] = uint8_t(j);
      b.lfo_cut_moved[cuts] = 0;
      cuts += j != before;
      before = j;
    }
    b.lfo_cuts = uint32_t(cuts);
    b.pm_cuts = 0;
    b.am_cuts = 0;
  }
  // The channels one after the other, each through the whole run, then
  // the O1 chains that channels with feedback left recorded.
  uint32_t active = 0;
  b.chained = 0;
  b.records_taken = 0;
  b.record_index.fill(fm_block::NO_RECORD);
  for (uint32_t ch = 0; ch < CHANNELS; ++ch)
    if (m_channel[ch].render(b, (m_active_channels >> ch) & 1)) active |= 1u << ch;
  if (b.chained != 0) advance_recorded_chains(b);
  if (b.writes != 0) {
    // What a prepare at the last write sample leaves: the computed set and
    // the LFO readers as the channels took them, and the timed prepare
    // counted from there.
    m_am_channels = 0;
    m_pm_channels = 0;
    for (uint32_t ch = 0; ch < CHANNELS; ++ch) {
      if (m_channel[ch].am_sensitive()) m_am_channels |= 1u << ch;
      if (m_channel[ch].pm_modulated()) m_pm_channels |= 1u << ch;
    }
    m_active_channels = active;
    m_modified_channels = 0;
    m_rewritten_channels = 0;
    m_recheck = false;
    m_prepare_count = n - 1 - b.write_sample[b.writes - 1];
  }
  if (!b.sums) {
    // Not asked for.
  } else if (!summed) {
    // Nothing computed: both sums are 0, which the DAC leaves as it is.
    static_assert(opz_dac_convert(0) == 0);
    std::fill_n(output, n, fm_output{});
  } else {
    // The DAC over the whole run (vectorised), then into the frames.
    int32_t heard = 0;
    for (uint32_t j = 0; j < groups; ++j) {
      b.sum0[j] = opz_dac_convert(b.sum0[j]);
      b.sum1[j] = opz_dac_convert(b.sum1[j]);
      heard |= b.sum0[j] | b.sum1[j];
    }
    if (heard != 0) m_silent = false;
    for (uint32_t j = 0; j < n; ++j) {
      output[j].data[0] = b.sum0[j];
      output[j].data[1] = b.sum1[j];
    }
  }
  if (channel_output != nullptr) {
    // A channel not computed keeps its captured value (0 once it has left
    // the active set); computed ones wrote each sample there while
    // capturing.
    for (uint32_t ch = 0; ch < CHANNELS; ++ch)
      if (!direct || !((m_active_channels >> ch) & 1))
        std::fill_n(channel_output + ch * stride, n, m_regs.captured_output(ch));
  }
}

template void fm_engine_base<opz_registers>::clock_sample(int32_t&, int32_t&);
template void fm_engine_base<opz_registers>::render(fm_output*, int32_t*, uint32_t, uint32_t);
template void fm_engine_base<opz_registers>::flush_lfo_schedule();
template void fm_engine_base<opz_registers>::render_run(fm_block&, fm_output*, int32_t*, uint32_t,
                                                        const opz_registers::lfo_position_change*, uint32_t,
                                                        uint32_t);
template void fm_engine_base<opz_registers>::advance_recorded_chains(fm_block&);
template bool fm_engine_base<opz_registers>::quiet_run(fm_block&, fm_output*, int32_t*, uint32_t,
                                                       const opz_registers::lfo_position_change*, uint32_t);

}  // namespace ymfm
