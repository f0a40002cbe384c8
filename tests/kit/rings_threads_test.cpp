// Ring and triple-buffer hand-overs between two threads; also run under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

#include "kit/spsc_ring.h"
#include "kit/triple_buffer.h"

namespace {

// A 64-byte entry whose check words all follow from seq, so one mixed from two writes gives itself
// away. An entry left at its defaults fails too: Make(0) puts 1 in check[1], not 0.
struct Entry {
  uint64_t seq = 0;
  std::array<uint64_t, 7> check{};
  static Entry Make(uint64_t seq) {
    Entry e;
    e.seq = seq;
    for (size_t i = 0; i < e.check.size(); ++i) e.check[i] = seq * 2654435761u + i;
    return e;
  }
  bool Whole() const { return *this == Make(seq); }
  bool operator==(const Entry&) const = default;
};

TEST(SpscRing, HoldsOneLessThanItsSlotsAndDropsWhenFull) {
  kit::SpscRing<int, 65> ring;
  for (int i = 0; i < 64; ++i) EXPECT_TRUE(ring.Push(i));
  EXPECT_FALSE(ring.Push(64));  // the new entry is dropped
  EXPECT_EQ(ring.Size(), 64u);
  int v = -1;
  for (int i = 0; i < 64; ++i) {
    ASSERT_TRUE(ring.Pop(v));
    EXPECT_EQ(v, i);  // the old entries are all still there, in order
  }
  EXPECT_FALSE(ring.Pop(v));
  EXPECT_TRUE(ring.Empty());
  // Wrapping around many times keeps working.
  for (int i = 0; i < 1000; ++i) {
    // 1000 entries through 65 slots go round the ring about fifteen times.
    ASSERT_TRUE(ring.Push(i));
    ASSERT_TRUE(ring.Pop(v));
    ASSERT_EQ(v, i);
  }
}

TEST(SpscRing, EveryEntryArrivesWholeAndInOrderAcrossThreads) {
  constexpr uint64_t kCount = 200000;
  // Static, so the producer's lambda reaches it without a capture; it also outlives a single run
  // of the test, hence the Reset() before the thread starts.
  static kit::SpscRing<Entry, 17> ring;
  ring.Reset();
  std::thread producer([] {
    for (uint64_t s = 1; s <= kCount;) {
      // s moves on after a successful push and a full ring means trying the same entry again. That
      // is why the reader may demand every number without a gap.
      if (ring.PushWith([&](Entry& slot) { slot = Entry::Make(s); })) ++s;
      else std::this_thread::yield();
    }
  });
  uint64_t expected = 1;
  while (expected <= kCount) {
    Entry e;
    if (!ring.Pop(e)) {
      std::this_thread::yield();
      continue;
    }
    ASSERT_TRUE(e.Whole()) << "torn entry at " << expected;
    ASSERT_EQ(e.seq, expected);
    ++expected;
  }
  producer.join();
  EXPECT_TRUE(ring.Empty());
}

TEST(SpscRing, AProducerThatNeverWaitsOnlyLosesEntries) {
  constexpr uint64_t kCount = 100000;
  static kit::SpscRing<Entry, 9> ring;
  ring.Reset();
  std::atomic<bool> done{false};
  std::atomic<uint64_t> pushed{0};
  std::thread producer([&] {
    uint64_t ok = 0;
    for (uint64_t s = 1; s <= kCount; ++s) ok += ring.Push(Entry::Make(s)) ? 1 : 0;
    pushed = ok;
    done = true;
  });
  uint64_t last = 0, received = 0;
  for (;;) {
    // Read before draining: if it is true, every push came earlier and the loop below gets them
    // all. Read afterwards, it could hide an entry pushed between the last Pop and the load, and
    // the final counts would differ.
    const bool finished = done.load();
    Entry e;
    while (ring.Pop(e)) {
      ASSERT_TRUE(e.Whole());
      ASSERT_GT(e.seq, last);  // drops leave gaps, never reorder
      last = e.seq;
      ++received;
    }
    if (finished) break;
    std::this_thread::yield();
  }
  producer.join();
  EXPECT_EQ(received, pushed.load());
}

// The writer sets every payload word to gen, so a single differing word shows a torn record.
struct Record {
  uint64_t gen = 0;
  std::array<uint64_t, 32> payload{};
};

TEST(TripleBuffer, ReaderSeesWholeRecordsWithRisingGenerations) {
  constexpr uint64_t kCount = 100000;
  static kit::TripleBuffer<Record> buffer;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (uint64_t g = 1; g <= kCount; ++g) {
      Record& r = buffer.WriteSlot();
      r.gen = g;
      r.payload.fill(g);
      EXPECT_EQ(buffer.Publish(), g);
    }
    done = true;
  });
  uint64_t last = 0, updates = 0;
  for (;;) {
    // Taken before Update() for the same reason as in the ring test. The writer doesn't wait, so
    // unread records are overwritten and generations may jump, but must rise.
    const bool finished = done.load();
    if (buffer.Update()) {
      const Record& r = buffer.Read();
      for (uint64_t v : r.payload) ASSERT_EQ(v, r.gen) << "torn record";
      ASSERT_GT(r.gen, last);
      ASSERT_EQ(buffer.ReadGeneration(), r.gen);
      last = r.gen;
      ++updates;
    }
    if (finished && !buffer.HasNewData()) break;
  }
  writer.join();
  // May find nothing new; Read() then still gives the last record taken.
  buffer.Update();
  EXPECT_EQ(buffer.Read().gen, kCount);  // the newest publication is never lost
  EXPECT_GT(updates, 0u);
}

TEST(TripleBuffer, NothingNewMeansNoUpdate) {
  kit::TripleBuffer<int> b(5);
  // The constructor's value can be read at once but counts as generation 0, not as news.
  EXPECT_FALSE(b.Update());
  EXPECT_EQ(b.Read(), 5);
  EXPECT_EQ(b.ReadGeneration(), 0u);
  b.Publish(7);
  b.Publish(8);  // overwrites the unread 7
  EXPECT_TRUE(b.Update());
  EXPECT_EQ(b.Read(), 8);
  // Generations count publications, not reads: the unread 7 was the first, 8 the second.
  EXPECT_EQ(b.ReadGeneration(), 2u);
  EXPECT_FALSE(b.Update());
  EXPECT_EQ(b.Read(), 8);
}

}  // namespace
