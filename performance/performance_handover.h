#pragma once
// What crosses between the UI side's Performance model and the audio thread:
// whole Performances towards the audio thread (PublishedPerformance through a
// triple buffer), single edits towards it (PerformanceCommandQueue) and the
// audio thread's copy back (AudioPerformanceSnapshot).
//
// Placeholder of the Performance hand-over issue: the records and the ring
// have the shape the audio render needs; the UI side's publication, command
// log and replay come with that issue.

#include <array>
#include <atomic>
#include <cstdint>

#include "performance/performance_command.h"
#include "performance/performance_state.h"

namespace vzor {

struct PublishedPerformance {
  PerformanceState state;
  bool enabled = false;
  uint64_t generation = 0;
  uint64_t sequence = 0;  // last command sequence folded into the state
};

struct AudioPerformanceSnapshot {
  PerformanceState state;
  uint64_t generation = 0;
  uint64_t snapshotCounter = 0;
  uint64_t appliedSequence = 0;
};

// Single-producer (UI side) single-consumer (audio thread) ring of 257
// commands, each with its sequence number (from 1). The consumer may look at
// the front command and leave it queued.
class PerformanceCommandQueue {
public:
  static constexpr uint64_t kSlots = 257;

  // UI side. False (dropped) when full.
  bool Push(const PerformanceCommand& command, uint64_t sequence) {
    const uint64_t w = write_.load(std::memory_order_relaxed);
    const uint64_t next = (w + 1) % kSlots;
    if (next == read_.load(std::memory_order_acquire)) return false;
    commands_[w] = command;
    sequences_[w] = sequence;
    write_.store(next, std::memory_order_release);
    return true;
  }

  // Audio side: the front command, or null when empty.
  const PerformanceCommand* Front(uint64_t* sequence) const {
    const uint64_t r = read_.load(std::memory_order_relaxed);
    if (r == write_.load(std::memory_order_acquire)) return nullptr;
    if (sequence) *sequence = sequences_[r];
    return &commands_[r];
  }
  void PopFront() {
    const uint64_t r = read_.load(std::memory_order_relaxed);
    if (r == write_.load(std::memory_order_acquire)) return;
    read_.store((r + 1) % kSlots, std::memory_order_release);
  }

private:
  std::array<PerformanceCommand, kSlots> commands_{};
  std::array<uint64_t, kSlots> sequences_{};
  alignas(64) std::atomic<uint64_t> write_{0};
  alignas(64) std::atomic<uint64_t> read_{0};
};

}  // namespace vzor
