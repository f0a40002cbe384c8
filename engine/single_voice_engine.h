#pragma once
// Plays the current Single voice on up to four chips: 8 to 32 voices,
// polyphonic or monophonic with legato and portamento, with pitch bend,
// modulation wheel, breath, foot controller, volume, sustain pedal and the
// portamento switch. Renders at the chip rate. Audio thread only.

#include <array>
#include <cstdint>

#include "engine/chip_bank.h"
#include "engine/lfo_delay_ramp.h"
#include "engine/shared_lfo.h"
#include "engine/voice_params.h"
#include "engine/voice_slot.h"

namespace vzor {

class SingleVoiceEngine {
 public:
  SingleVoiceEngine();
  // The shared LFO refers to the chips and the voice of this object.
  SingleVoiceEngine(const SingleVoiceEngine&) = delete;
  SingleVoiceEngine& operator=(const SingleVoiceEngine&) = delete;

  // Default voice and controllers, all notes gone, chips reset, voice sent.
  void Reset();
  // The whole voice into the chips of every active voice.
  void SendVoice();
  // 8 x (number of chips) voices; keeps the voice and the controllers.
  void SetPolyphony(int voices);
  void AllNotesOff();

  void NoteOn(int note, int velocity);
  void NoteOff(int note);

  // Index 0..103 (others ignored); the value is clamped to its row.
  void SetVoiceParam(int index, int value);

  void SetPitchBend(double bend);    // -1..1
  void SetModWheel(double value);    // 0..1
  void SetBreath(double value);      // 0..1
  void SetFoot(double value);        // 0..1
  void SetVolume(double value);      // 0..1
  void SetSustain(bool down);
  void SetPortamentoSwitch(bool on);
  void SetMasterTune(double cents);

  // n chip-rate samples into left and right (overwritten).
  void Render(float* left, float* right, int n);
  // The same, written by the next FinishRender: the events between such
  // calls land inside the chips' one render at their samples, instead of
  // cutting it. Consecutive calls continue the buffer where the last ended
  // (a call elsewhere renders what is owed first). The Render above is this
  // and FinishRender.
  void DeferRender(float* left, float* right, int n);
  void FinishRender();

  // The note as the voice's transpose lets it sound: moved by octaves until
  // note + transpose - 24 lies in 13..108.
  int FoldNote(int note) const;
  // resend: every byte, even one the chip holds already; without, only the
  // bytes that change.
  void UpdateVoiceLevels(int v, bool resend = true);
  void RepitchVoice(int v, bool resend = true);
  void UpdateLfoDepth();

  const VoiceParams& voice() const { return voice_; }
  int active_chips() const { return bank_.active; }
  int voice_count() const { return 8 * bank_.active; }
  const VoiceSlot& slot(int v) const { return slots_[v]; }
  const SharedLfo& lfo() const { return lfo_; }
  const LfoDelayRamp& delay_ramp() const { return ramp_; }
  OpzChip& chip(int c) { return bank_.chips[c]; }
  int mono_count() const { return mono_count_; }
  int mono_key(int i) const { return mono_stack_[i]; }
  double master_tune() const { return master_tune_; }

 private:
  struct Controllers {
    double pitch_bend = 0.0;
    double mod_wheel = 0.0;
    double foot = 1.0;
    int32_t volume = 127;
    uint8_t portamento_switch = 1;
    double breath = 0.0;
    uint8_t sustain = 0;
  };

  uint32_t ActiveMask() const { return bank_.ActiveVoiceMask(); }
  OpzChip& ChipOf(int v) { return bank_.chips[v / kVoicesPerChip]; }
  static int ChannelOf(int v) { return v % kVoicesPerChip; }

  void KeyOn(int v);
  void KeyOffVoice(int v);
  void FreeVoice(int v);
  void FreshKey(int v);
  void StartSlot(int v, int note, int velocity, double start_pitch, int folded, bool fresh_key);
  void NoteOnPoly(int note, int velocity);
  void NoteOnMono(int note, int velocity);
  // True when the note-off is done; false to go on and release a held voice.
  bool MonoNoteOff(int note);
  void LevelsOfAll();
  // A voice sounds from its first note-on until it is taken for another
  // note, its release tail included: bend, tuning, breath and glides reach
  // every started voice.
  void LevelsOfStarted();
  void PitchOfStarted();
  void ApplyOperatorChange(int op, int row);
  void ApplyCommonChange(int index);
  void PortamentoTick();

  ChipBank bank_;
  VoiceParams voice_{};
  Controllers controllers_;
  double last_pitch_ = 60.0;
  std::array<int32_t, 8> mono_stack_{};
  int32_t mono_count_ = 0;
  uint8_t mono_ascending_ = 1;
  SharedLfo lfo_;
  VoiceSlots slots_{};
  uint64_t note_counter_ = 0;
  double master_tune_ = 0.0;  // cents
  LfoDelayRamp ramp_;
  int32_t portamento_counter_ = 0;  // samples since the last control tick
};

}  // namespace vzor
