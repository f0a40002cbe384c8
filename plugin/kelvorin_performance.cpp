// The audio thread's side of the Performance hand-over: adopting a published
// Performance, applying queued Performance commands, and publishing the
// snapshot the UI side reconciles with.

#include <algorithm>
#include <cmath>

#include "plugin/kelvorin.h"

// Takes over a new publication from PublishPerformance, if there is one, and restarts both engines
// on it. Notes are ended before the new state is loaded, and the resampler and analog output are
// cleared so that nothing of the old sound carries over.
void Kelvorin::AdoptPublishedPerformance() {
  if (!perf_.publishedIn.Update()) return;
  perf_.audioPerf = perf_.publishedIn.Read();
  perf_.takenGeneration = perf_.audioPerf.generation;
  // Commands counted before the publication are taken as applied, since the published state stands
  // in for them.
  perf_.appliedSequence = perf_.audioPerf.sequence;
  perf_.publishPending = false;
  ReleaseHeldNotes();
  if (auto* arp = engines_.effects.activeArpeggiator()) arp->reset();
  engines_.singleEngine.AllNotesOff();
  engines_.perfEngine.Reset();
  // LoadPerformance runs only for an enabled publication; if it fails, Performance mode stays off.
  perf_.perfModeAudio = perf_.audioPerf.enabled && engines_.perfEngine.LoadPerformance(perf_.audioPerf.state);
  render_.resampler.Clear();
  render_.analogOut.Clear();
}

void Kelvorin::ApplyQueuedCommands() {
  bool consumed = false;
  uint64_t lastSequence = 0;
  // The bound limits the work of one call; commands beyond 256 wait for the next.
  for (int i = 0; i < 256; ++i) {
    uint64_t sequence = 0;
    const vzor::PerformanceCommand* command = perf_.commandQueue.Front(&sequence);
    if (!command) break;
    // The command stays at the front, so it and those behind it keep their order until its
    // generation is adopted.
    if (engines_.perfEngine.ApplyCommand(*command, perf_.audioPerf) == 2) break;  // for a generation not adopted yet
    perf_.commandQueue.PopFront();
    lastSequence = sequence;
    consumed = true;
  }
  if (consumed) {
    perf_.appliedSequence = std::max(perf_.appliedSequence, lastSequence);
    perf_.publishPending = true;
  }
}

void Kelvorin::PublishSnapshot() {
  if (!perf_.publishPending || !perf_.perfModeAudio) return;
  vzor::AudioPerformanceSnapshot& slot = perf_.snapshotOut.WriteSlot();
  slot.state = perf_.audioPerf.state;
  slot.publishedGeneration = perf_.takenGeneration;
  // AdoptAudioSelectedPerformance ignores a snapshot whose counter has not grown.
  slot.snapshotCounter = ++perf_.snapshotCounter;
  slot.appliedSequence = perf_.appliedSequence;
  perf_.snapshotOut.Publish();
  perf_.publishPending = false;
}

// Master Tune and solo, as the UI side last asked for them.
void Kelvorin::ApplyPerformanceRequests() {
  const double tune = params_.audioMasterTune.load(std::memory_order_relaxed);
  // The comparison avoids repitching when nothing changed.
  if (std::isfinite(tune) && tune != engines_.perfEngine.masterTune) {
    engines_.perfEngine.masterTune = tune;
    engines_.perfEngine.RepitchAll();
  }
  const int32_t solo = perf_.soloRequest.load(std::memory_order_relaxed);
  if (solo >= -1 && solo <= 7 && solo != engines_.perfEngine.soloPart) {
    engines_.perfEngine.soloPart = solo;
    // Soloing one part also affects the others, so all eight are updated.
    for (int part = 0; part < 8; ++part) engines_.perfEngine.UpdatePartOutput(part);
  }
}
