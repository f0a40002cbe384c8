// The frames between the VST3 module and its web-view helper: a broken
// stream (too long, empty, unknown type, cut short) ends the peer without a
// fault and without buffering towards what a length claims.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "platform/helper_frames.h"

using namespace vzor::helper;

namespace {

// Builds the five bytes that open a frame: a 32-bit length, lowest byte first, then the type. The
// length counts the type byte as well, so a frame with no payload has length 1, and 0 is a length
// no real frame carries. Nothing is checked here, which lets the tests forge headers.
std::string Header(uint32_t length, uint8_t type) {
  std::string s(5, '\0');
  // For example, 300 is 0x12C and becomes 2C 01 00 00.
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  s[4] = static_cast<char>(type);
  return s;
}

TEST(HelperFrames, FramesSplitAnywhereComeOutWhole) {
  const std::string big(300000, 'x');
  std::string stream = EncodeFrame(FrameType::kPageMessage, "{\"a\":1}") + EncodeFrame(FrameType::kPageLoaded) +
                       EncodeFrame(FrameType::kEvaluate, FrameWriter().U32(7).Bytes() + big);
  // Steps 1 and 3 split even the five-byte header. 4096 puts the two short frames and the start of
  // the big one into one call, and the last step feeds everything at once.
  for (size_t step : {size_t{1}, size_t{3}, size_t{4096}, stream.size()}) {
    FrameReader reader;
    // Shared by all the Feed calls of a step: each adds the frames it completes and keeps the
    // earlier ones.
    std::vector<Frame> frames;
    for (size_t i = 0; i < stream.size(); i += step)
      ASSERT_TRUE(reader.Feed(stream.data() + i, std::min(step, stream.size() - i), frames));
    ASSERT_EQ(frames.size(), 3u) << step;
    EXPECT_EQ(frames[0].type, FrameType::kPageMessage);
    EXPECT_EQ(frames[0].payload, "{\"a\":1}");
    EXPECT_EQ(frames[1].type, FrameType::kPageLoaded);
    EXPECT_TRUE(frames[1].payload.empty());
    FrameParser in(frames[2].payload);
    EXPECT_EQ(in.U32(), 7u);
    EXPECT_EQ(in.Rest(), big);
    EXPECT_TRUE(reader.AtFrameBoundary());
  }
}

TEST(HelperFrames, ABrokenStreamIsRefusedAtItsHeader) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"longer than the limit", Header(kMaxFrameBytes + 1, 5)},
      {"the largest length", Header(0xFFFFFFFFu, 5)},
      {"length 0", Header(0, 5)},
      {"type 0", Header(1, 0)},
      {"a type beyond the last", Header(1, static_cast<uint8_t>(FrameType::kLast) + 1)},
      {"a good frame, then a bad one", EncodeFrame(FrameType::kGoodbye) + Header(0, 1)},
  };
  // Apart from the whole goodbye frame, the cases are bare headers, so the refusal can't depend on
  // a payload arriving.
  for (const auto& c : cases) {
    FrameReader reader;
    std::vector<Frame> frames;
    EXPECT_FALSE(reader.Feed(c.bytes.data(), c.bytes.size(), frames)) << c.what;
    EXPECT_TRUE(reader.Broken()) << c.what;
    // Further bytes are ignored.
    const std::string good = EncodeFrame(FrameType::kGoodbye);
    EXPECT_FALSE(reader.Feed(good.data(), good.size(), frames)) << c.what;
    // One frame is allowed because the last case holds a good frame ahead of the bad header.
    EXPECT_LE(frames.size(), 1u) << c.what;
  }
  // A length within the limit waits for its bytes without taking them on
  // trust: the reader holds only what arrived.
  FrameReader reader;
  std::vector<Frame> frames;
  // The limit itself is still accepted; the first case above is one byte over it.
  const std::string head = Header(kMaxFrameBytes, 5) + "abc";
  EXPECT_TRUE(reader.Feed(head.data(), head.size(), frames));
  EXPECT_TRUE(frames.empty());
  EXPECT_FALSE(reader.AtFrameBoundary());
}

TEST(HelperFrames, PayloadReadsPastTheEndGiveZerosAndNotOk) {
  const std::string bytes = FrameWriter().U32(5).Str("hi").Bytes();
  FrameParser in(bytes);
  EXPECT_EQ(in.U32(), 5u);
  EXPECT_EQ(in.Str(), "hi");
  EXPECT_TRUE(in.Ok());
  // The payload is used up here. A zero alone could be real data, so only Ok() tells the two
  // apart.
  EXPECT_EQ(in.U16(), 0u);
  EXPECT_FALSE(in.Ok());
  // A string whose length runs past the payload.
  const std::string cutBytes = FrameWriter().U32(1000).Bytes() + "ab";  // the parser only views its bytes
  FrameParser cut(cutBytes);
  EXPECT_EQ(cut.Str(), "");
  EXPECT_FALSE(cut.Ok());
}

TEST(HelperFrames, ChannelTellsACleanEndFromACutFrame) {
  for (bool cut : {false, true}) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    Channel channel(sv[0]);
    std::string bytes = EncodeFrame(FrameType::kParentSize, FrameWriter().I32(1420).I32(900).F32(1.0f).Bytes());
    // The whole frame is 7 bytes, five of header and two of payload, so 6 leaves it one byte
    // short.
    if (cut) bytes += EncodeFrame(FrameType::kPageMessage, "{}").substr(0, 6);
    ASSERT_EQ(write(sv[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    std::vector<Frame> frames;
    // A partial frame is no error while the peer is open; only the end of the stream turns it into
    // one.
    EXPECT_TRUE(channel.Read(frames));
    ASSERT_EQ(frames.size(), 1u);
    close(sv[1]);
    EXPECT_FALSE(channel.Read(frames));
    EXPECT_EQ(channel.Error(), cut ? "a frame cut short" : "the socket closed");
    close(sv[0]);
  }
}

TEST(HelperFrames, RandomBytesNeverFault) {
  // The fixed seed repeats the same sequence on each run, so a failing input can be reproduced.
  std::mt19937 random(54);
  for (int run = 0; run < 2000; ++run) {
    std::string bytes(random() % 64, '\0');
    for (auto& b : bytes) b = static_cast<char>(random());
    // Often a plausible header first.
    if (run % 2) bytes = Header(random() % 40, static_cast<uint8_t>(random() % 20)) + bytes;
    FrameReader reader;
    std::vector<Frame> frames;
    // The result is ignored, since random bytes may be refused or accepted; the test only asks
    // that nothing crashes.
    reader.Feed(bytes.data(), bytes.size(), frames);
    for (const auto& f : frames) {
      FrameParser in(f.payload);
      // Str takes its length from random bytes, often more than the payload holds, and F32 then
      // reads on after that failure.
      in.Str();
      in.F32();
    }
  }
}

}  // namespace
