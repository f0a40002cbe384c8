// The hash the render drivers print of what they measured (FNV-1a over the
// samples' bits, left then right, block after block): a change that must keep
// every sample leaves it as it is.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace plugin_bench {

inline constexpr uint64_t kRenderHashStart = 0xCBF29CE484222325ull;

inline void AddToRenderHash(uint64_t& hash, const std::vector<double>& left, const std::vector<double>& right) {
  for (const std::vector<double>* channel : {&left, &right})
    for (double sample : *channel) {
      uint64_t bits;
      std::memcpy(&bits, &sample, sizeof bits);
      hash = (hash ^ bits) * 0x100000001B3ull;
    }
}

}  // namespace plugin_bench
