// FNV-1a 64-bit hashing of rendered output, for golden-output tests: hash
// the samples once the measurements of a render pass, then pin the hash so
// that any later change of the output is deliberate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vzor::test {

inline constexpr uint64_t kFnv1a64Offset = 14695981039346656037ull;

// Continues a hash over raw bytes.
inline uint64_t Fnv1a64(std::span<const uint8_t> bytes, uint64_t hash = kFnv1a64Offset) {
  for (uint8_t b : bytes) {
    hash ^= b;
    hash *= 1099511628211ull;
  }
  return hash;
}

// Continues a hash over 32-bit samples, each taken as 4 little-endian bytes
// (the same on every host).
inline uint64_t Fnv1a64(std::span<const int32_t> samples, uint64_t hash = kFnv1a64Offset) {
  for (int32_t s : samples) {
    uint32_t const u = uint32_t(s);
    uint8_t const bytes[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    hash = Fnv1a64(bytes, hash);
  }
  return hash;
}

}  // namespace vzor::test
