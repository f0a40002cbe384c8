// Writes and key entries scheduled into a render land at their samples, the
// channels they concern taking them inside the run while the others render
// through: the render must equal one cut at each write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "opz_test_chip.h"

namespace {

using opz_test::Operator;
using opz_test::TestChip;

// A noise channel in its quiet reverb tail, still computed (between
// attenuation 896 and 1023 its noise is not silent), and a sounding channel.
void QuietNoiseTail(TestChip& t) {
  Operator carrier;
  carrier.rr = 6;
  t.SetLoneCarrier(7, carrier);
  t.Write(0x0F, 0x80);
  t.KeyOn(7, opz_test::kO4);
  t.SetLoneCarrier(0, Operator{});
  t.SetKey(0, 0x40);
  t.KeyOn(0);
  t.Render(100);
  t.KeyOff(7);
  while (t.chip.engine().op(31).env_attenuation() < 896) t.Render(1);
}

struct Write {
  uint32_t sample;
  int channel;  // key entry for this channel, or -1 for a register write
  uint32_t reg;
  uint8_t data;
};

std::vector<int32_t> Frames(const std::vector<ymfm::ym2414::output_data>& frames) {
  std::vector<int32_t> both;
  for (const auto& f : frames) {
    both.push_back(f.data[0]);
    both.push_back(f.data[1]);
  }
  return both;
}

// Renders `length` samples of two chips set up alike: `cut` generates up to
// each write and takes it between generates, `scheduled` takes the writes
// scheduled into one generate. Both outputs of each, interleaved.
struct CutAndScheduled {
  std::vector<int32_t> cut, scheduled;
};
CutAndScheduled Render(TestChip& cut, TestChip& scheduled, const std::vector<Write>& writes, uint32_t length) {
  std::vector<ymfm::ym2414::output_data> by_cuts(length);
  uint32_t done = 0;
  for (const Write& w : writes) {
    cut.chip.generate(by_cuts.data() + done, w.sample - done);
    done = w.sample;
    if (w.channel >= 0)
      cut.chip.keyonoff(uint32_t(w.channel), w.data);
    else
      cut.Write(w.reg, w.data);
  }
  cut.chip.generate(by_cuts.data() + done, length - done);

  for (const Write& w : writes) {
    bool const room = w.channel >= 0 ? scheduled.chip.engine().schedule_keyonoff(w.sample, uint32_t(w.channel), w.data)
                                     : scheduled.chip.engine().schedule_write(w.sample, w.reg, w.data);
    EXPECT_TRUE(room);
  }
  std::vector<ymfm::ym2414::output_data> in_one(length);
  scheduled.chip.generate(in_one.data(), length);
  return {Frames(by_cuts), Frames(in_one)};
}

// Renders the writes scheduled into one generate and cut at each of them
// from the quiet noise tail; both must give the same frames, and the noise
// channel must have left the computed set by the end.
void ExpectScheduledRendersAsCut(const std::vector<Write>& writes) {
  TestChip cut;
  TestChip scheduled;
  QuietNoiseTail(cut);
  QuietNoiseTail(scheduled);
  ASSERT_TRUE(cut.chip.engine().active_channels() & 0x80);
  CutAndScheduled const r = Render(cut, scheduled, writes, 90);
  EXPECT_FALSE(scheduled.chip.engine().active_channels() & 0x80);
  EXPECT_EQ(r.scheduled, r.cut);
}

TEST(OpzWriteSchedule, ScheduledWritesRenderAsRendersCutAtEachWrite) {
  // Channel 0's writes reach only channel 0, but every channel is looked at
  // again at their samples: the quiet noise channel must leave the computed
  // set at the first, not at the end of the run. Two writes share a sample
  // and must land in order.
  ExpectScheduledRendersAsCut({
      {3, -1, 0x28, 0x48},     {9, -1, 0x28, 0x30}, {9, -1, 0x28, 0x52}, {9, 0, 0, 0},
      {17, 0, 0, opz_test::kAllOps}, {40, -1, 0x60, 20},  {70, 0, 0, 0},
  });
}

TEST(OpzWriteSchedule, GlobalWritesEndTheRunOnlyWhereTheyChangeSomething) {
  // The noise enable again and the PM depth again change nothing and land
  // inside the run, yet every channel is looked at there: the quiet noise
  // channel leaves at sample 3. The LFO rate and the first PM depth change
  // what channel 0, now PM sensitive, plays from their samples on.
  ExpectScheduledRendersAsCut({
      {3, -1, 0x0F, 0x80},  {9, -1, 0x38, 0x70},  {20, -1, 0x18, 0xFF}, {30, -1, 0x19, 0xFF},
      {45, -1, 0x19, 0xFF}, {45, 0, 0, 0},        {60, -1, 0x18, 0xFF}, {70, 0, 0, opz_test::kAllOps},
  });
}

// Channel 0 with feedback in a quiet tail whose O1 still sounded at its
// last computed sample: its O1 held up by EG shift 1 at the floor, until
// EG shift 0 makes all four operators quiet at once. The feedback history
// it left is not 0.
void QuietFeedbackTail(TestChip& t) {
  Operator op;
  op.rr = 15;
  t.SetChannel(0, 0, 7);
  for (uint32_t o = 0; o < 4; ++o) t.SetOperator(0, o, op);
  Operator held = op;
  held.eg_shift = 1;
  t.SetOperator(0, 0, held);
  t.SetKey(0, 0x4A);
  t.KeyOn(0);
  t.Render(200);
  t.KeyOff(0);
  t.Render(8000);
  t.SetOperator(0, 0, op);
  t.Render(10);
}

TEST(OpzWriteSchedule, AFeedbackChannelKeyedOnFromAQuietTailInsideARun) {
  TestChip cut, scheduled;
  QuietFeedbackTail(cut);
  QuietFeedbackTail(scheduled);
  ymfm::opz_engine& e = cut.chip.engine();
  ASSERT_FALSE(e.active_channels() & 1);
  for (uint32_t o = 0; o < 4; ++o) ASSERT_GE(e.op(opz_test::kSlotOf[o] * 8).env_attenuation(), 896u);
  ASSERT_NE(e.channel(0).feedback(1), 0);
  CutAndScheduled const r = Render(cut, scheduled, {{37, 0, 0, opz_test::kAllOps}}, 120);
  EXPECT_EQ(r.scheduled, r.cut);
}

// A lone carrier on channel 0, PM sensitive or not, and a second voice on
// channel 1; LFO 1 moves the pitch and the level, by its own counter or
// from outside (held at a position, as the engine drives it).
enum class Lfo { kNone, kOwn, kOutside };
void SoundingPair(TestChip& t, bool feedback, Lfo lfo) {
  Operator carrier;
  carrier.d1r = 6;
  carrier.d1l = 3;
  carrier.am = true;
  Operator modulator = carrier;
  modulator.tl = 30;
  modulator.mul = 3;
  t.SetChannel(0, 4, feedback ? 6 : 0, true);
  for (uint32_t o = 0; o < 4; ++o) t.SetOperator(0, o, o % 2 == 0 ? modulator : carrier);
  t.SetKey(0, 0x4A, 12);
  t.SetLoneCarrier(1, carrier);
  t.SetKey(1, 0x3E);
  t.Write(0x39, 0x52);  // channel 1: PM sensitivity 5, AM 2
  if (lfo != Lfo::kNone) {
    t.Write(0x18, 0xD0);
    t.Write(0x19, 0x80 | 0x50);  // PM depth
    t.Write(0x19, 0x40);         // AM depth
    t.Write(0x1B, 0x02);         // triangle
  }
  if (lfo == Lfo::kOutside) t.chip.set_lfo_position(0, true, 0xA0, 0x30);
  t.KeyOn(0);
  t.KeyOn(1);
  t.Render(300);
}

// A channel that comes to read the LFO's PM or AM output, or the noise,
// through a write inside a run, where no channel read it as the run started
// (the LFO's depths and the noise already set): a PM sensitivity, an AM
// sensitivity, and a key-on of the noise channel.
TEST(OpzWriteSchedule, AnOutputFirstReadThroughAWriteInsideARun) {
  const Write kWrites[] = {
      {41, -1, 0x38, 0x70},          // PM sensitivity 7
      {41, -1, 0x38, 0x03},          // AM sensitivity 3
      {41, 7, 0, opz_test::kO4},     // the noise channel keyed on
  };
  for (Lfo lfo : {Lfo::kOwn, Lfo::kOutside}) {
    for (const Write& w : kWrites) {
      SCOPED_TRACE(std::string(lfo == Lfo::kOwn ? "own LFO" : "LFO from outside") + ", register " +
                   std::to_string(w.reg) + " data " + std::to_string(w.data));
      TestChip cut, scheduled;
      for (TestChip* t : {&cut, &scheduled}) {
        SoundingPair(*t, false, lfo);
        Operator noise;
        noise.d1r = 4;
        t->SetLoneCarrier(7, noise);
        t->Write(0x0F, 0x80 | 0x0C);
        t->Render(200);
        // Channel 1 reads neither output; the write looks at the computed
        // set again, which the silent noise channel leaves.
        t->Write(0x39, 0);
        t->Render(1);
      }
      const ymfm::opz_engine& e = cut.chip.engine();
      ASSERT_EQ(e.regs().ch_lfo_pm_sens(0, 0) | e.regs().ch_lfo_am_sens(0, 0), 0u);
      ASSERT_FALSE(e.active_channels() & 0x80);
      CutAndScheduled const r = Render(cut, scheduled, {w}, 120);
      EXPECT_EQ(r.scheduled, r.cut);
    }
  }
}

// Every kind of register, and key entries, written inside a run on a
// channel with and without feedback, with no LFO depth, the chip's own LFO
// and an LFO driven from outside.
TEST(OpzWriteSchedule, EveryRegisterKindWrittenInsideARun) {
  const Write kWrites[] = {
      {45, -1, 0x20, 0xC0 | 3 << 3 | 2},         // outputs, feedback, algorithm
      {45, -1, 0x28, 0x52},                      // key code
      {45, -1, 0x30, 40 << 2 | 1},               // key fraction
      {45, -1, 0x38, 0x73},                      // LFO 1 sensitivities
      {45, -1, 0x38, 0x80 | 0x62},               // LFO 2 sensitivities
      {45, -1, TestChip::OpReg(0x40, 0, 0), 0x35},      // detune 1, multiple
      {45, -1, TestChip::OpReg(0x40, 0, 1), 0x80 | 0x47},  // waveform, fine
      {45, -1, TestChip::OpReg(0x60, 0, 1), 9},          // total level
      {45, -1, TestChip::OpReg(0x80, 0, 2), 0x40 | 20},  // key scaling, attack
      {45, -1, TestChip::OpReg(0x80, 0, 3), 0x20 | 31},  // fixed frequency
      {45, -1, TestChip::OpReg(0xA0, 0, 3), 12},         // AM off, decay 1
      {45, -1, TestChip::OpReg(0xC0, 0, 0), 0x80 | 7},   // detune 2, decay 2
      {45, -1, TestChip::OpReg(0xC0, 0, 0), 0x20 | 0x81},  // EG shift, reverb
      {45, -1, TestChip::OpReg(0xE0, 0, 1), 0xF3},       // decay 1 level, release
      {45, -1, TestChip::OpReg(0x100, 0, 2), 0x52},      // waveform, fine, directly
      {45, -1, TestChip::OpReg(0x120, 0, 0), 0xC0},      // EG shift, directly
      {45, -1, 0x180, 0x41},                             // LFO 2 sensitivities, directly
      {45, -1, 0x0F, 0x85},                              // noise
      {45, -1, 0x18, 0x70},                              // LFO 1 rate
      {45, -1, 0x19, 0x80 | 0x7F},                       // LFO 1 PM depth
      {45, -1, 0x19, 0x10},                              // LFO 1 AM depth
      {45, -1, 0x1B, 0x03},                              // LFO waveforms
      {45, 0, 0, 0},                                     // key off
      {45, 0, 0, opz_test::kO1 | opz_test::kO3},         // some operators off
      {45, 1, 0, 0},                                     // the other channel's key off
  };
  for (bool feedback : {false, true}) {
    for (Lfo lfo : {Lfo::kNone, Lfo::kOwn, Lfo::kOutside}) {
      for (const Write& w : kWrites) {
        SCOPED_TRACE(std::string(feedback ? "feedback" : "no feedback") + ", LFO " + std::to_string(int(lfo)) +
                     ", register " + std::to_string(w.reg) + " channel " + std::to_string(w.channel) + " data " +
                     std::to_string(w.data));
        TestChip cut, scheduled;
        SoundingPair(cut, feedback, lfo);
        SoundingPair(scheduled, feedback, lfo);
        CutAndScheduled const r = Render(cut, scheduled, {w}, 120);
        ASSERT_EQ(r.scheduled, r.cut);
      }
    }
  }
}

}  // namespace
