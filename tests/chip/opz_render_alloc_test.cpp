// Rendering, register writes and key entries never allocate: the chip runs
// on the audio thread.
#include <gtest/gtest.h>

#include "alloc/counting_allocator.h"
#include "opz_test_chip.h"

namespace {

TEST(OpzRenderAllocation, WritesKeysAndRendersAllocateNothing) {
  ymfm::ymfm_interface intf;
  ymfm::ym2414 chip(intf);
  chip.reset();
  ymfm::ym2414::output_data frames[256];

  // Created after the chip is built and first reset, so whatever those allocate stays out of the
  // count.
  alloc_test::AllocationCounter counter;
  for (uint32_t ch = 0; ch < 8; ++ch) {
    chip.write_address(uint8_t(0x20 + ch));
    chip.write_data(uint8_t(0xC0 | ch));
    chip.write_address(uint8_t(0x28 + ch));
    chip.write_data(uint8_t(0x30 + ch));
    // Registers from 0x100 up do not fit the 8-bit address port, so this one is written directly.
    chip.WriteChipRegister(0x100 + ch, 0x35);
    chip.keyonoff(ch, 15);
  }
  chip.write_address(0x19);
  // Bit 7 routes this to the PM depth at 0x189; the AM depth stays 0.
  chip.write_data(0xFF);
  chip.write_address(0x38);
  chip.write_data(0x73);
  chip.set_capture(true);
  chip.set_lfo_position(0, true, 12, 200);
  for (int block = 0; block < 40; ++block) chip.generate(frames, 256);
  // Key-offs and a second reset are counted too, each followed by a rendered block.
  for (uint32_t ch = 0; ch < 8; ++ch) chip.keyonoff(ch, 0);
  chip.generate(frames, 256);
  chip.reset();
  chip.generate(frames, 256);
  EXPECT_EQ(counter.Count(), 0);
}

}  // namespace
