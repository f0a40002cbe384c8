// Register file: reset contents and where the OPZ's shared addresses lead.
#include <gtest/gtest.h>

#include <vector>

#include "chip/opz_registers.h"
#include "opz_test_chip.h"

namespace {

TEST(OpzRegisters, ResetLeavesOnlyOutputZeroEnables) {
  ymfm::opz_registers regs;
  regs.write(0x45, 0x12);
  regs.write(0x188, 0x7F);
  regs.reset();
  for (uint32_t r = 0; r < ymfm::opz_registers::REGISTERS; ++r)
    EXPECT_EQ(regs.byte(r), (r >= 0x30 && r <= 0x37) ? 1 : 0) << std::hex << r;
  for (uint32_t ch = 0; ch < 8; ++ch) {
    EXPECT_TRUE(regs.ch_output_0(ch));
    EXPECT_FALSE(regs.ch_output_1(ch));
  }
}

struct Route {
  uint32_t written;
  uint8_t data;
  uint32_t stored_at;
};

TEST(OpzRegisters, SharedAddressesRouteByDataBit) {
  Route const routes[] = {
      {0x17, 0x85, 0x188}, {0x17, 0x05, 0x17},    // LFO 2 PM / AM depth
      {0x19, 0x85, 0x189}, {0x19, 0x05, 0x19},    // LFO 1 PM / AM depth
      {0x38, 0x84, 0x180}, {0x3F, 0xF3, 0x187},   // LFO 2 sensitivities
      {0x3F, 0x73, 0x3F},
      {0x40, 0x95, 0x100}, {0x5F, 0x80, 0x11F},   // waveform and fine
      {0x5F, 0x7F, 0x5F},
      {0xC0, 0x65, 0x120}, {0xDF, 0x20, 0x13F},   // EG shift and reverb
      {0xDF, 0xDF, 0xDF},                          // bit 5 clear: DT2 and D2R
      {0x60, 0xFF, 0x60}, {0xE0, 0xA0, 0xE0},     // no sharing elsewhere
      {0x120, 0x40, 0x120}, {0x18F, 0x12, 0x18F}, // direct writes above 0xFF
  };
  for (auto const& r : routes) {
    ymfm::opz_registers regs;
    regs.write(r.written, r.data);
    for (uint32_t a = 0; a < ymfm::opz_registers::REGISTERS; ++a) {
      uint8_t const expected = a == r.stored_at ? r.data : (a >= 0x30 && a <= 0x37) ? 1 : 0;
      ASSERT_EQ(regs.byte(a), expected) << std::hex << "write " << r.written << "=" << int(r.data) << " at " << a;
    }
  }
}

TEST(OpzRegisters, FieldsOfRoutedWrites) {
  ymfm::opz_registers regs;
  regs.write(0x19, 0x33);
  regs.write(0x19, 0x85);
  EXPECT_EQ(regs.lfo_pm_depth(0), 5u);
  EXPECT_EQ(regs.lfo_am_depth(0), 0x33u);

  uint32_t const op = 13;
  regs.write(0x40 + op, 0x95);
  EXPECT_EQ(regs.op_waveform(op), 1u);
  EXPECT_EQ(regs.op_fine(op), 5u);

  regs.write(0xC0 + op, 0x9F);
  regs.write(0xC0 + op, 0x65);
  EXPECT_EQ(regs.op_eg_shift(op), 1u);
  EXPECT_EQ(regs.op_reverb_rate(op), 5u);
  EXPECT_EQ(regs.op_detune2(op), 2u);
  EXPECT_EQ(regs.op_sustain_rate(op), 0x1Fu);
}

// What a write would change is looked up where it lands, and an LFO rate
// write sets the increment even to the register's value; after the write,
// writing the same again changes nothing.
TEST(OpzRegisters, ChangesLooksWhereTheWriteLands) {
  ymfm::opz_registers regs;
  regs.write(0x19, 0x85);  // LFO 1 PM depth (0x189)
  regs.write(0x19, 0x05);  // LFO 1 AM depth
  regs.write(0x5F, 0x92);  // waveform and fine (0x11F)
  regs.write(0x16, 0x00);  // LFO 2 rate: written, as reset left it
  struct Probe {
    uint32_t reg;
    uint8_t data;
    bool changes;
  };
  Probe const probes[] = {
      {0x19, 0x85, false}, {0x19, 0x05, false}, {0x19, 0x86, true}, {0x19, 0x06, true},
      {0x5F, 0x92, false}, {0x5F, 0x12, true},  {0x16, 0x00, false},
      {0x18, 0x00, true},  // LFO 1 rate: 0, but its increment is not yet set
      {0x18, 0x10, true},  {0x190, 0xFF, false},
  };
  for (Probe const& p : probes) {
    ymfm::opz_registers copy = regs;
    EXPECT_EQ(copy.changes(p.reg, p.data), p.changes) << std::hex << p.reg << "=" << int(p.data);
    copy.write(p.reg, p.data);
    EXPECT_FALSE(copy.changes(p.reg, p.data)) << std::hex << p.reg << "=" << int(p.data) << " again";
  }
}

// A run takes LFO positions at their samples only while both LFOs' outputs
// hold: each LFO driven from outside or without depth.
TEST(OpzRegisters, LfoOutputsHoldWhereEachIsDrivenOrWithoutDepth) {
  struct Depth {
    uint32_t reg;
    uint8_t data;  // bit 7 picks the PM depth
    uint32_t lfo;
  };
  Depth const depths[] = {{0x19, 0x01, 0}, {0x19, 0x81, 0}, {0x17, 0x40, 1}, {0x17, 0xFF, 1}};
  for (const Depth& d : depths) {
    ymfm::opz_registers regs;
    EXPECT_TRUE(regs.lfo_outputs_steady());
    regs.write(d.reg, d.data);
    EXPECT_FALSE(regs.lfo_outputs_steady()) << std::hex << d.reg << " " << int(d.data);
    regs.set_lfo_position(1 - d.lfo, true, 0, 0);
    EXPECT_FALSE(regs.lfo_outputs_steady()) << "the other LFO driven, " << std::hex << d.reg << " " << int(d.data);
    regs.set_lfo_position(d.lfo, true, 0, 0);
    EXPECT_TRUE(regs.lfo_outputs_steady()) << std::hex << d.reg << " " << int(d.data);
  }
  // A PM depth of 0 leaves the bit that routed it in its register.
  ymfm::opz_registers regs;
  regs.write(0x19, 0x80);
  regs.write(0x17, 0x80);
  EXPECT_TRUE(regs.lfo_outputs_steady());
}

// Runs whose LFO and noise outputs no one reads move the generators on by
// what the run leaves: the same register, state, counters and noise table
// as runs that store the noise state of every sample, through counter
// wraps, frequencies lowered below the counter and rates never written.
TEST(OpzRegisters, UnreadRunsLeaveTheGeneratorsAsSampleBySample) {
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  std::vector<uint8_t> states(512);
  for (int trial = 0; trial < 24; ++trial) {
    ymfm::opz_registers unread, stored;
    auto write = [&](uint32_t reg, uint8_t data) {
      unread.write(reg, data);
      stored.write(reg, data);
    };
    write(0x0F, uint8_t(0x80 | next(32)));
    write(0x1B, uint8_t(next(256)));
    if (trial % 4 != 0) write(0x18, uint8_t(next(256)));
    if (trial % 3 != 0) write(0x16, uint8_t(trial % 2 != 0 ? 0xF0 | next(16) : next(256)));
    write(0x19, uint8_t(next(128)));
    for (int run = 0; run < 60; ++run) {
      if (next(8) == 0) write(0x0F, uint8_t(0x80 | next(32)));
      if (next(16) == 0) write(0x18, uint8_t(next(256)));
      uint32_t const n = 1 + next(run % 5 == 0 ? 512 : 40);
      unread.clock_noise_and_lfo(n, nullptr, nullptr, nullptr);
      stored.clock_noise_and_lfo(n, nullptr, nullptr, states.data());
      ASSERT_EQ(unread.noise_lfsr(), stored.noise_lfsr()) << "trial " << trial << " run " << run;
      ASSERT_EQ(unread.noise_state(), stored.noise_state()) << "trial " << trial << " run " << run;
      for (uint32_t lfo = 0; lfo < 2; ++lfo) {
        ASSERT_EQ(unread.lfo_counter(lfo), stored.lfo_counter(lfo)) << "trial " << trial << " run " << run;
        ASSERT_EQ(unread.lfo_am_product(lfo), stored.lfo_am_product(lfo)) << "trial " << trial << " run " << run;
      }
      for (uint32_t p = 0; p < 256; ++p)
        ASSERT_EQ(unread.noise_table_entry(p), stored.noise_table_entry(p))
            << "trial " << trial << " run " << run << " entry " << p;
    }
  }
}

TEST(OpzRegisters, WritesBeyondTheFileAreIgnored) {
  opz_test::TestChip t;
  t.chip.WriteChipRegister(0x190, 0xFF);
  t.chip.WriteChipRegister(0xFFFF, 0xFF);
  for (uint32_t a = 0; a < ymfm::opz_registers::REGISTERS; ++a)
    EXPECT_EQ(t.chip.engine().regs().byte(a), (a >= 0x30 && a <= 0x37) ? 1 : 0);
}

TEST(OpzRegisters, KeyOnRegisterNeverStartsANote) {
  opz_test::TestChip t;
  t.SetLoneCarrier(0, {});
  t.SetKey(0, 0x4A);
  t.Write(0x08, 0x78);
  t.Write(0x08, 0xFF);
  for (int32_t v : t.Render(2000)) ASSERT_EQ(v, 0);
}

// Control outputs of 0x1B reach the interface; timers are never started by
// the chip on its own.
class RecordingInterface : public ymfm::ymfm_interface {
 public:
  void external_write(uint32_t, uint8_t data) override { external.push_back(data); }
  void set_busy_end(uint32_t clocks) override { busy = clocks; }
  std::vector<uint8_t> external;
  uint32_t busy = 0;
};

TEST(OpzRegisters, ControlOutputsAndBusyTimeGoToTheInterface) {
  RecordingInterface intf;
  ymfm::ym2414 chip(intf);
  chip.reset();
  chip.write_address(0x1B);
  chip.write_data(0xC2);
  chip.write_address(0x20);
  chip.write_data(0xC2);
  ASSERT_EQ(intf.external.size(), 1u);
  EXPECT_EQ(intf.external[0], 3);
  EXPECT_EQ(intf.busy, 64u);
  EXPECT_EQ(chip.engine().regs().lfo_waveform(0), 2u);
}

TEST(OpzRegisters, ModeWriteMarksEveryChannelModified) {
  opz_test::TestChip t;
  t.Render(1);
  ASSERT_EQ(t.chip.engine().modified_channels(), 0u);
  t.Write(0x14, 0x30);
  EXPECT_EQ(t.chip.engine().modified_channels(), 0xFFu);
  EXPECT_EQ(t.chip.engine().regs().mode(), 0x30);
}

// A write prepares only the channels it concerns. The reference chip gets a
// mode write (same value, no side effect) after each write and key entry,
// which prepares every channel as any write once did: both must render the
// same samples through a stream of channel, operator and global writes,
// key entries and reverb tails that go quiet between them. With repeats,
// several writes and key entries come between two samples, and a write or
// key-off is often sent again unchanged: the lean chip prepares nothing for
// that one, yet looks at its computed set again as the reference does.
void ExpectWriteStreamRendersAsFullPrepares(bool repeats) {
  opz_test::TestChip lean, reference;
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % range;
  };
  auto both = [&](auto&& action) {
    action(lean);
    action(reference);
    reference.Write(0x14, 0x00);
  };
  for (uint32_t ch = 0; ch < 8; ++ch) {
    opz_test::Operator op;
    op.mul = 1 + ch % 3;
    op.tl = 10 + 3 * ch;
    op.rr = 12 + ch % 4;
    op.am = ch % 2 == 0;
    op.fixed = ch == 5;
    op.reverb = ch % 3;
    both([&](opz_test::TestChip& t) {
      t.SetChannel(ch, ch, ch % 8, true);
      for (uint32_t o = 0; o < 4; ++o) t.SetOperator(ch, o, op);
      t.SetKey(ch, opz_test::KeyCodeOfMidi(40 + 5 * int(ch)));
      t.Write(0x38 + ch, uint8_t(0x32));
    });
  }
  both([](opz_test::TestChip& t) {
    t.Write(0x18, 0xC4);
    t.Write(0x19, 0x40);
    t.Write(0x19, 0x80 | 0x30);
    t.Write(0x1B, 0x02);
  });
  // Writes that concern one channel (through every redirected address) and
  // global ones.
  auto write = [&](opz_test::TestChip& t, uint32_t kind, uint32_t ch, uint32_t value) {
    uint32_t const slot = value % 4;
    switch (kind) {
      case 0: t.Write(0x20 + ch, uint8_t(0x80 | (value & 0x3F))); break;
      case 1: t.Write(0x28 + ch, uint8_t(value & 0x7F)); break;
      case 2: t.Write(0x30 + ch, uint8_t((value & 0xFC) | 1)); break;
      case 3: t.Write(0x38 + ch, uint8_t(value & 0x73)); break;
      case 4: t.Write(0x38 + ch, uint8_t(0x80 | (value & 0x73))); break;
      case 5: t.Write(0x40 + 8 * slot + ch, uint8_t(value & 0x7F)); break;
      case 6: t.Write(0x40 + 8 * slot + ch, uint8_t(0x80 | value)); break;
      case 7: t.Write(0x60 + 8 * slot + ch, uint8_t(value & 0x7F)); break;
      case 8: t.Write(0xC0 + 8 * slot + ch, uint8_t(0x20 | (value & 0xC7))); break;
      case 9: t.Write(0xE0 + 8 * slot + ch, uint8_t(value)); break;
      // Depths that start and stop the LFOs' effect as well as change it.
      case 10: t.Write(value % 2 ? 0x19 : 0x17, uint8_t(0x80 | (value % 3 ? value & 0x7F : 0))); break;
      case 11: t.Write(value % 2 ? 0x19 : 0x17, uint8_t(value % 3 ? value & 0x7F : 0)); break;
      case 12: t.Write(0x0F, uint8_t(value & 0x9F)); break;
      case 13: t.KeyOn(ch, value & 15); break;
      default: t.KeyOff(ch); break;
    }
  };
  for (int step = 0; step < 400; ++step) {
    uint32_t const kind = next(15), ch = next(8), value = next(256);
    both([&](opz_test::TestChip& t) { write(t, kind, ch, value); });
    if (repeats) {
      // Another write or key entry before the same one again, or only it.
      uint32_t const extra = next(3);
      uint32_t const kind2 = next(15), ch2 = next(8), value2 = next(256);
      if (extra == 1) both([&](opz_test::TestChip& t) { write(t, kind2, ch2, value2); });
      if (extra != 0) both([&](opz_test::TestChip& t) { write(t, kind, ch, value); });
    }
    uint32_t const n = 1 + next(step % 7 == 0 ? 3000 : 90);
    ASSERT_EQ(lean.RenderBoth(n), reference.RenderBoth(n)) << "after write " << step << " of kind " << kind;
  }
}

TEST(OpzRegisters, PreparingOnlyTheWrittenChannelsRendersTheSame) { ExpectWriteStreamRendersAsFullPrepares(false); }

TEST(OpzRegisters, RepeatedAndGroupedWritesRenderAsFullPrepares) { ExpectWriteStreamRendersAsFullPrepares(true); }

}  // namespace
