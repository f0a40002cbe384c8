#pragma once
// The multi-timbral engine of Performances: eight parts over 32 voices on
// four chips (voice v is channel v % 8 of chip v / 8), each part on its own
// channels and key range, with portamento, vibrato, the two chip LFOs and
// the parts' own LFOs, micro-tuning, the delay, pan and chord effects and
// the alternate assignment.
//
// Threads: the audio thread only. It lives inside the plug-in object, is
// built once and allocates nothing afterwards. Neither copyable nor movable:
// its LFO generators refer to its chips and voices.
//
// The state is public for the render, the plug-in and the tests to read;
// only the engine's operations write it.

#include <array>
#include <cstdint>

#include "engine/chip_bank.h"
#include "engine/lfo_delay_ramp.h"
#include "engine/lfo_depth_memo.h"
#include "engine/micro_tuning.h"
#include "engine/voice_pitch_memo.h"
#include "engine/shared_lfo.h"
#include "engine/voice_params.h"
#include "engine/voice_slot.h"
#include "performance/performance_handover.h"

namespace vzor {

// Runtime state of one part.
struct PartChannelState {
  VoiceParams voice{};
  double pitchBend = 0.0;  // -1 .. 63/64
  double modWheel = 0.0;   // 0..1
  double foot = 1.0;       // 0..1
  int32_t ccVolume = 127;
  int32_t partVolume = -1;  // the PCED volume 0..99; -1 once CC 7 replaced it
  uint8_t portamentoOn = 1;
  double breath = 0.0;
  uint8_t sustainOn = 0;
  double lastPitch = 60.0;  // start of the next glide
  int32_t lastNote = -1;
  std::array<int32_t, 8> monoKeys{};
  // The key that caused each held key (itself, or a chord's played key);
  // -2 marks a key released while the pedal was down.
  std::array<int32_t, 8> monoSourceKeys{};
  int32_t monoCount = 0;
  uint8_t monoAscending = 1;
};

struct HeldNoteSet {
  std::array<uint8_t, 128> held{};
  int32_t count = 0;
  int32_t firstNote = 64;  // of the note that made count leave 0
  int32_t firstVelocity = 64;
};

struct DelayedNote {
  uint8_t active = 0;
  uint8_t finished = 0;  // no more repeats
  int32_t part = 0;
  int32_t note = 0;
  int32_t velocity = 0;
  uint64_t startClock = 0;
  int64_t releaseClock = -1;  // -1 while the key is held
  int32_t repeatsStarted = 0;
  int32_t repeatsReleased = 0;
};

struct PendingChordNote {
  uint8_t active = 0;
  int32_t part = 0;
  int32_t channel = 0;
  int32_t sourceNote = 0;
  int32_t note = 0;
  int32_t velocity = 0;
  uint64_t dueClock = 0;
};

struct PartVibrato {
  uint16_t phase = 16383;
  uint16_t step = 0;
};

class PerformanceEngine {
public:
  static constexpr int kMaxChips = vzor::kMaxChips;
  static constexpr int kDelayedNotes = 64;
  static constexpr int kPendingChordNotes = 8;
  static constexpr int kMonoKeys = 5;  // what a Performance's mono part remembers
  static constexpr double kLongDelayUnit = 584.0;
  static constexpr double kShortDelayUnit = 1460.0 / 3.0;

  PerformanceEngine();
  PerformanceEngine(const PerformanceEngine&) = delete;
  PerformanceEngine& operator=(const PerformanceEngine&) = delete;

  // --- Loading, division and resets.
  // False (nothing changed) when the Performance cannot play.
  bool LoadPerformance(const PerformanceState& state);
  // The voice division for the active chips, and the parts' registers again.
  void AssignChips(const PcedRecord& record, bool restartLfos);
  // Silences everything; the loaded Performance stays.
  void Reset();
  void ResetAllPartNotes();
  void ResetPartNotes(int part);
  // The polyphony change: chips beyond the old count are reset, the count
  // changes, every active chip is reset, and the voice slots and the note
  // counter cleared. The caller resets first and assigns after.
  void SetChipCount(int chips);
  int ChipCount() const { return bank.active; }

