// Constant tables of the OPZ FM core: detune, phase steps, envelope
// increments, the algorithm routing and the LFO waveforms. Everything here is
// built at compile time from the defining rules, so that every chip of the
// process (and the engines' own LFOs) reads the same bytes.
#pragma once

#include <array>
#include <cstdint>

namespace ymfm {

// ---------------------------------------------------------------------------
// Detune 1: indexed by the 5-bit key code and DT1 & 3 (the value is negated
// for DT1 4 to 7 by the caller).
inline constexpr std::array<std::array<uint8_t, 4>, 32> opz_detune1_table = {{
    {0, 0, 1, 2},  {0, 0, 1, 2},  {0, 0, 1, 2},  {0, 0, 1, 2},
    {0, 1, 2, 2},  {0, 1, 2, 3},  {0, 1, 2, 3},  {0, 1, 2, 3},
    {0, 1, 2, 4},  {0, 1, 3, 4},  {0, 1, 3, 4},  {0, 1, 3, 5},
    {0, 2, 4, 5},  {0, 2, 4, 6},  {0, 2, 4, 6},  {0, 2, 5, 7},
    {0, 2, 5, 8},  {0, 3, 6, 8},  {0, 3, 6, 9},  {0, 3, 7, 10},
    {0, 4, 8, 11}, {0, 4, 8, 12}, {0, 4, 9, 13}, {0, 5, 10, 14},
    {0, 5, 11, 16}, {0, 6, 12, 17}, {0, 6, 13, 19}, {0, 7, 14, 20},
    {0, 8, 16, 22}, {0, 8, 16, 22}, {0, 8, 16, 22}, {0, 8, 16, 22},
}};

// Signed detune in phase-step units for a 5-bit key code and the 3-bit DT1
// field.
constexpr int32_t opz_detune1(uint32_t keycode5, uint32_t dt1) {
  int32_t const value = opz_detune1_table[keycode5 & 31][dt1 & 3];
  return (dt1 & 4) ? -value : value;
}

// Detune 2, in 1/64 semitone.
inline constexpr std::array<int32_t, 4> opz_detune2_table = {0, 384, 500, 608};

// ---------------------------------------------------------------------------
// Phase steps of the top octave (block 7) in 1/64-semitone steps from
// C sharp. Each entry is the previous one plus 32 times one digit; the digits
// are the exact differences of the YM2151 key-code table.
namespace detail {
inline constexpr char phase_step_digits[] =
    "1111111211121112111111121112111211111112111211121112111211121112"
    "1112111211121112111211121112111211121112121112121112111211121113"
    "1112111212111212111211121211121311121212111212121112121211121212"
    "1112121211121212111212121112121311121212121211131112121212121114"
    "1112121212121113121212121212121312121212121212121212121212121213"
    "1212121221212122121212122121212312122122121221221212212212122122"
    "1212212212122123121221222122121312122122212212131222122212221222"
    "1222122212221223122212221222122212221222221222131222221312222213"
    "1222221312222213122222131222221312222213221312231222221322131224"
    "1222221322131223222131322221313322213132222131322221313222213134"
    "2221313222213133222131322221313422213132222331332221313222233133"
    "222131322223313422213132222331342221313222233135222131322223313";

constexpr std::array<uint32_t, 768> make_phase_step_table() {
  std::array<uint32_t, 768> table{};
  table[0] = 41568;
  for (int i = 1; i < 768; ++i)
    table[i] = table[i - 1] + 32 * uint32_t(phase_step_digits[i - 1] - '0');
  return table;
}
}  // namespace detail

static_assert(sizeof(detail::phase_step_digits) == 768, "one digit per entry after the first");

inline constexpr std::array<uint32_t, 768> opz_phase_step_table = detail::make_phase_step_table();

static_assert(opz_phase_step_table[64] == 44032);
static_assert(opz_phase_step_table[384] == 58784);
static_assert(opz_phase_step_table[767] == 82976);
static_assert([] {
  for (int i = 1; i < 768; ++i)
    if (opz_phase_step_table[i] <= opz_phase_step_table[i - 1]) return false;
  return true;
}(), "phase steps rise strictly");

// Where the key-code step saturates below block 0 and above block 7.
inline constexpr uint32_t opz_phase_step_min = 324;
inline constexpr uint32_t opz_phase_step_max = 82976;
static_assert(opz_phase_step_min == (opz_phase_step_table[0] >> 7));
static_assert(opz_phase_step_max == opz_phase_step_table[767]);

// ---------------------------------------------------------------------------
// Envelope increments: 64 rates x 8 steps.
namespace detail {
constexpr std::array<std::array<uint8_t, 8>, 64> make_envelope_increments() {
  std::array<std::array<uint8_t, 8>, 64> table{};
  constexpr uint8_t fine[4][8] = {
      {0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1},
      {0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1}};
  constexpr uint8_t coarse[4][8] = {
      {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 2, 1, 1, 1, 2},
      {1, 2, 1, 2, 1, 2, 1, 2}, {1, 2, 2, 2, 1, 2, 2, 2}};
  for (int rate = 0; rate < 64; ++rate) {
    for (int step = 0; step < 8; ++step) {
      uint8_t value = 0;
      if (rate < 2)
        value = 0;
      else if (rate < 6)
        value = fine[0][step];
      else if (rate < 8)
        value = fine[2][step];
      else if (rate < 48)
        value = fine[rate & 3][step];
      else if (rate < 60)
        value = uint8_t(coarse[rate & 3][step] << ((rate - 48) / 4));
      else
        value = 8;
      table[rate][step] = value;
    }
  }
  return table;
}
}  // namespace detail

inline constexpr std::array<std::array<uint8_t, 8>, 64> opz_envelope_increments =
    detail::make_envelope_increments();

static_assert(opz_envelope_increments[59][1] == 8 && opz_envelope_increments[59][0] == 4);
static_assert(opz_envelope_increments[41][4] == 1 && opz_envelope_increments[41][2] == 0);

// ---------------------------------------------------------------------------
// Algorithms: which outputs modulate O2, O3 and O4 (bit 0 = O1, bit 1 = O2,
// bit 2 = O3) and which of O1..O3 reach the output besides O4.
struct opz_algorithm {
  uint8_t o2_source;
  uint8_t o3_source;
  uint8_t o4_source;
  uint8_t outputs;
};

inline constexpr std::array<opz_algorithm, 8> opz_algorithms = {{
    {0b001, 0b010, 0b100, 0b000},
    {0b000, 0b011, 0b100, 0b000},
    {0b000, 0b010, 0b101, 0b000},
    {0b001, 0b000, 0b110, 0b000},
    {0b001, 0b000, 0b100, 0b010},
    {0b001, 0b001, 0b001, 0b110},
    {0b001, 0b000, 0b000, 0b110},
    {0b000, 0b000, 0b000, 0b111},
}};

// ---------------------------------------------------------------------------
// LFO waveforms. Entry = AM byte (low) | PM byte (high, read as signed). The
// saw, square and triangle tables are constant and shared by every chip and by
// the engines' own LFOs; the fourth (noise) table lives in each chip because
// the running noise rewrites it.
enum opz_lfo_waveform_index : uint32_t { opz_lfo_saw = 0, opz_lfo_square = 1, opz_lfo_triangle = 2, opz_lfo_noise = 3 };

namespace detail {
constexpr uint16_t lfo_entry(uint32_t am, int32_t pm) {
  return uint16_t((am & 0xFF) | ((uint32_t(pm) & 0xFF) << 8));
}

constexpr std::array<std::array<uint16_t, 256>, 3> make_lfo_waveforms() {
  std::array<std::array<uint16_t, 256>, 3> table{};
  for (int32_t i = 0; i < 256; ++i) {
    // saw: PM runs 0..127, then -127..-1, and ends on 0
    int32_t const saw_pm = (i < 128) ? i : (i < 255) ? i + 1 - 256 : 0;
    table[opz_lfo_saw][i] = lfo_entry(uint32_t(255 - i), saw_pm);

    table[opz_lfo_square][i] = (i < 128) ? lfo_entry(255, 127) : lfo_entry(0, -127);

    uint32_t const tri_am = (i < 128) ? uint32_t(2 * (255 - i)) % 256 : uint32_t(2 * i) % 256;
    uint32_t tri_pm;
    if (i < 64 || (i >= 128 && i < 192))
      tri_pm = ~tri_am & 0xFF;
    else if (i < 128)
      tri_pm = tri_am;
    else
      tri_pm = (tri_am + 2) & 0xFF;
    table[opz_lfo_triangle][i] = lfo_entry(tri_am, int32_t(tri_pm));
  }
  return table;
}
}  // namespace detail

inline constexpr std::array<std::array<uint16_t, 256>, 3> opz_lfo_waveforms = detail::make_lfo_waveforms();

// AM byte of a constant waveform (0 saw, 1 square, 2 triangle) at a position.
constexpr uint8_t opz_lfo_am(uint32_t waveform, uint32_t position) {
  return uint8_t(opz_lfo_waveforms[waveform % 3][position & 0xFF] & 0xFF);
}

// PM byte, signed, of a constant waveform at a position.
constexpr int8_t opz_lfo_pm(uint32_t waveform, uint32_t position) {
  return int8_t(uint8_t(opz_lfo_waveforms[waveform % 3][position & 0xFF] >> 8));
}

static_assert(opz_lfo_pm(opz_lfo_saw, 127) == 127 && opz_lfo_pm(opz_lfo_saw, 128) == -127 &&
              opz_lfo_pm(opz_lfo_saw, 254) == -1 && opz_lfo_pm(opz_lfo_saw, 255) == 0);
static_assert(opz_lfo_am(opz_lfo_triangle, 0) == 254 && opz_lfo_am(opz_lfo_triangle, 127) == 0 &&
              opz_lfo_am(opz_lfo_triangle, 128) == 0 && opz_lfo_am(opz_lfo_triangle, 255) == 254);
static_assert(opz_lfo_pm(opz_lfo_triangle, 0) == 1 && opz_lfo_pm(opz_lfo_triangle, 63) == 127 &&
              opz_lfo_pm(opz_lfo_triangle, 127) == 0 && opz_lfo_pm(opz_lfo_triangle, 191) == -127 &&
              opz_lfo_pm(opz_lfo_triangle, 255) == 0);

}  // namespace ymfm
