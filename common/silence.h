#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vzor {

// Whether n samples are all +0.0, bit for bit: the test each stage makes
// before it skips its work on silence. A -0.0 or a denormal counts as sound,
// so a skip never changes a bit of what the full work would give.
template <typename T>
bool AllZeroBits(const T* samples, int n) {
  using Bits = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
  Bits any = 0;
  for (int i = 0; i < n; ++i) {
    Bits bits;
    std::memcpy(&bits, samples + i, sizeof bits);
    any |= bits;
  }
  return any == 0;
}

}  // namespace vzor
