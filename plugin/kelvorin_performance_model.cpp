// The UI side of the Performance hand-over: publications, edits with their
// log, and the adoption of the audio thread's copy. Everything here runs on
// the UI side (or the host's thread saving state) under stateMutex.

#include <cinttypes>
#include <cstring>
#include <memory>
#include <string>

#include "common/log.h"
#include "performance/program_change_table.h"
#include "plugin/kelvorin.h"

namespace {

// True if projecting the record for the hardware changes any byte of it.
// SubmitUiPerformanceCommand passes the answer on with each accepted edit.
bool NeedsProjection(const vzor::PcedRecord& pced) {
  const vzor::PcedRecord projected = vzor::ProjectPerformanceForHardware(pced);
  return std::memcmp(&projected, &pced, sizeof pced) != 0;
}

// Submit and log one edit; the caller holds stateMutex and has stamped it.
int SubmitAndLog(vzor::PerformanceCommandQueue& queue, vzor::PerformanceModel& m,
                 const vzor::PerformanceCommand& command, int maxNotesLimit) {
  // Tested before the queue is touched, so no command enters the queue without a log entry.
  // AdoptAudioSelectedPerformance depends on the log to replay edits the audio thread has not
  // applied.
  if (m.commandLog.Full()) return 2;
  const int r = queue.Submit(command, m.performanceGeneration, m.performanceActive, m.activePerformance, maxNotesLimit);
  if (r != 0) return r;
  // Read after the submission, the push count is this command's own sequence number.
  m.commandLog.Append(queue.PushCount(), command);
  vzor::ApplyProgramTableCommand(m, command);
  return 0;
}

}  // namespace

// Hands a complete state to the audio thread under a new generation and restarts the command log
// for it. The caller must hold stateMutex and store the returned generation in the model.
uint64_t Kelvorin::PublishPerformance(const vzor::PerformanceState& state, bool enabled) {
  vzor::PerformanceModel& m = library_.model;
  // A solo does not outlast the Performance it was set in.
  perf_.soloRequest.store(-1, std::memory_order_relaxed);
  if (enabled) {
    int32_t entries[128];
    for (int p = 0; p < 128; ++p) entries[p] = state.programTable[p];
    vzor::LoadProgramTable(m.programChangeTable, entries);  // refuses nothing a valid state holds
  }
  // Marks where the state stands in the command stream: with a count of 12, commands up to 12 are
  // superseded by it and the next edit is 13.
  const uint64_t sequence = perf_.commandQueue.PushCount();
  // fetch_add returns the old value, so 1 is added to get the number just reserved.
  const uint64_t generation = m.generationCounter.fetch_add(1) + 1;
  m.lastPublishedGeneration = generation;
  vzor::PublishedPerformance& slot = perf_.publishedIn.WriteSlot();
  slot.state = state;
  slot.enabled = enabled;
  slot.generation = generation;
  slot.sequence = sequence;
  perf_.publishedIn.Publish();
  m.commandLog.Reset(generation, sequence);
  vzor::Logger::Instance().Printf("Performance: published generation=%" PRIu64 " enabled=%d sequence=%" PRIu64,
                                  generation, enabled ? 1 : 0, sequence);
  return generation;
}

// Replaces the UI's copy of the Performance with the audio thread's snapshot plus the edits not
// yet contained in it. The caller must hold stateMutex.
void Kelvorin::AdoptAudioSelectedPerformance() {
  vzor::PerformanceModel& m = library_.model;
  if (!perf_.snapshotOut.Update()) return;
  const vzor::AudioPerformanceSnapshot& snapshot = perf_.snapshotOut.Read();
  vzor::PerformanceCommandLog& log = m.commandLog;
  // A snapshot counts only if it belongs to the latest publication and to the log, is newer than
  // the last one accepted, and holds a valid state. Its applied sequence may neither fall behind
  // what was confirmed nor pass the last logged edit.
  if (snapshot.publishedGeneration != m.lastPublishedGeneration || !m.performanceActive ||
      snapshot.publishedGeneration == 0 || snapshot.publishedGeneration != log.generation ||
      snapshot.snapshotCounter <= log.lastSnapshotCounter || snapshot.appliedSequence < log.confirmedSequence ||
      snapshot.appliedSequence > log.lastSequence || !vzor::PerformanceState::IsValid(snapshot.state)) {
    return;
  }
  // The audio copy plus the edits still in flight.
  auto working = std::make_unique<vzor::PerformanceState>(snapshot.state);
  // If the snapshot has applied up to 14 and the log holds 13 to 16, edits 15 and 16 are applied
  // on top in log order. Without them the editor would briefly fall back to older values.
  for (uint64_t i = 0; i < log.count; ++i) {
    if (log.entries[i].sequence > snapshot.appliedSequence) vzor::PerformanceCommand::ApplyTo(log.entries[i].command, *working);
  }
  // Tested before the log is confirmed, so an invalid result leaves both log and model untouched.
  if (!vzor::PerformanceState::IsValid(*working)) return;
  log.Confirm(snapshot.appliedSequence, snapshot.snapshotCounter);
  m.activePerformance = *working;
  editor_.uiRefreshPending.store(true, std::memory_order_relaxed);
}