  // Whether the part runs its own LFO: lfoOwn set, and two parts with
  // voices before it (which take the chips' two). Read at every run.
  bool PartHasOwnLfo(int part) const {
    return static_cast<unsigned>(part) <= 7u && ((ownLfoParts >> part) & 1u) != 0;
  }
  bool PartUsesVibrato(int part) const;
  int PartChipLfo(int part) const;
  double TunedPitch(int part, int note) const;

  // --- Notes and controllers.
  uint8_t NoteOn(int channel, int note, int velocity);
  void NoteOff(int channel, int note);
  uint8_t PartsForNote(int channel, int note) const;
  bool HandleMidi(uint8_t status, uint8_t data1, uint8_t data2);
  void SetBreath(int channel, int value);
  void SetModWheel(int channel, int value);
  void SetSustain(int channel, int value);
  void SetVolume(int channel, int value);
  void SetOutputAssignCc(int channel, int value);
  void AllNotesOff(int channel);

  // 0 applied (to the audio copy), 1 the command is for an older generation
  // than the copy (dropped), 2 for a newer one (it waits), 3 refused.
  int ApplyCommand(const PerformanceCommand& command, PublishedPerformance& copy);

  // Part-level setters of the edit commands; false refuses (nothing changed).
  bool SetPartVoice(int part, int number, const VoiceParams& values);
  bool SetPartVoiceParam(int part, int index, int value);
  bool SetTuningTables(const MicroTuneTables& tables);
  // index counts in the SysEx order of the effect block.
  bool SetEffectDataByte(int index, int value);
  void SetMultiTimbral(bool on);
  MicroTuneTables Tables() const;

  // Writes n chip-rate samples (chip 0 writes, the others add).
  void Render(float* left, float* right, int n);
  // The same, written by the next FinishRender: the events between such
  // renders land inside the chips' one render at their samples instead of
  // cutting it. A render that does not continue the last one's buffers
  // finishes that one first. Nothing else may write left and right between
  // DeferRender and FinishRender.
  void DeferRender(float* left, float* right, int n);
  void FinishRender();

  // --- Register updates.
  void UpdatePartOutput(int part);
  void UpdateVoiceLevel(int part, int voice);
  void UpdateVoicePitch(int part, int voice);
  void UpdatePartLfoSensitivity(int part);
  void UpdateChipLfoDepth(int n);
  void UpdateChipLfoDepths();
  void ApplyOwnLfo(int part, bool force);
  void RecomputePartPitches();
  void RunPartLfos(int samples);
  // Re-pitches every sounding voice after masterTune changed.
  void RepitchAll();
  int FirstVoiceOfPart(int part) const;

  // Pan effect levels.
  int PanGain(int part) const;
  int PanCompensation(int part) const;
  void RefreshPanLevels();

  static int VibratoValue(int phase, int depth);
  // Samples of repeat k (0 to kDelayedNotes - 1) of a delayed note after its
  // start (or release). Every run asks for them: they are worked out again
  // only when the delay time or its unit changed.
  int64_t DelayOffset(int k) {
    if (effectData.bytes[kDelayTime] != delayOffsetsTime || delayUnit != delayOffsetsUnit) {
      RefreshDelayOffsets();
    }
    return delayOffsets[static_cast<size_t>(k)];
  }

