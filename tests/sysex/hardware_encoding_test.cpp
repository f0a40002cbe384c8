/*
 * Encodes small hand-built Performances for the hardware and checks the plan per part, the PCED
 * and PMEM bytes and the VMEM image against each other. The helpers build the input states and
 * bundle the encoder's outputs; each test then looks at one concern: refusals, slot sharing, a
 * bank given by the caller, and what the unit can only approximate.
 */
#include "sysex/hardware_encoding.h"

#include <cstring>

#include <gtest/gtest.h>

namespace vzor {
namespace {

const std::array<std::string, kPartCount> kNames = {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT"};

struct Encoded {
  bool ok;
  std::string error;
  HardwareEncoding result;
};

Encoded Encode(const PerformanceState& s, HardwareEncodingOptions options = {}, const uint8_t* bank = nullptr) {
  auto e = std::make_unique<Encoded>();
  e->ok = EncodePerformanceForHardware(s, kNames, options, bank, e->result, e->error);
  return *e;
}

// The algorithm differs per part, so the three voices are distinct and need three slots.
PerformanceState ThreeVoices() {
  PerformanceState s;
  for (int p = 0; p < 3; ++p) {
    s.pced.parts[p].maxNotes = 2;
    s.partVoices[static_cast<size_t>(p)][kAlgorithm] = p;
  }
  return s;
}

TEST(HardwareEncoding, Errors) {
  PerformanceState one;
  one.pced.parts[0].maxNotes = 1;
  PerformanceState invalid = one;
  invalid.pan[0] = 120;
  struct Case { PerformanceState state; HardwareEncodingOptions options; const char* error; };
  // The last case starts at slot 30, which leaves 30 and 31 for three distinct voices. The cases
  // with slots 32 and -1 lie just outside the bank.
  const Case cases[] = {
      {one, {32, false, 0}, "Invalid I bank start slot"},
      {one, {-1, false, 0}, "Invalid I bank start slot"},
      {one, {0, true, 24}, "Invalid performance memory slot"},
      {invalid, {}, "The Performance is not in a valid state"},
      {PerformanceState{}, {}, "No part has voices assigned (Max Notes are all 0)"},
      {ThreeVoices(), {30, true, 0}, "Not enough I bank slots from I31 for the distinct part voices"},
  };
  for (const Case& c : cases) {
    HardwareEncoding out;
    // The 77 is a mark: a refused encode must leave its output as it was.
    out.slotsUsed = 77;
    std::string error;
    EXPECT_FALSE(EncodePerformanceForHardware(c.state, kNames, c.options, nullptr, out, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(out.slotsUsed, 77);
  }
  EXPECT_TRUE(Encode(one, {0, false, 24}).ok);  // the memory slot only matters when storing
}

TEST(HardwareEncoding, EqualVoicesShareASlot) {
  PerformanceState s = ThreeVoices();
  // Now only two distinct voices remain, so the start slot 30 that is refused for three is enough.
  s.partVoices[2] = s.partVoices[0];
  const Encoded e = Encode(s, {30, true, 3});
  ASSERT_TRUE(e.ok) << e.error;
  EXPECT_EQ(e.result.parts[0].slot, 30);
  EXPECT_EQ(e.result.parts[1].slot, 31);
  EXPECT_EQ(e.result.parts[2].slot, 30);
  EXPECT_TRUE(e.result.parts[2].sharesSlot);
  EXPECT_FALSE(e.result.parts[1].sharesSlot);
  EXPECT_EQ(e.result.slotsUsed, 2);
  EXPECT_EQ(e.result.pced.parts[2].voiceNumber, 30);
  // A PCED part takes 12 bytes with the voice number at offset 2, so part 1's is byte 14.
  EXPECT_EQ(e.result.pcedBytes[12 * 1 + 2], 31);
  // VMEM records are 128 bytes with the name at offset 57. The shared slot carries the name of the
  // first part that uses it.
  EXPECT_EQ(std::memcmp(e.result.vmemImage + 128 * 30 + 57, "ONE       ", 10), 0);
  EXPECT_EQ(std::memcmp(e.result.vmemImage + 57, "INIT VOICE", 10), 0);  // default bank elsewhere
  EXPECT_FALSE(e.result.bankKnown);
}

TEST(HardwareEncoding, GivenBankKeptOutsideThePlan) {
  PerformanceState s;
  s.pced.parts[0].maxNotes = 4;
  std::vector<uint8_t> bank(4096, 0x11);
  const Encoded e = Encode(s, {5, false, 0}, bank.data());
  ASSERT_TRUE(e.ok);
  EXPECT_TRUE(e.result.bankKnown);
  for (size_t i = 0; i < 4096; ++i) {
    // Slot 5, bytes 640 to 767, belongs to the plan; the rest must still hold the filler.
    if (i / 128 == 5) continue;
    ASSERT_EQ(e.result.vmemImage[i], 0x11) << i;
  }
}

TEST(HardwareEncoding, PansLfosAndChannels) {
  PerformanceState s;
  for (int p : {0, 2, 3}) {
    s.pced.parts[p].maxNotes = 2;
    s.lfoOwn[p] = true;
  }
  s.lfoOwn[1] = true;  // without voices: takes no LFO
  s.pced.parts[0].output = 1;
  // Output 1 is the left side. A pan of -70 agrees with it and is kept but marked approximate,
  // while the 80 of part 2 contradicts it and becomes -100.
  s.pan[0] = -70;
  s.pced.parts[2].output = 1;
  s.pan[2] = 80;
  s.pced.parts[3].receiveChannel = 4;
  s.multiTimbral = false;
  const Encoded e = Encode(s);
  ASSERT_TRUE(e.ok) << e.error;
  const HardwarePartPlan* plan = e.result.parts;
  EXPECT_EQ(plan[0].pan, -70);
  EXPECT_TRUE(plan[0].panApproximated);
  EXPECT_EQ(plan[2].pan, -100);
  EXPECT_FALSE(plan[2].panApproximated);
  EXPECT_EQ(plan[0].lfoSelect, 1);
  EXPECT_EQ(plan[2].lfoSelect, 2);
  EXPECT_EQ(plan[3].lfoSelect, 3);
  EXPECT_FALSE(plan[2].lfoApproximated);
  EXPECT_TRUE(plan[3].lfoApproximated);
  EXPECT_EQ(plan[3].receiveChannel, 16);
  EXPECT_TRUE(plan[3].receiveChannelForcedOmni);
  // The unit receives what the plan reports.
  EXPECT_EQ(e.result.pcedBytes[12 * 3 + 3], 16);
  EXPECT_EQ(e.result.pcedBytes[12 * 0 + 10], 1);
  EXPECT_EQ(e.result.pcedBytes[12 * 2 + 10], 2);
  PcedRecord fromPmem;
  // The stored form must carry the same forced channel and LFO choice as the edit buffer form.
  ASSERT_TRUE(DecodePmemRecord(e.result.pmemBytes, 76, fromPmem));
  EXPECT_EQ(fromPmem.parts[3].receiveChannel, 16);
  EXPECT_EQ(fromPmem.parts[2].lfoSelect, 2);

  PerformanceState many;
  // 24 + 8 notes shrink to the unit's 8 in proportion: 24 * 8 / 32 = 6 and 8 * 8 / 32 = 2.
  many.pced.parts[0].maxNotes = 24;
  many.pced.parts[1].maxNotes = 8;
  const Encoded m = Encode(many);
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.result.parts[0].maxNotesOnUnit, 6);
  EXPECT_TRUE(m.result.parts[0].maxNotesChanged);
  EXPECT_EQ(m.result.parts[1].maxNotesOnUnit, 2);
}

}  // namespace
}  // namespace vzor
