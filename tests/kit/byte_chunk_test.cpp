#include "kit/byte_chunk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>

namespace {

using kit::IByteChunk;

TEST(ByteChunk, PutAndGetRoundTripInOrder) {
  IByteChunk c;
  const double d = -1.25;
  const int32_t i = 0x12345678;
  EXPECT_EQ(c.Put(&d), 8);
  EXPECT_EQ(c.PutStr("bank"), 16);
  EXPECT_EQ(c.Put(&i), 20);
  EXPECT_EQ(c.PutStr(""), 24);
  EXPECT_EQ(c.PutStr(std::string("ab\0cd", 5)), 30);  // written up to the NUL
  // Little-endian, no padding.
  EXPECT_EQ(c.GetData()[8], 4);
  EXPECT_EQ(c.GetData()[16], 0x78);

  double d2 = 0;
  int32_t i2 = 0;
  std::string s = "x";
  int64_t pos = c.Get(&d2, 0);
  EXPECT_EQ(pos, 8);
  pos = c.GetStr(s, pos);
  EXPECT_EQ(pos, 16);
  EXPECT_EQ(s, "bank");
  pos = c.Get(&i2, pos);
  pos = c.GetStr(s, pos);
  EXPECT_EQ(pos, 24);
  EXPECT_EQ(s, "");
  EXPECT_EQ(c.GetStr(s, pos), 30);
  EXPECT_EQ(s, "ab");
  EXPECT_EQ(d2, d);
  EXPECT_EQ(i2, i);
}

TEST(ByteChunk, ReadsOutsideTheChunkFail) {
  IByteChunk c;
  const int32_t v = 7;
  c.Put(&v);
  int32_t out = 99;
  double dout = 99;
  EXPECT_EQ(c.Get(&out, 1), -1);           // runs past the end
  EXPECT_EQ(c.Get(&dout, 0), -1);          // larger than the chunk
  EXPECT_EQ(c.Get(&out, -1), -1);          // negative position
  EXPECT_EQ(c.Get(&out, 4), -1);           // at the end
  EXPECT_EQ(c.Get(&out, INT64_MAX), -1);   // no overflow in the range check
  EXPECT_EQ(c.Get(&out, INT64_MAX - 2), -1);
  EXPECT_EQ(out, 99);
  EXPECT_EQ(dout, 99);
  EXPECT_EQ(c.GetBytes(&out, -4, 0), -1);
  EXPECT_EQ(c.GetBytes(nullptr, 0, 4), 4);  // an empty read at the end is fine
}

// The state layout's string rule: fewer than 4 bytes fails; a length whose
// bytes run past the end gives an empty text and a position past the end, so
// that the next read fails; a negative length is damage and fails.
TEST(ByteChunk, StringLengthsPointingOutsideFailCleanly) {
  struct Case {
    const char* what;
    std::string bytes;  // raw chunk
    int64_t start;
    int64_t pos;
    std::string text;
  };
  const auto len = [](int32_t n) { return std::string(reinterpret_cast<const char*>(&n), 4); };
  const Case cases[] = {
      {"three bytes left", "abc", 0, -1, ""},
      {"nothing left", "", 0, -1, ""},
      {"start past end", len(0), 9, -1, ""},
      {"zero length", len(0), 0, 4, ""},
      {"exact fit", len(2) + "hi", 0, 6, "hi"},
      {"one byte short", len(3) + "hi", 0, 7, ""},
      {"huge length", len(INT32_MAX) + "hi", 0, 4 + int64_t{INT32_MAX}, ""},
      {"negative length", len(-4) + "hi", 0, -1, ""},
      {"most negative", len(INT32_MIN) + "hi", 0, -1, ""},
      {"text with NUL kept whole", len(3) + std::string("a\0b", 3), 0, 7, std::string("a\0b", 3)},
  };
  for (const Case& tc : cases) {
    IByteChunk c;
    c.PutBytes(tc.bytes.data(), static_cast<int64_t>(tc.bytes.size()));
    std::string text = "stale";
    EXPECT_EQ(c.GetStr(text, tc.start), tc.pos) << tc.what;
    EXPECT_EQ(text, tc.text) << tc.what;
    if (tc.pos > c.Size()) {
      int32_t next = 0;
      EXPECT_EQ(c.Get(&next, tc.pos), -1) << tc.what << ": the read after a past-end string fails";
      EXPECT_EQ(c.GetStr(text, tc.pos), -1) << tc.what;
    }
  }
}

// Random chunks read with random sequences of Get and GetStr never read
// outside the chunk (ASan watches) and every result is -1 or inside the rule.
TEST(ByteChunk, RandomChunksNeverReadOutside) {
  std::mt19937_64 rng(20261212);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (int round = 0; round < 20000 && std::chrono::steady_clock::now() < deadline; ++round) {
    IByteChunk c;
    const size_t size = rng() % 48;
    for (size_t i = 0; i < size; ++i) {
      // Mostly small numbers so that some lengths land inside.
      const uint8_t b = (rng() % 4 == 0) ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(rng() % 8);
      c.PutBytes(&b, 1);
    }
    int64_t pos = static_cast<int64_t>(rng() % 8);
    for (int step = 0; step < 8 && pos >= 0; ++step) {
      const int64_t before = pos;
      switch (rng() % 4) {
        case 0: {
          std::string s;
          pos = c.GetStr(s, pos);
          if (pos >= 0) {
            ASSERT_GE(pos, before + 4);
            ASSERT_LE(static_cast<int64_t>(s.size()), c.Size());
          }
          break;
        }
        case 1: {
          double d;
          pos = c.Get(&d, pos);
          break;
        }
        case 2: {
          int32_t i;
          pos = c.Get(&i, pos);
          break;
        }
        default: {
          uint8_t buf[64];
          pos = c.GetBytes(buf, static_cast<int64_t>(rng() % 64), pos);
          break;
        }
      }
      ASSERT_TRUE(pos == -1 || pos >= before);
    }
  }
}

}  // namespace
