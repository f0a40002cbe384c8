/*
 * Feeds MIDI messages through a loopback input into SysExAssembler and checks which SysEx messages
 * come out and what is logged. Arrive queues a message at the back end; Tick then lets the
 * assembler poll the open input and hand each finished message to a receiver that stores it.
 * Nothing is assembled between ticks, so a test must call Tick after its arrivals. Time is a
 * number passed to Tick, which lets time-outs be tested without waiting.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "midi/midi_port_io.h"
#include "midi/sysex_assembler.h"
#include "midi_test_env.h"
#include "support/midi_loopback.h"

namespace vzor {
namespace {

using Bytes = std::vector<uint8_t>;
using LinesMark = testsupport::LogMark;

// The link's input on the in-process back end, with what the assembly hands
// over.
class Assembly {
 public:
  Assembly() : io_(midi_.MakeBackend()) {
    test::PrivateLogFolder();
    midi_.SetInPorts({"TX81Z"});
    EXPECT_TRUE(io_.OpenIn("TX81Z"));
  }
  void Arrive(const Bytes& message) { EXPECT_TRUE(midi_.Deliver(message)); }
  void Tick(int64_t nowMs) {
    assembler.Tick(io_, nowMs, [this](const uint8_t* data, int size) {
      if (throwNext) {
        // Cleared before the throw, so just one message fails and the next is stored as usual.
        throwNext = false;
        throw std::runtime_error("bad data");
      }
      delivered.emplace_back(data, data + size);
    });
  }
  MidiPortIo& io() { return io_; }

  SysExAssembler assembler;
  std::vector<Bytes> delivered;
  bool throwNext = false;

 private:
  // Must stay declared before io_: members are built in this order and destroyed in reverse, and
  // io_ is made from this object's back end.
  testsupport::LoopbackMidi midi_;
  MidiPortIo io_;
};

struct Step {
  int64_t atMs;
  std::vector<Bytes> messages;
};

// Foreign messages inside a SysEx are cut out with their data bytes. In the mixed case C0 05, 90
// 3C 64 and F6 make the 6 bytes logged; the F8 is removed too but not counted, just as the lone
// timing clock logs nothing. A foreign message with too few data bytes, or an F4, spoils the whole
// SysEx, while an F0 starts a new one.
TEST(SysExAssembler, Cases) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<Bytes> delivered;
    std::vector<std::string> log;  // the "SysExIn:" lines
  } cases[] = {
      {"three chunks within 2 s",
       {{0, {{0xF0, 0x43, 0x00, 0x7E, 0x01, 0x02}}}, {500, {{0x03, 0x04, 0x05}}}, {1500, {{0x06, 0xF7}}}},
       {{0xF0, 0x43, 0x00, 0x7E, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xF7}},
       {}},
      {"last chunk 2.5 s late",
       {{0, {{0xF0, 0x43, 0x00, 0x7E, 0x01, 0x02}}}, {500, {{0x03, 0x04, 0x05}}}, {2500, {{0x06, 0xF7}}}},
       {},
       {"SysExIn: dropped an unfinished SysEx (9 bytes, no F7 within 2000 ms; chunks 6[F0..02]+3[03..05])"}},
      {"note-on between chunks",
       {{0, {{0xF0, 0x43, 0x01}, {0x90, 0x3C, 0x64}, {0x02, 0xF7}}}},
       {{0xF0, 0x43, 0x01, 0x02, 0xF7}},
       {}},
      {"a second F0 discards the first",
       {{0, {{0xF0, 0x01, 0x02}, {0xF0, 0x03, 0x04, 0xF7}}}},
       {{0xF0, 0x03, 0x04, 0xF7}},
       {}},
      {"a chunk without a start is ignored", {{0, {{0x01, 0x02, 0xF7}, {0xF8}}}}, {}, {}},
      {"a lone F7 with nothing under way is ignored", {{0, {{0xF7}, {0xF7, 0x90, 0x3C, 0x64}}}}, {}, {}},
      {"the closing F7 alone, a tick later",
       {{0, {{0xF0, 0x43, 0x01, 0x02}}}, {20, {{0xF7}}}},
       {{0xF0, 0x43, 0x01, 0x02, 0xF7}},
       {}},
      {"the closing F7 in front of a note-on",
       {{0, {{0xF0, 0x43, 0x01}, {0xF7, 0x90, 0x3C, 0x64}}}},
       {{0xF0, 0x43, 0x01, 0xF7}},
       {}},
      {"the closing F7 in front of the next SysEx",
       {{0, {{0xF0, 0x43, 0x01}, {0xF7, 0xF0, 0x43, 0x02, 0xF7}}}},
       {{0xF0, 0x43, 0x01, 0xF7}, {0xF0, 0x43, 0x02, 0xF7}},
       {}},
      {"glued note-on",
       {{0, {{0xF0, 0x43, 0x00, 0x7E, 0x01, 0x90, 0x3C, 0x64, 0x02, 0x03, 0xF7}}}},
       {{0xF0, 0x43, 0x00, 0x7E, 0x01, 0x02, 0x03, 0xF7}},
       {"SysExIn: removed 3 foreign MIDI byte(s) from inside a SysEx"}},
      {"glued timing clock", {{0, {{0xF0, 0x01, 0xF8, 0x02, 0xF7}}}}, {{0xF0, 0x01, 0x02, 0xF7}}, {}},
      {"glued program change and a note-on with a clock inside",
       {{0, {{0xF0, 0x01, 0xC0, 0x05, 0x90, 0xF8, 0x3C, 0x64, 0xF6, 0x02, 0xF7}}}},
       {{0xF0, 0x01, 0x02, 0xF7}},
       {"SysExIn: removed 6 foreign MIDI byte(s) from inside a SysEx"}},
      {"glued F0", {{0, {{0xF0, 0x01, 0x90, 0x3C, 0x64, 0xF0, 0x03, 0xF7}}}}, {{0xF0, 0x03, 0xF7}}, {}},
      {"glued note-on cut short by F7",
       {{0, {{0xF0, 0x01, 0x90, 0x3C, 0xF7}}}},
       {},
       {"SysExIn: dropped a SysEx with a malformed MIDI message inside (5 bytes)"}},
      {"glued note-on cut short by a status byte",
       {{0, {{0xF0, 0x01, 0x90, 0x3C, 0xB0, 0x07, 0x01, 0xF7}}}},
       {},
       {"SysExIn: dropped a SysEx with a malformed MIDI message inside (8 bytes)"}},
      {"glued F4",
       {{0, {{0xF0, 0x01, 0xF4, 0x02, 0xF7}}}},
       {},
       {"SysExIn: dropped a SysEx with a malformed MIDI message inside (5 bytes)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Assembly a;
    LinesMark mark;
    // All messages of a step are queued before its one Tick, so they share a time. In the late
    // case 6 and 3 bytes wait from ticks 0 and 500; the tick at 2500 drops these 9, and the last
    // chunk then has no start to join.
    for (const Step& step : c.steps) {
      for (const Bytes& m : step.messages) a.Arrive(m);
      a.Tick(step.atMs);
    }
    EXPECT_EQ(a.delivered, c.delivered);
    // An empty list is a check as well: stray chunks and a start replaced by a second F0 must be
    // dropped silently.
    EXPECT_EQ(mark.Lines("SysExIn:"), c.log);
  }
}

// A 32-voice bulk dump in two pieces, cut after every byte: the last cut
// leaves the closing F7 alone, as a driver delivers a message whose length
// falls just past its chunk boundary.
TEST(SysExAssembler, BulkDumpCutAtEveryPosition) {
  Bytes dump = {0xF0, 0x43, 0x00, 0x04, 0x20, 0x00};
  int sum = 0;
  for (int i = 0; i < 4096; ++i) {
    // The mask keeps data below 0x80, so no byte reads as a status byte. Since 37 * 128 is a
    // multiple of 128, the i / 128 term is what makes blocks differ: i = 0 gives 0 and i = 128
    // gives 1, so a lost or swapped block would show.
    dump.push_back(static_cast<uint8_t>((i * 37 + i / 128) & 0x7F));
    sum += dump.back();
  }
  // The negated sum makes data and checksum add up to 0 in the low seven bits.
  dump.push_back(static_cast<uint8_t>(-sum & 0x7F));
  dump.push_back(0xF7);
  Assembly a;
  LinesMark mark;
  int64_t nowMs = 0;
  // Both pieces hold at least one byte. One assembler serves all the cuts, so anything left over
  // from one cut would spoil the next, and the 10 ms steps stay far below the 2000 ms limit.
  for (size_t cut = 1; cut < dump.size(); ++cut) {
    SCOPED_TRACE(cut);
    a.Arrive(Bytes(dump.begin(), dump.begin() + static_cast<std::ptrdiff_t>(cut)));
    a.Tick(nowMs += 10);
    a.Arrive(Bytes(dump.begin() + static_cast<std::ptrdiff_t>(cut), dump.end()));
    a.Tick(nowMs += 10);
    ASSERT_EQ(a.delivered.size(), 1u);
    ASSERT_EQ(a.delivered[0], dump);
    a.delivered.clear();
  }
  EXPECT_EQ(mark.Lines("SysExIn:"), std::vector<std::string>{});
}

TEST(SysExAssembler, OversizedMessageIsDroppedOnce) {
  Assembly a;
  LinesMark mark;
  Bytes chunk(10000, 0x11);
  chunk[0] = 0xF0;
  a.Arrive(chunk);
  // Only the first chunk may start with F0, as another one would begin a new message. Six chunks
  // make 60,000 bytes, so it is the seventh, the one with the F7, that passes 65536.
  chunk[0] = 0x11;
  for (int i = 0; i < 5; ++i) a.Arrive(chunk);
  chunk.back() = 0xF7;
  a.Arrive(chunk);  // 70,000 bytes in all
  a.Tick(0);
  a.Arrive({0xF0, 0x01, 0xF7});
  a.Tick(10);
  // The message is reported once, its closing F7 delivers nothing, and the short SysEx after it is
  // assembled normally.
  EXPECT_EQ(mark.Lines("SysExIn:"), std::vector<std::string>{"SysExIn: dropped an oversized SysEx (> 65536 bytes)"});
  EXPECT_EQ(a.delivered, std::vector<Bytes>{Bytes({0xF0, 0x01, 0xF7})});
}

TEST(SysExAssembler, AtMost64MessagesPerTick) {
  Assembly a;
  for (int i = 0; i < 70; ++i) a.Arrive({0xF0, static_cast<uint8_t>(i), 0xF7});
  // The 6 messages beyond the limit stay queued for the next tick and keep their order, so the
  // last one delivered carries 69.
  a.Tick(0);
  EXPECT_EQ(a.delivered.size(), 64u);
  a.Tick(20);
  ASSERT_EQ(a.delivered.size(), 70u);
  EXPECT_EQ(a.delivered[69], (Bytes{0xF0, 69, 0xF7}));
}

TEST(SysExAssembler, LastMessageHashAndFailingReceiver) {
  Assembly a;
  LinesMark mark;
  a.throwNext = true;
  a.Arrive({0xF0, 0x43, 0x10, 0x12, 0x27, 0x1F, 0xF7});
  a.Tick(1000);
  // The fixed value pins the hash calculation: a change to it fails here.
  EXPECT_EQ(a.assembler.LastHash(), 0x74B7880B41761B1Dull);  // kept before the receiver ran
  EXPECT_EQ(a.assembler.LastLength(), 7);
  EXPECT_EQ(a.assembler.LastMs(), 1000);
  EXPECT_EQ(mark.Lines("SysExIn:"),
            std::vector<std::string>{"SysExIn: exception while handling a 7-byte message: bad data"});
  // Shorter than the first message, so the length check shows that the stored values were
  // replaced.
  a.Arrive({0xF0, 0x43, 0x10, 0x12, 0xF7});
  a.Tick(1234);
  ASSERT_EQ(a.delivered.size(), 1u);  // the next message is still assembled
  EXPECT_EQ(a.assembler.LastLength(), 5);
  EXPECT_EQ(a.assembler.LastMs(), 1234);
}

TEST(SysExAssembler, NothingIsTakenWhileTheInputIsClosed) {
  Assembly a;
  a.Arrive({0xF0, 0x01, 0xF7});
  // The message is already queued when the port closes, and the tick must not hand it over.
  a.io().CloseIn();
  a.Tick(0);
  EXPECT_TRUE(a.delivered.empty());
}

}  // namespace
}  // namespace vzor
