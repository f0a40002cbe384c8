#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vzor {

// Whether n samples are all +0.0, bit for bit: the test each stage makes
// before it skips its work on silence. A -0.0 or a denormal counts as sound,
// so a skip never changes a bit of what the full work would give. The bytes
// are taken 64 at a time into four 16-byte ORs (every idle block scans each
// buffer it passes), then the rest sample by sample.
template <typename T>
bool AllZeroBits(const T* samples, int n) {
  using Bits = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
  using Chunk = uint64_t __attribute__((vector_size(16)));
  const auto* bytes = reinterpret_cast<const unsigned char*>(samples);
  const std::size_t size = n > 0 ? static_cast<std::size_t>(n) * sizeof(T) : 0;
  Chunk a = {}, b = {}, c = {}, d = {};
  std::size_t i = 0;
  for (; i + 64 <= size; i += 64) {
    Chunk w, x, y, z;
    std::memcpy(&w, bytes + i, 16);
    std::memcpy(&x, bytes + i + 16, 16);
    std::memcpy(&y, bytes + i + 32, 16);
    std::memcpy(&z, bytes + i + 48, 16);
    a |= w;
    b |= x;
    c |= y;
    d |= z;
  }
  a |= b | c | d;
  uint64_t any = a[0] | a[1];
  for (; i < size; i += sizeof(T)) {
    Bits bits;
    std::memcpy(&bits, bytes + i, sizeof bits);
    any |= bits;
  }
  return any == 0;
}

// Settles a filter state that silence can no longer move: a one-pole's step
// towards 0 is flushed to zero once the state is near the smallest normal, so
// under the flush of denormals such a state stays where it is for ever and
// the effect never falls quiet. Below 1e-300 (some 6000 dB under full
// scale) it is set to +0.
inline void SettleState(double& state) {
  if (state > -1e-300 && state < 1e-300) state = 0.0;
}

template <typename... States>
void SettleStates(States&... states) {
  (SettleState(states), ...);
}

}  // namespace vzor
