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
