#pragma once
// The multi-timbral engine of Performances: eight parts over 32 voices on
// four chips. Placeholder of the Performance engine issue with the
// operations the audio render calls; it takes every Performance and renders
// silence until then.

#include <cstdint>

#include "performance/performance_handover.h"

namespace vzor {

class PerformanceEngine {
public:
  static constexpr int kMaxChips = 4;

  void Reset() {}
  bool LoadPerformance(const PerformanceState&) { return true; }
  // 0 applied (to the audio copy), 1 the command is for an older generation
  // than the copy (dropped), 2 for a newer one (it waits), 3 refused.
  int ApplyCommand(const PerformanceCommand& command, PublishedPerformance& copy) {
    if (command.generation == 0) return 3;
    if (command.generation < copy.generation) return 1;
    if (command.generation > copy.generation) return 2;
    if (!copy.enabled || !PerformanceCommand::IsValid(command)) return 3;
    PerformanceCommand::ApplyTo(command, copy.state);
    return 0;
  }

  uint8_t NoteOn(int channel, int note, int velocity) {
    (void)channel, (void)note, (void)velocity;
    return 0;
  }
  void NoteOff(int channel, int note) { (void)channel, (void)note; }
  bool HandleMidi(uint8_t status, uint8_t data1, uint8_t data2) {
    (void)status, (void)data1, (void)data2;
    return false;
  }
  // Writes n chip-rate samples (chip 0 writes, the others add).
  void Render(float* left, float* right, int n);

  void UpdatePartOutput(int part) { (void)part; }
  void AssignChips() {}
  // Re-pitches every sounding voice after masterTune changed.
  void RepitchAll() {}

  int ChipCount() const { return chipCount_; }
  // The polyphony change of the render: chips beyond the old count are
  // reset, the count changes, every active chip is reset and the voice slots
  // and note-on counter cleared.
  void SetChipCount(int chips) { chipCount_ = chips < 1 ? 1 : (chips > kMaxChips ? kMaxChips : chips); }

  double masterTune = 0.0;  // cents
  int32_t soloPart = -1;

private:
  int chipCount_ = 1;
};

}  // namespace vzor
