#pragma once
// A fixed ring of the register writes, key entries and LFO positions that
// reached one chip, stamped with the chip sample at which they happened.
// Compiled only into the test variants of the libraries
// (KELVORIN_REGISTER_TRACE), so the product pays nothing for it.

#include <array>
#include <cstddef>
#include <cstdint>

namespace vzor {

struct TracedWrite {
  uint64_t sample;  // chip samples rendered before the write
  uint16_t reg;     // chip register, or one of the pseudo registers below
  uint8_t value;
};

// Pseudo registers for what does not go through the register file.
constexpr uint16_t kTraceKeyEntry = 0x200;  // + channel; value = key bits
constexpr uint16_t kTraceLfoAm = 0x210;     // + LFO (0, 1); value = AM position
constexpr uint16_t kTraceLfoPm = 0x212;     // + LFO (0, 1); value = PM position

class RegisterTrace {
 public:
  static constexpr size_t kCapacity = 4096;

  void Record(uint64_t sample, uint16_t reg, uint8_t value) {
    ring_[total_ % kCapacity] = {sample, reg, value};
    ++total_;
  }
  void Clear() { total_ = 0; }
  // Writes still held (the newest kCapacity at most).
  size_t size() const { return total_ < kCapacity ? total_ : kCapacity; }
  // i = 0 is the oldest write still held.
  const TracedWrite& operator[](size_t i) const {
    const size_t first = total_ < kCapacity ? 0 : total_ - kCapacity;
    return ring_[(first + i) % kCapacity];
  }

 private:
  std::array<TracedWrite, kCapacity> ring_{};
  size_t total_ = 0;
};

}  // namespace vzor
