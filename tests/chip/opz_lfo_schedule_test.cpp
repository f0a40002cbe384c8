// LFO positions scheduled at samples of a generate render exactly as the same
// positions set between single samples.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "chip/opz_tables.h"
#include "opz_test_chip.h"

namespace {

using opz_test::Operator;
using opz_test::TestChip;

struct Change {
  uint32_t sample; // from the start of the whole render
  uint32_t lfo;
  uint8_t am;
  uint8_t pm;
};

// Channel 0 on both LFOs' AM and PM, channel 1 on LFO 2's PM, channel 2
// unmodulated (by default).
struct ChipSetup {
  // LFO 2 runs from its own counter with depth.
  bool lfo2_own = false;
  // LFO 2 starts with its AM and PM depths, or without either.
  bool lfo2_depth = true;
  // Below attack rate 31 the notes rise out of silence.
  uint32_t attack = 31;
  // Channel 0 is four carriers without feedback until the render's end (see
  // ThenFeedback).
  bool carriers = false;
  // Channel 1 has a fixed-frequency operator (its steps move every sample);
  // without one, the held outputs are stored only where each stretch starts.
  bool fixed = true;
  uint32_t lfo2_waveform = ymfm::opz_lfo_saw;
  // Channel 0's sensitivities to LFO 1 and LFO 2 (PM << 4 | AM), channel
  // 2's to LFO 1; channel 0's operators each with their own multiple and
  // detune, or decaying into silence.
  uint8_t ch0_lfo1 = 0x62;
  uint8_t ch0_lfo2 = 0x51;
  uint8_t ch2_lfo1 = 0;
  // Channel 1's sensitivities to LFO 2.
  uint8_t ch1_lfo2 = 0x60;
  bool spread = false;
  uint32_t decay = 0;
};

void SetUpChip(TestChip &t, const ChipSetup &s) {
  Operator m;
  m.tl = 30;
  m.am = true;
  m.ar = s.attack;
  Operator c;
  c.am = true;
  c.ar = s.attack;
  for (uint32_t ch = 0; ch < 3; ++ch) {
    t.SetChannel(ch, ch == 2 || (ch == 0 && s.carriers) ? 7 : 4,
                 ch == 0 && s.carriers ? 0 : 5);
    for (uint32_t o = 0; o < 4; ++o) {
      Operator op = o % 2 == 0 ? m : c;
      op.fixed = s.fixed && ch == 1 && o == 3;
      // O1 loud: its feedback history shows (see ThenFeedback).
      if (ch == 0 && s.carriers && o == 0)
        op.tl = 0;
      if (ch == 0 && s.spread)
        op.mul = 1 + 3 * o, op.dt1 = 2 * o;
      if (ch == 0 && s.decay != 0)
        op.tl = 100, op.d1r = s.decay, op.d1l = 15;
      t.SetOperator(ch, o, op);
    }
    t.SetKey(ch, 0x3A + 4 * ch, 9);
  }
  t.Write(0x1B, uint8_t(ymfm::opz_lfo_triangle | s.lfo2_waveform << 2));
  t.Write(0x19, 0x50);
  t.Write(0x19, 0x80 | 0x40);
  t.Write(0x16, 0xF0);
  if (s.lfo2_depth) {
    t.Write(0x17, 0x30);
    t.Write(0x17, 0x80 | 0x60);
  }
  // Bit 7 of a sensitivity write picks LFO 2's.
  t.Write(0x38, s.ch0_lfo1);
  t.Write(0x38, 0x80 | s.ch0_lfo2);
  if (s.ch2_lfo1 != 0)
    t.Write(0x3A, s.ch2_lfo1);
  t.Write(0x39, 0x80 | s.ch1_lfo2);
  t.chip.set_lfo_position(0, true, 10, 20);
  if (!s.lfo2_own)
    t.chip.set_lfo_position(1, true, 30, 40);
  for (uint32_t ch = 0; ch < 3; ++ch)
    t.KeyOn(ch);
}

// The four carriers' feedback turned on after the render, and a few samples
// more: they hear the feedback history the render left. And every
// operator's phase, which runs on through silence.
void ThenFeedback(TestChip &t, std::vector<int32_t> &out) {
  t.SetChannel(0, 7, 7);
  auto const frames = t.RenderBoth(8);
  out.insert(out.end(), frames.begin(), frames.end());
  for (uint32_t op = 0; op < 32; ++op)
    out.push_back(int32_t(t.chip.engine().phase_slot(op)));
}

// A register write at a sample (from the start of the whole render).
struct Write {
  uint32_t sample;
  uint32_t reg;
  uint8_t data;
};

// A chip set up for a render, and what it appends to the render's output
// after it.
using SetUpFunction = std::function<void(TestChip &)>;
using After = std::function<void(TestChip &, std::vector<int32_t> &)>;

// Sample by sample, each change and write made just before its sample.
std::vector<int32_t> Reference(const SetUpFunction &set_up, const After &after,
                               const std::vector<Change> &changes,
                               uint32_t total,
                               const std::vector<Write> &writes) {
  TestChip t;
  set_up(t);
  std::vector<int32_t> out;
  for (uint32_t j = 0; j < total; ++j) {
    for (const Change &c : changes)
      if (c.sample == j)
        t.chip.set_lfo_position(c.lfo, true, c.am, c.pm);
    for (const Write &w : writes)
      if (w.sample == j)
        t.Write(w.reg, w.data);
    auto const frame = t.RenderBoth(1);
    out.insert(out.end(), frame.begin(), frame.end());
  }
  if (after)
    after(t, out);
  return out;
}

// Every change and write scheduled before the first generate, then
// generates of the given lengths.
std::vector<int32_t> Scheduled(const SetUpFunction &set_up, const After &after,
                               const std::vector<Change> &changes,
                               const std::vector<uint32_t> &generates,
                               const std::vector<Write> &writes) {
  TestChip t;
  set_up(t);
  for (const Change &c : changes)
    EXPECT_TRUE(
        t.chip.engine().schedule_lfo_position(c.lfo, c.sample, c.am, c.pm));
  for (const Write &w : writes)
    EXPECT_TRUE(t.chip.engine().schedule_write(w.sample, w.reg, w.data));
  std::vector<int32_t> out;
  for (uint32_t n : generates) {
    auto const frames = t.RenderBoth(n);
    out.insert(out.end(), frames.begin(), frames.end());
  }
  if (after)
    after(t, out);
  return out;
}

SetUpFunction SetUpOf(const ChipSetup &s) {
  return [s](TestChip &t) { SetUpChip(t, s); };
}
After AfterOf(const ChipSetup &s) {
  return s.carriers ? After(ThenFeedback) : After();
}

std::vector<int32_t> Reference(const ChipSetup &s,
                               const std::vector<Change> &changes,
                               uint32_t total,
                               const std::vector<Write> &writes = {}) {
  return Reference(SetUpOf(s), AfterOf(s), changes, total, writes);
}

std::vector<int32_t> Scheduled(const ChipSetup &s,
                               const std::vector<Change> &changes,
                               const std::vector<uint32_t> &generates,
                               const std::vector<Write> &writes = {}) {
  return Scheduled(SetUpOf(s), AfterOf(s), changes, generates, writes);
}

TEST(OpzLfoSchedule, ScheduledPositionsRenderAsPositionsSetBetweenSamples) {
  struct Case {
    const char *name;
    bool lfo2_own;
    std::vector<Change> changes;
    std::vector<uint32_t> generates;
    uint32_t attack = 31;
  };
  const std::vector<Case> cases = {
      {"within one run, both LFOs at one sample",
       false,
       {{5, 0, 200, 90},
        {5, 1, 7, 250},
        {6, 0, 201, 91},
        {20, 1, 128, 3},
        {63, 0, 0, 255}},
       {64}},
      {"at the first sample, on an envelope tick, and carried past a "
       "generate's end",
       false,
       {{0, 0, 99, 99},
        {3, 1, 250, 250},
        {64, 0, 1, 2},
        {70, 1, 60, 61},
        {130, 0, 140, 141}},
       {64, 40, 40}},
      {"runs longer than one block of the engine",
       false,
       {{17, 0, 50, 51}, {65, 1, 52, 53}, {66, 0, 54, 55}, {190, 1, 56, 57}},
       {200}},
      {"LFO 2 running on its own: the run ends at each change",
       true,
       {{9, 0, 180, 70}, {33, 0, 20, 230}, {34, 0, 21, 231}},
       {64, 64}},
      {"changes while the notes are still silent, then after they rise in the "
       "same run (little AM, so "
       "that the modulated channel is heard)",
       false,
       {{0, 0, 120, 41},
        {0, 1, 250, 43},
        {5, 1, 245, 60},
        {9, 0, 125, 70},
        {30, 0, 130, 90},
        {47, 1, 252, 100}},
       {64},
       20},
  };
  for (const Case &c : cases) {
    uint32_t total = 0;
    for (uint32_t n : c.generates)
      total += n;
    ChipSetup const s{.lfo2_own = c.lfo2_own, .attack = c.attack};
    EXPECT_EQ(Scheduled(s, c.changes, c.generates),
              Reference(s, c.changes, total))
        << c.name;
  }
}

// Four carriers without feedback have a held loop of their own: cuts on
// either side of a group of four samples, at a run's first and last sample,
// in runs of a few samples, one AM or PM moving alone, a cut at every sample,
// carriers that only the PM or only the AM reaches while the other moves,
// each with its own multiple and detune, and a decay into silence mid-run.
TEST(OpzLfoSchedule, FourCarriersTakeTheCutsWhereTheyFall) {
  struct Case {
    const char *name;
    std::vector<Change> changes;
    std::vector<uint32_t> generates;
    uint32_t attack = 31;
    ChipSetup setup = {};
  };
  const std::vector<Change> both_lfos = {{1, 0, 70, 140}, {3, 1, 200, 9},
                                         {5, 0, 10, 250}, {6, 1, 90, 90},
                                         {9, 0, 160, 30}, {14, 1, 2, 2}};
  std::vector<Change> every_sample;
  for (uint32_t j = 20; j < 40; ++j)
    every_sample.push_back({j, j % 2, uint8_t(7 * j), uint8_t(250 - 3 * j)});
  const std::vector<Case> cases = {
      {"at the first sample, at the last of a group and the first of the next, "
       "at the last sample",
       {{0, 0, 90, 200},
        {3, 1, 20, 30},
        {4, 0, 180, 60},
        {11, 0, 40, 100},
        {63, 1, 250, 1}},
       {64}},
      {"runs of one, two and three samples, and of a group and one",
       {{1, 0, 70, 140},
        {3, 1, 200, 9},
        {5, 0, 10, 250},
        {6, 1, 90, 90},
        {9, 0, 160, 30},
        {14, 0, 2, 2}},
       {1, 2, 3, 5, 7, 46}},
      {"the AM moving while the PM holds, then the PM while the AM holds",
       {{2, 0, 200, 20},
        {7, 0, 30, 20},
        {8, 1, 31, 40},
        {13, 0, 30, 120},
        {17, 1, 30, 200},
        {21, 0, 30, 121}},
       {64}},
      {"a cut at every sample", every_sample, {64}},
      {"rising notes: envelope ticks split the spans, some at a cut",
       every_sample,
       {64},
       20},
      {"PM alone on the carriers, channel 2's AM moving",
       both_lfos,
       {64},
       31,
       {.ch0_lfo1 = 0x60, .ch0_lfo2 = 0x50, .ch2_lfo1 = 0x03}},
      {"AM alone on the carriers, channel 1's PM moving",
       both_lfos,
       {64},
       31,
       {.ch0_lfo1 = 0x02, .ch0_lfo2 = 0x01}},
      {"each operator its own multiple and detune",
       both_lfos,
       {64},
       31,
       {.spread = true}},
      {"a decay into silence within the run, the cuts going on",
       both_lfos,
       {64},
       31,
       {.decay = 31}},
      // LFO 2 moves its AM at every other change, the carriers deaf to it.
      {"AM from LFO 1 alone, LFO 2's AM moving",
       both_lfos,
       {64},
       31,
       {.ch0_lfo2 = 0x50}},
  };
  for (const Case &c : cases) {
    uint32_t total = 0;
    for (uint32_t n : c.generates)
      total += n;
    ChipSetup s = c.setup;
    s.attack = c.attack;
    s.carriers = true;
    EXPECT_EQ(Scheduled(s, c.changes, c.generates),
              Reference(s, c.changes, total))
        << c.name;
  }
}

// As a driver steps: LFO 1's AM a step ahead of its PM, LFO 2 now and then.
std::vector<Change> DriverSteps() {
  std::vector<Change> driver;
  for (uint32_t j = 2; j < 190; j += 5) {
    driver.push_back({j, 0, uint8_t(9 * j + 9), uint8_t(9 * j)});
    driver.push_back({j + 2, 0, uint8_t(9 * j + 9), uint8_t(9 * j + 9)});
    if (j % 12 == 2)
      driver.push_back({j + 2, 1, uint8_t(250 - j), uint8_t(3 * j)});
  }
  return driver;
}

// Without a fixed-frequency operator on the chip, a run stores the held
// outputs only where each stretch starts, each change moving its own LFO's
// part of them. A write that prepares a modulated channel within the run
// has it hold the outputs again there, past the cuts before it.
TEST(OpzLfoSchedule,
     OutputsStoredWhereStretchesStartRenderAsSetBetweenSamples) {
  struct Case {
    const char *name;
    ChipSetup setup;
    std::vector<Change> changes;
    std::vector<uint32_t> generates;
    std::vector<Write> writes = {};
  };
  const std::vector<Change> edges = {
      {0, 0, 99, 99},   {3, 0, 200, 90}, {3, 1, 7, 250}, {9, 1, 128, 3},
      {9, 1, 129, 200}, {20, 0, 0, 255}, {63, 1, 250, 1}};
  const std::vector<Change> driver = DriverSteps();
  // Changes that move only one of PM and AM, or nothing, at the sample of
  // another: what moved is what the sample's changes leave against the
  // stretch before, whichever of them moved it. Then the PM and the AM back
  // where the run started. LFO 1 starts at 10/20, LFO 2 at 30/40.
  const std::vector<Change> partial = {
      {0, 1, 30, 40},   {5, 0, 10, 150},   {5, 1, 30, 40},   {8, 1, 30, 40},
      {8, 0, 180, 150}, {12, 0, 180, 150}, {13, 1, 90, 40},  {13, 0, 180, 230},
      {20, 0, 60, 20},  {20, 0, 180, 230}, {27, 1, 90, 200}, {27, 1, 90, 40},
      {33, 0, 10, 20},  {38, 1, 30, 40}};
  // Both LFOs' PM and AM fall to 0 at the first cut (triangle AM 0 at 127,
  // PM 1 at 0, which the depth scales to 0; saw 0 at 255), then come back:
  // the first cut's move is taken against the outputs the run started with.
  const std::vector<Change> to_zero = {
      {4, 0, 127, 0}, {4, 1, 255, 255}, {30, 0, 10, 20}, {30, 1, 30, 40}};
  const std::vector<Case> cases = {
      {"both LFOs at one sample, one LFO twice at one sample, at the first and "
       "last sample",
       {.fixed = false},
       edges,
       {64}},
      {"the same on four carriers",
       {.carriers = true, .fixed = false},
       edges,
       {64}},
      {"one of PM and AM moving, or nothing, at the sample of another change",
       {.fixed = false},
       partial,
       {64}},
      {"the same on four carriers",
       {.carriers = true, .fixed = false},
       partial,
       {64}},
      {"the PM and the AM falling to 0 at the first cut, on four carriers",
       {.carriers = true, .fixed = false},
       to_zero,
       {64}},
      {"LFO 2 on noise, over the runs of a generate past the engine's block",
       {.fixed = false, .lfo2_waveform = ymfm::opz_lfo_noise},
       driver,
       {200}},
      {"rising notes, generates of a few samples",
       {.attack = 20, .fixed = false},
       driver,
       {1, 2, 5, 56, 64, 72}},
      // Channel 0's O1 and O3 levels, between cuts and at one.
      {"writes to the modulated channel after cuts",
       {.fixed = false},
       edges,
       {64},
       {{12, 0x60, 10}, {20, 0x68, 5}}},
      // Its outputs are 0 wherever it is, but where its changes put it
      // shows once it has depth.
      {"LFO 2 moved without depth, then given its depths",
       {.lfo2_depth = false, .fixed = false},
       {{3, 0, 200, 90}, {7, 1, 7, 250}, {7, 0, 201, 91}, {15, 1, 60, 130}},
       {64},
       {{40, 0x17, 0x30}, {40, 0x17, 0x80 | 0x60}}},
      // The first generate has no reader of the outputs, the second
      // takes the positions its changes left.
      {"changes with no channel reading the LFOs, then one that comes to",
       {.fixed = false, .ch0_lfo1 = 0, .ch0_lfo2 = 0, .ch1_lfo2 = 0},
       {{3, 0, 200, 90}, {7, 1, 7, 250}, {7, 0, 201, 91}, {15, 1, 60, 130}},
       {32, 32},
       {{40, 0x38, 0x62}, {40, 0x38, 0x80 | 0x51}}},
  };
  for (const Case &c : cases) {
    uint32_t total = 0;
    for (uint32_t n : c.generates)
      total += n;
    EXPECT_EQ(Scheduled(c.setup, c.changes, c.generates, c.writes),
              Reference(c.setup, c.changes, total, c.writes))
        << c.name;
  }
}

// Every channel four carriers without feedback, each with its own notes and
// its sensitivities to LFO 1 and LFO 2 (PM << 4 | AM). Then every
// operator's phase, which shows each step taken.
struct Sensitivities {
  uint8_t lfo1;
  uint8_t lfo2;
};

void SetUpCarriers(TestChip &t, const std::vector<Sensitivities> &channels) {
  for (uint32_t ch = 0; ch < channels.size(); ++ch) {
    t.SetChannel(ch, 7, 0);
    for (uint32_t o = 0; o < 4; ++o) {
      Operator op;
      op.am = true;
      // Eight channels' carriers well inside the outputs' range.
      op.tl = 24 + 2 * o;
      op.mul = 1 + o;
      t.SetOperator(ch, o, op);
    }
    t.SetKey(ch, 0x2A + 5 * ch, 3 * ch);
    t.Write(0x38 + ch, channels[ch].lfo1);
    t.Write(0x38 + ch, 0x80 | channels[ch].lfo2);
  }
  t.Write(0x1B, uint8_t(ymfm::opz_lfo_triangle | ymfm::opz_lfo_saw << 2));
  t.Write(0x19, 0x50);
  t.Write(0x19, 0x80 | 0x40);
  t.Write(0x16, 0xF0);
  t.Write(0x17, 0x30);
  t.Write(0x17, 0x80 | 0x60);
  t.chip.set_lfo_position(0, true, 10, 20);
  t.chip.set_lfo_position(1, true, 30, 40);
  for (uint32_t ch = 0; ch < channels.size(); ++ch)
    t.KeyOn(ch);
}

void ThenPhases(TestChip &t, std::vector<int32_t> &out) {
  for (uint32_t op = 0; op < 32; ++op)
    out.push_back(int32_t(t.chip.engine().phase_slot(op)));
}

// The channels of a chip that share sensitivities share what the cuts give
// them; one with others, in between or from a write within the run, takes
// its own, and the next run of a generate takes its new cuts.
TEST(OpzLfoSchedule, CarriersWithOtherSensitivitiesTakeTheirOwnCutValues) {
  const std::vector<Change> driver = DriverSteps();
  Sensitivities const a = {0x62, 0x51};
  struct Case {
    const char *name;
    std::vector<Sensitivities> channels;
    std::vector<uint32_t> generates;
    std::vector<Write> writes = {};
  };
  const std::vector<Case> cases = {
      {"another PM, another AM, both, between channels of one",
       {a, a, {0x72, 0x51}, a, {0x63, 0x51}, a, {0x60, 0x03}, a},
       {190}},
      {"a channel's sensitivities written within the run, and back",
       {a, a, a, a, a, a, a, a},
       {100, 90},
       {{13, 0x3A, 0x73},
        {30, 0x3D, 0x80 | 0x32},
        {45, 0x3A, 0x62},
        {100, 0x38, 0x33}}},
  };
  for (const Case &c : cases) {
    uint32_t total = 0;
    for (uint32_t n : c.generates)
      total += n;
    SetUpFunction const set_up = [&c](TestChip &t) { SetUpCarriers(t, c.channels); };
    EXPECT_EQ(Scheduled(set_up, ThenPhases, driver, c.generates, c.writes),
              Reference(set_up, ThenPhases, driver, total, c.writes))
        << c.name;
  }
}

TEST(OpzLfoSchedule, SampleBeforeTheLastScheduledTakesEffectWithIt) {
  TestChip t;
  SetUpChip(t, {});
  ASSERT_TRUE(t.chip.engine().schedule_lfo_position(0, 30, 100, 100));
  ASSERT_TRUE(t.chip.engine().schedule_lfo_position(0, 10, 200, 200));
  EXPECT_EQ(t.RenderBoth(64),
            Reference({}, {{30, 0, 100, 100}, {30, 0, 200, 200}}, 64));
}

TEST(OpzLfoSchedule, FullScheduleRefusesAndChangesNothing) {
  TestChip t;
  SetUpChip(t, {});
  auto &engine = t.chip.engine();
  constexpr uint32_t kSize = ymfm::opz_engine::LFO_SCHEDULE;
  for (uint32_t k = 0; k < kSize; ++k)
    ASSERT_TRUE(engine.schedule_lfo_position(0, 1000 + k, 1, 1));
  EXPECT_EQ(engine.lfo_schedule_room(), 0u);
  EXPECT_FALSE(engine.schedule_lfo_position(0, 5, 99, 99));
  EXPECT_FALSE(engine.schedule_lfo_position(2, 5, 99, 99))
      << "an LFO the chip does not have";
  engine.flush_lfo_schedule();
  EXPECT_EQ(engine.lfo_schedule_room(), kSize);
  // What was scheduled took effect at the flush; the refused change never did.
  EXPECT_EQ(t.RenderBoth(64), Reference({}, {{0, 0, 1, 1}}, 64));
}

} // namespace
