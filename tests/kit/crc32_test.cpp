#include "kit/crc32.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The check values of CRC-32 as zlib and PNG compute it.
TEST(Crc32, KnownValues) {
  const struct {
    std::string text;
    uint32_t crc;
  } cases[] = {
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {std::string("\0\xFF\x80", 3), 0x81DDA740u},
  };
  for (const auto& c : cases) EXPECT_EQ(kit::Crc32(c.text.data(), c.text.size()), c.crc) << c.text;
}

}  // namespace
