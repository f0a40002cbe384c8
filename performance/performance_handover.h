#pragma once
// What crosses between the UI side's Performance model and the audio thread:
// whole Performances towards the audio thread (PublishedPerformance through a
// triple buffer), single edits towards it (PerformanceCommandQueue, kept in
// the PerformanceCommandLog until the audio thread confirms them) and the
// audio thread's copy back (AudioPerformanceSnapshot).
//
// Threads: the UI side submits, logs, publishes and adopts under the plug-in's
// stateMutex; the audio thread consumes the queue and publishes snapshots
// without a lock. Every structure is fixed-size.

#include <array>
#include <atomic>
#include <cstdint>

#include "performance/performance_command.h"
#include "performance/performance_state.h"

namespace vzor {

struct PublishedPerformance {
  PerformanceState state;
  bool enabled = false;  // false: Single mode
  uint64_t generation = 0;
  uint64_t sequence = 0;  // the queue's push count when published
};

struct AudioPerformanceSnapshot {
  PerformanceState state;  // the audio copy
  uint64_t publishedGeneration = 0;
  uint64_t snapshotCounter = 0;  // from 1
  uint64_t appliedSequence = 0;  // highest command sequence consumed
};

// Single-producer (UI side) single-consumer (audio thread) ring of 257 slots,
// at most 256 commands, each with its sequence (the push count, from 1). The
// consumer may look at the front command and leave it queued.
class PerformanceCommandQueue {
public:
  static constexpr uint32_t kSlots = 257;

  // UI side: the checks of an edit against the UI copy, then the push, then
  // the edit applied to the UI copy. 0 accepted, 1 refused, 2 full.
  int Submit(const PerformanceCommand& command, uint64_t generation, bool performanceActive,
             PerformanceState& uiCopy, int maxNotesLimit);
  // UI side: queues without checks; false (dropped) when full.
  bool Push(const PerformanceCommand& command);
  // UI side: the sequence of the last pushed command (0 at start).
  uint64_t PushCount() const { return pushCount_.load(std::memory_order_relaxed); }

  // Audio side: the front command, or null when empty.
  const PerformanceCommand* Front(uint64_t* sequence) const {
    const uint32_t r = read_.load(std::memory_order_relaxed);
    if (r == write_.load(std::memory_order_acquire)) return nullptr;
    if (sequence) *sequence = sequences_[r];
    return &commands_[r];
  }
  void PopFront() {
    const uint32_t r = read_.load(std::memory_order_relaxed);
    if (r == write_.load(std::memory_order_acquire)) return;
    read_.store((r + 1) % kSlots, std::memory_order_release);
  }

private:
  std::array<PerformanceCommand, kSlots> commands_{};
  std::array<uint64_t, kSlots> sequences_{};
  std::atomic<uint64_t> pushCount_{0};  // UI side only; atomic for readers under test
  alignas(64) std::atomic<uint32_t> write_{0};
  alignas(64) std::atomic<uint32_t> read_{0};
};

// The UI side's record of the edits the audio thread has not confirmed, for
// one generation. UI side only, under stateMutex.
struct PerformanceCommandLog {
  static constexpr uint64_t kEntries = 256;
  struct Entry {
    uint64_t sequence = 0;
    PerformanceCommand command;
  };
  std::array<Entry, kEntries> entries{};
  uint64_t count = 0;
  uint64_t generation = 0;
  uint64_t lastSequence = 0;
  uint64_t confirmedSequence = 0;
  uint64_t lastSnapshotCounter = 0;

  bool Append(uint64_t sequence, const PerformanceCommand& command);
  bool Full() const { return count >= kEntries; }
  // A new publication: the log belongs to that generation from its sequence on.
  void Reset(uint64_t newGeneration, uint64_t sequence);
  // Drops the entries the audio thread has consumed, keeping the order.
  void Confirm(uint64_t appliedSequence, uint64_t snapshotCounter);
};

}  // namespace vzor
