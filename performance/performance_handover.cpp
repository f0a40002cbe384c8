/*
 * Moves edits from the UI side to the audio thread and keeps a record of those not yet confirmed.
 * An edit is checked against the UI copy, pushed into the ring under a rising sequence number, and
 * only then applied to that copy. The log accepts edits of one generation in unbroken sequence
 * order, and a confirmation from the audio thread trims it from the front.
 */
#include "performance/performance_handover.h"

namespace vzor {
namespace {

// Tables 2 to 12 count as present at all times; 0 and 1 depend on what the tuning data holds.
bool SelectedTablePresent(const PerformanceState& s, int table) {
  if (table >= 2 && table <= 12) return true;
  return s.tuning.IsPresent(table == 0 ? kOctaveTable : table == 1 ? kFullTable : -1);
}

}  // namespace

bool PerformanceCommandQueue::Push(const PerformanceCommand& command) {
  const uint32_t w = write_.load(std::memory_order_relaxed);
  const uint32_t next = (w + 1) % kSlots;
  // One slot stays empty so that a full ring differs from an empty one: with write at 256 and read
  // at 0, next is 0 and the push is refused.
  if (next == read_.load(std::memory_order_acquire)) return false;
  commands_[w] = command;
  const uint64_t sequence = pushCount_.load(std::memory_order_relaxed) + 1;
  pushCount_.store(sequence, std::memory_order_relaxed);
  sequences_[w] = sequence;
  write_.store(next, std::memory_order_release);  // after the slot and its sequence
  return true;
}

int PerformanceCommandQueue::Submit(const PerformanceCommand& command, uint64_t generation, bool performanceActive,
                                    PerformanceState& uiCopy, int maxNotesLimit) {
  if (!performanceActive || generation == 0 || command.generation != generation ||
      !PerformanceCommand::IsValid(command)) {
    return 1;
  }
  if (command.kind == kCmdMaxNotes) {
    // Lowering a part is always allowed; raising one must fit the voices.
    auto copy = uiCopy;  // PerformanceState is plain data
    PerformanceCommand::ApplyTo(command, copy);
    if (!PerformanceState::IsValid(copy)) return 1;
    // The copy already holds the edit, so the sum is the new total: with a limit of 8, raising one
    // of two parts from 4 to 5 gives 9 and is refused.
    if (command.value > uiCopy.pced.parts[command.part].maxNotes) {
      int sum = 0;
      for (const PerformancePart& p : copy.pced.parts) {
        if (p.maxNotes > maxNotesLimit) return 1;
        sum += p.maxNotes;
      }
      if (sum > maxNotesLimit) return 1;
    }
  }
  if (command.kind == kCmdMicroTune && command.value == 1 && !SelectedTablePresent(uiCopy, uiCopy.pced.microTuneTable)) {
    return 1;
  }
  // An absent table may still be selected while no sounding part has micro tuning on.
  if (command.kind == kCmdMicroTuneTable && command.value <= 1 && !SelectedTablePresent(uiCopy, command.value)) {
    for (const PerformancePart& p : uiCopy.pced.parts) {
      if (p.maxNotes > 0 && p.microTune != 0) return 1;
    }
  }
  // Pushing first means a full queue leaves the UI copy untouched.
  if (!Push(command)) return 2;
  PerformanceCommand::ApplyTo(command, uiCopy);
  return 0;
}

bool PerformanceCommandLog::Append(uint64_t sequence, const PerformanceCommand& command) {
  if (count >= kEntries || !PerformanceCommand::IsValid(command) || command.generation != generation ||
      sequence != lastSequence + 1) {
    return false;
  }
  entries[count] = {sequence, command};
  ++count;
  lastSequence = sequence;
  return true;
}

void PerformanceCommandLog::Reset(uint64_t newGeneration, uint64_t sequence) {
  generation = newGeneration;
  lastSequence = confirmedSequence = sequence;
  lastSnapshotCounter = 0;
  count = 0;
}

void PerformanceCommandLog::Confirm(uint64_t appliedSequence, uint64_t snapshotCounter) {
  uint64_t kept = 0;
  for (uint64_t i = 0; i < count; ++i) {
    // Compacts in place: sequences 5, 6, 7 with 6 applied leave 7 at index 0. lastSequence stays,
    // so the next append must still be 8.
    if (entries[i].sequence > appliedSequence) entries[kept++] = entries[i];
  }
  count = kept;
  confirmedSequence = appliedSequence;
  lastSnapshotCounter = snapshotCounter;
}

}  // namespace vzor