  // --- State (names as the engine's own developer documents them).
  int16_t octaveTable[kOctaveTableSize] = {};
  int16_t fullTable[kFullTableSize] = {};
  uint8_t octaveTablePresent = 0;
  uint8_t fullTablePresent = 0;
  double masterTune = 0.0;  // cents
  ChipBank bank;            // the chips, the active count, the mix scratch
  PcedRecord pced{};
  std::array<uint32_t, 8> partMasks{};
  std::array<int8_t, kMaxVoices> voiceOwner{};
  int32_t assignedVoices = 0;
  uint8_t assignFailed = 0;
  std::array<PartChannelState, 8> parts{};
  std::array<uint8_t, 8> outputAssign{};
  std::array<int8_t, 8> pan{};
  uint8_t multiTimbral = 1;
  int32_t soloPart = -1;
  std::array<HeldNoteSet, 8> heldNotes{};
  std::array<EffectData, 8> effectSnapshot{};
  std::array<PendingChordNote, kPendingChordNotes> pendingChordNotes{};
  std::array<int32_t, kMaxVoices> chordSourceNote{};
  std::array<int32_t, kMaxVoices> chordChannel{};
  std::array<VoiceParams, 2> lfoVoice{};
  std::array<int32_t, 2> lfoOwnerPart{};
  std::array<SharedLfo, 2> chipLfo;
  std::array<LfoDelayRamp, 2> chipLfoDelay;
  std::array<PartVibrato, 8> vibrato{};
  std::array<LfoDelayRamp, 8> vibratoDelay;
  std::array<int32_t, 8> vibratoOffset{};
  std::array<uint8_t, 8> lfoOwn{};
  uint8_t ownLfoParts = 0;  // bit p: PartHasOwnLfo(p), after each change of partMasks or lfoOwn
  std::array<SharedLfo, 8> partLfo;
  std::array<LfoDelayRamp, 8> partLfoDelay;
  std::array<LfoDepthMemo, 8> partLfoDepth;  // the depths each own LFO last asked for
  std::array<int32_t, 8> partPitchMod{};
  std::array<int32_t, 8> partAmpMod{};
  EffectData effectData;
  std::array<int32_t, kMaxVoices> delayAttenuation{};
  std::array<DelayedNote, kDelayedNotes> delayedNotes{};
  uint64_t sampleClock = 0;
  double delayUnit = kLongDelayUnit;
  std::array<int64_t, kDelayedNotes> delayOffsets{};  // for the time and unit below
  int32_t delayOffsetsTime = -1;
  double delayOffsetsUnit = 0.0;
  // The earliest clock at which a delayed note starts or releases a repeat
  // (kNoDelayedDue if none will), for the delay time and unit beside it:
  // runs do not walk the entries for it. The pass that processes them waits
  // for it too, unless an entry is free to be let go (delayedPassDue 0).
  // Every change of an entry forgets both (ForgetDelayedDue).
  static constexpr int64_t kNoDelayedDue = INT64_MAX;
  int64_t delayedDue = kNoDelayedDue;
  int64_t delayedPassDue = kNoDelayedDue;
  uint8_t delayedDueKnown = 0;
  int32_t delayedDueTime = -1;
  double delayedDueUnit = 0.0;
  VoiceSlots voices{};
  // Each voice's pitch before the LFO offsets, which an LFO step alone does
  // not move.
  std::array<VoicePitchMemo, kMaxVoices> voicePitch{};
  uint64_t noteStamp = 0;
  int32_t tickCounter = 0;
  uint32_t controllerReceiveMode = 1;
  int32_t alternateNext = 0;
  uint32_t pitchBendReceiveMode = 1;
  // 0: every LFO step and pre-apply ends a run and every run is rendered at
  // once, as before steps and writes were scheduled into the chips; the
  // reference that the scheduled render must match sample for sample.
  // It also walks the delayed notes at every run (see delayedDue).
  uint8_t lfoStepsScheduled = 1;

private:
  struct Division {
    std::array<uint32_t, 8> masks{};
    std::array<int8_t, kMaxVoices> owners{};
    int32_t assigned = 0;
    uint8_t failed = 0;
  };
  Division DivideVoices(const PcedRecord& record) const;
  void StoreDivision(const Division& division);
  void UpdateOwnLfoParts();
  void RefreshDelayOffsets();
  void ForgetDelayedDue() { delayedDueKnown = 0; }
  // The reference render (lfoStepsScheduled 0) walks every entry at every run.
  bool DelayedDueHolds() const {
    return delayedDueKnown != 0 && lfoStepsScheduled != 0 && effectData.bytes[kDelayTime] == delayedDueTime &&
           delayUnit == delayedDueUnit;
  }
  void FindDelayedDue();
  // An entry whose repeats all started and were all let go: the pass frees it.
  static bool DelayedNoteDone(const DelayedNote& d) {
    return d.finished != 0 && d.releaseClock >= 0 && d.repeatsReleased >= d.repeatsStarted;
  }
  static double DelayUnitFor(const PcedRecord& record);
  static bool MicroTuneTablesFit(const PcedRecord& record, bool octavePresent, bool fullPresent);
  void SilenceActiveChannels();
  void FindLfoOwners(int32_t (&owners)[2]) const;
  void SetUpChipLfos();
  void WriteLfoWaveSync();
  void RestartLfo(SharedLfo& lfo, const VoiceParams& voice);
  // Renders what the chips owe when their LFO schedules are nearly full, so
  // that the chip LFO positions written next land at their samples.
  void KeepLfoScheduleRoom();
  void SetUpVibrato(int part);
  void SetUpOwnLfo(int part);
  void IdleVoice(int v);
  void KeyOffVoice(int v);
  void ReleaseVoice(int part, int v);
  void ReTuneVoice(int part, int v);
  void RelevelPart(int part);
  void RepitchPart(int part);