// Stamps, submits and logs an edit from the editor, then sends it to the hardware. Empty
// generation text skips the comparison; other text has to match exactly, so "07" does not match 7.
int Kelvorin::SubmitUiPerformanceCommand(vzor::PerformanceCommand command, const std::string& generationText,
                                         int maxNotesLimit) {
  bool neededProjection = false;
  int r = 1;
  {
    std::lock_guard<std::mutex> lock(library_.stateMutex);
    vzor::PerformanceModel& m = library_.model;
    if (!m.performanceActive) return 1;
    if (!generationText.empty() && generationText != std::to_string(m.performanceGeneration)) return 1;
    command.generation = m.performanceGeneration;
    // Taken before the submission, so it describes the Performance as it stood before this edit.
    neededProjection = NeedsProjection(m.activePerformance.pced);
    r = SubmitAndLog(perf_.commandQueue, m, command, maxNotesLimit);
    if (r == 0) m.performanceDirty = true;
  }
  if (r == 0) {
    editor_.uiRefreshPending.store(true, std::memory_order_relaxed);
    // Sent after the mutex is released, and only for accepted edits.
    hardware_.hardwareLink.SendPerformanceEdit(command, neededProjection);
  }
  return r;
}

// Submits an edit that arrived as SysEx. It carries no generation text, so it is stamped with the
// current generation after the audio thread's snapshot has been adopted.
bool Kelvorin::SubmitSysExPerformanceCommand(vzor::PerformanceCommand command) {
  int r = 1;
  {
    std::lock_guard<std::mutex> lock(library_.stateMutex);
    AdoptAudioSelectedPerformance();
    vzor::PerformanceModel& m = library_.model;
    if (!m.performanceActive) return false;
    command.generation = m.performanceGeneration;
    if (command.kind == vzor::kCmdVoiceNumber) {
      // Only the unit's internal voices I01..I32 can be chosen by number.
      const vzor::VoiceParams* voice = command.value >= 0 && command.value <= 31 ? m.internalVmemBank.Voice(command.value)
                                                                                  : nullptr;
      if (!voice) return false;
      command.voice = *voice;
      command.hasVoice = true;
    }
    r = SubmitAndLog(perf_.commandQueue, m, command, 8);
  }
  if (r == 0) editor_.uiRefreshPending.store(true, std::memory_order_relaxed);
  return r == 0;
}

// Submits one command per changed character of an active Performance's name. The name is a
// fixed-length array without a terminator.
void Kelvorin::SubmitPerformanceNameEdit(const char (&name)[vzor::kPerformanceNameLength]) {
  std::lock_guard<std::mutex> lock(library_.stateMutex);
  vzor::PerformanceModel& m = library_.model;
  if (m.performanceActive) {
    for (int i = 0; i < vzor::kPerformanceNameLength; ++i) {
      // Changing "BASS 1" to "BASS 2" queues a single command, for position 5.
      if (name[i] == m.activePerformance.pced.name[i]) continue;
      if (m.commandLog.Full()) break;
      vzor::PerformanceCommand command;
      command.generation = m.performanceGeneration;
      command.kind = vzor::kCmdName;
      command.param = i;
      // The cast keeps characters above 127 from turning negative where char is signed.
      command.value = static_cast<unsigned char>(name[i]);
      SubmitAndLog(perf_.commandQueue, m, command, 8);
    }
    editor_.uiRefreshPending.store(true, std::memory_order_relaxed);
  } else if (m.performanceDormant) {
    // A dormant Performance is not with the audio thread, so its name is written directly.
    std::memcpy(m.dormantPerformance.pced.name, name, vzor::kPerformanceNameLength);
  }
}