  bool HasVoices(int part) const { return partMasks[static_cast<size_t>(part)] != 0; }
  bool IsMono(int part) const { return parts[static_cast<size_t>(part)].voice[kPolyMono] != 0; }
  uint32_t ActiveMask() const { return bank.ActiveVoiceMask(); }
  uint32_t PartVoices(int part) const { return partMasks[static_cast<size_t>(part)] & ActiveMask(); }
  OpzChip& ChipOf(int v) { return bank.chips[static_cast<size_t>(v / kVoicesPerChip)]; }
  static int ChannelOf(int v) { return v % kVoicesPerChip; }
  int FirstPartWithVoices() const;
  const EffectData& PanEffectBytes() const;
  bool PanLfoActive() const;

  bool PartTakesChannel(int part, int channel) const;
  bool KeyInRange(int part, int note) const;
  bool PartTakesController(int part, int channel, uint32_t mode) const;
  bool TakesController(int part, int channel, uint32_t mode) const;
  bool PartTakesAllNotesOff(int part, int channel) const;

  void StartVoice(int part, int v, int note, int velocity, bool retrigger);
  int MonoNoteOn(int part, int note, int velocity, int sourceKey);
  int PolyNoteOn(int part, int note, int velocity);
  // Removes the mono key (the newest entry) with its source; the empty
  // stack releases the voice and a removed top glides back to the new top.
  bool MonoKeyOff(int part, int note);
  void MonoRemoveAt(int part, int index);
  void ReleasePartNote(int part, int note);
  void RegisterHeldNote(uint8_t mask, int note, int velocity);
  uint8_t ChordNoteOn(int channel, int note, int velocity);
  int StartChordNote(int part, int channel, int sourceNote, int note, int velocity);
  void ChordNoteOff(int channel, int note);
  void ProcessDelayedNotes();
  void StartDueChordNotes();
  void TickVibratos();
  void PortamentoTick();
  int RepeatNote(const DelayedNote& d, int k) const;
  // Edit commands.
  bool CarryOut(const PerformanceCommand& command, const PublishedPerformance& copy);
  void SetPartOperatorParam(int part, int index);
  void SetAlgorithmFeedback(int part, bool algorithmChanged);
  void SetPartLfoParam(int part, int index);
  void RecomputeVibratoOffset(int part);
  void ReTunePart(int part);
  void SetOutputClass(int part, int output);
  // settle: end runs wherever they ended before the chip LFOs' steps were
  // scheduled into the chips and the parts' pre-applies could be skipped
  // (see Render).
  int RunLength(int remaining, bool settle);
};

}  // namespace vzor
