#include "engine/single_voice_engine.h"

#include <algorithm>
#include <cmath>

#include "engine/register_bytes.h"
#include "engine/voice_formulas.h"

namespace vzor {

namespace {

constexpr int kNoDetune = 7;

double Unit(double x) { return std::isfinite(x) ? std::clamp(x, 0.0, 1.0) : 0.0; }

}  // namespace

SingleVoiceEngine::SingleVoiceEngine() : lfo_(&bank_, &voice_) {
  DefaultVoiceParams(voice_);
  Reset();
}

void SingleVoiceEngine::Reset() {
  DefaultVoiceParams(voice_);
  controllers_ = Controllers{};
  last_pitch_ = 60.0;
  mono_stack_.fill(0);
  mono_count_ = 0;
  mono_ascending_ = 1;
  slots_.fill(VoiceSlot{});
  note_counter_ = 0;
  lfo_.Reset();
  ramp_.Reset();
  master_tune_ = 0.0;
  portamento_counter_ = 0;
  for (int c = 0; c < bank_.active; ++c) bank_.chips[c].Reset();
  SendVoice();
}

void SingleVoiceEngine::SendVoice() {
  WriteVoiceRegisters(voice_, bank_, ActiveMask());
  WriteRegisterAllChips(bank_, 0x18, LfoRateByte(voice_[kLfoSpeed]));
  UpdateLfoDepth();
  WriteRegisterAllChips(bank_, 0x1B, LfoWaveSyncByte(voice_));
  lfo_.Reapply();
  LevelsOfAll();
  PitchOfStarted();
}

void SingleVoiceEngine::SetPolyphony(int voices) {
  const int chips = std::clamp((std::clamp(voices, -8, 64) + 7) / 8, 1, kMaxChips);
  if (chips == bank_.active) return;
  // What the chips owe is rendered by the chips that owe it.
  RenderDeferred(bank_);
  const VoiceParams voice = voice_;
  const Controllers controllers = controllers_;
  const double master_tune = master_tune_;
  for (int c = bank_.active; c < chips; ++c) bank_.chips[c].Reset();
  bank_.active = chips;
  Reset();
  voice_ = voice;
  controllers_ = controllers;
  master_tune_ = master_tune;
  mono_count_ = 0;
  // The restored voice's delay must reach the ramp, or the LFO would start
  // without it until the delay is edited again.
  ramp_.SetDelay(voice_[kLfoDelay]);
  SendVoice();
}

void SingleVoiceEngine::AllNotesOff() {
  mono_count_ = 0;
  for (int v = 0; v < voice_count(); ++v) {
    ChipOf(v).KeyOff(ChannelOf(v));
    FreeVoice(v);
  }
}

int SingleVoiceEngine::FoldNote(int note) const {
  const int t = voice_[kTranspose] - 24;
  while (note + t < 13) note += 12;
  while (note + t >= 109) note -= 12;
  return note;
}

void SingleVoiceEngine::KeyOn(int v) {
  const auto on = [&](int op) { return voice_[OperatorParamIndex(op, kOpEnable)] != 0; };
  ChipOf(v).KeyOnOff(ChannelOf(v), on(1), on(2), on(3), on(4));
}

void SingleVoiceEngine::KeyOffVoice(int v) { ChipOf(v).KeyOff(ChannelOf(v)); }

void SingleVoiceEngine::FreeVoice(int v) {
  slots_[v].gate = 0;
  slots_[v].sustained = 0;
  slots_[v].note = -1;
}

void SingleVoiceEngine::FreshKey(int v) {
  if (voice_[kLfoDelay] != 0) {
    const bool was_silent = ramp_.depth_scale() == 0;
    ramp_.Restart();
    if (!was_silent) UpdateLfoDepth();
  }
  KeyOn(v);
  if (voice_[kLfoSync] != 0 && voice_[kLfoWave] != SharedLfo::kNoiseWave) lfo_.Restart();
}

void SingleVoiceEngine::StartSlot(int v, int note, int velocity, double start_pitch, int folded,
                                  bool fresh_key) {
  VoiceSlot& s = slots_[v];
  s.note = note;
  if (fresh_key) s.key_on_note = note;
  s.velocity = velocity;
  s.gate = 1;
  s.sustained = 0;
  s.started = 1;
  s.stamp = ++note_counter_;
  s.pitch = start_pitch;
  s.target = folded;
  last_pitch_ = folded;
  // Notes come often and send their voice's levels and pitch whole, most of
  // it what the chip holds already (a voice's levels hardly differ between
  // notes): only what changes is sent.
  UpdateVoiceLevels(v, false);
  RepitchVoice(v, false);
}

void SingleVoiceEngine::NoteOn(int note, int velocity) {
  if (note < 0 || note > 127) return;
  velocity = std::clamp(velocity, 0, 127);
  if (voice_[kPolyMono] != 0) {
    NoteOnMono(note, velocity);
  } else {
    NoteOnPoly(note, velocity);
  }
}

void SingleVoiceEngine::NoteOnPoly(int note, int velocity) {
  const int v = AllocateVoice(slots_, ActiveMask());
  if (slots_[v].Busy()) KeyOffVoice(v);
  const int folded = FoldNote(note);
  const bool glide = voice_[kPortamentoTime] > 0 && controllers_.portamento_switch != 0;
  StartSlot(v, note, velocity, glide ? last_pitch_ : folded, folded, true);
  FreshKey(v);
}

void SingleVoiceEngine::NoteOnMono(int note, int velocity) {
  const int k = mono_count_;
  if (k == 1) mono_ascending_ = note > mono_stack_[0] ? 1 : 0;
  int at = 0;
  while (at < mono_count_ &&
         !(mono_ascending_ != 0 ? mono_stack_[at] > note : mono_stack_[at] < note)) {
    ++at;
  }
  if (mono_count_ == 8 && at > 0) {
    std::copy(mono_stack_.begin() + 1, mono_stack_.end(), mono_stack_.begin());
    --mono_count_;
    --at;
  }
  if (mono_count_ < 8) {
    std::copy_backward(mono_stack_.begin() + at, mono_stack_.begin() + mono_count_,
                       mono_stack_.begin() + mono_count_ + 1);
    mono_stack_[at] = note;
    ++mono_count_;
  }
  const int sounding = mono_stack_[mono_count_ - 1];
  const int folded = FoldNote(sounding);
  const bool legato = k > 0;
  if (legato) velocity = slots_[0].velocity;
  const bool glide = voice_[kPortamentoTime] > 0 &&
                     (voice_[kPortamentoMode] == 1 ? legato : controllers_.portamento_switch != 0);
  double start = folded;
  if (glide) start = slots_[0].Busy() ? slots_[0].pitch : last_pitch_;
  if (!legato && slots_[0].sustained != 0 && slots_[0].gate == 0) KeyOffVoice(0);
  StartSlot(0, sounding, velocity, start, folded, !legato);
  if (!legato) FreshKey(0);
}

bool SingleVoiceEngine::MonoNoteOff(int note) {
  int at = -1;
  for (int i = mono_count_ - 1; i >= 0; --i) {
    if (mono_stack_[i] == note) {
      at = i;
      break;
    }
  }
  // A note outside the stack changes nothing in the mono voice; it still
  // releases a voice that a poly-mode note left held when the mode changed,
  // which would otherwise hang until all notes are turned off.
  if (at < 0) return false;
  const bool was_top = at == mono_count_ - 1;
  std::copy(mono_stack_.begin() + at + 1, mono_stack_.begin() + mono_count_,
            mono_stack_.begin() + at);
  --mono_count_;
  if (mono_count_ == 0) return false;  // the last key: release voice 0
  if (!was_top) return true;
  const int top = mono_stack_[mono_count_ - 1];
  const int folded = FoldNote(top);
  VoiceSlot& s = slots_[0];
  s.note = top;
  s.target = folded;
  last_pitch_ = folded;
  const bool jump = voice_[kPortamentoTime] == 0 ||
                    (voice_[kPortamentoMode] == 0 && controllers_.portamento_switch == 0);
  if (jump) s.pitch = folded;
  UpdateVoiceLevels(0);
  RepitchVoice(0);
  return true;
}

void SingleVoiceEngine::NoteOff(int note) {
  if (voice_[kPolyMono] != 0 && mono_count_ > 0 && MonoNoteOff(note)) return;
  int v = -1;
  for (int i = 0; i < voice_count(); ++i) {
    if (slots_[i].gate != 0 && slots_[i].note == note &&
        (v < 0 || slots_[i].stamp < slots_[v].stamp)) {
      v = i;
    }
  }
  if (v < 0) return;
  if (controllers_.sustain != 0) {
    slots_[v].gate = 0;
    slots_[v].sustained = 1;
  } else {
    KeyOffVoice(v);
    FreeVoice(v);
  }
}

void SingleVoiceEngine::UpdateVoiceLevels(int v, bool resend) {
  OperatorLevels levels{127, 127, 127, 127};
  const VoiceSlot& s = slots_[v];
  if (s.started != 0) {
    VoiceLevelInputs in;
    in.note = s.key_on_note;
    in.velocity = s.velocity;
    in.foot = controllers_.foot;
    in.ccVolume = controllers_.volume;
    in.breath = controllers_.breath;
    levels = VoiceLevels(voice_, in);
  }
  OpzChip& chip = ChipOf(v);
  for (int op = 1; op <= 4; ++op) {
    chip.WriteRegister(OperatorRegister(0x60, op, ChannelOf(v)), levels[op - 1], resend);
  }
}

void SingleVoiceEngine::RepitchVoice(int v, bool resend) {
  const double pitch = VoicePitch(voice_, slots_[v].pitch, master_tune_, controllers_.pitch_bend,
                                  controllers_.breath, 0, kNoDetune);
  const KeyCode key = PitchToKeyCode(pitch);
  ChipOf(v).WriteKeyCode(ChannelOf(v), key.code, resend);
  ChipOf(v).WriteKeyFraction(ChannelOf(v), key.fraction, resend);
}

void SingleVoiceEngine::UpdateLfoDepth() {
  const LfoControllers controllers{controllers_.mod_wheel, controllers_.foot, controllers_.breath};
  WriteLfoDepth(bank_, 0, LfoDepth(controllers, voice_, ramp_.depth_scale()));
}

void SingleVoiceEngine::LevelsOfAll() {
  for (int v = 0; v < voice_count(); ++v) UpdateVoiceLevels(v);
}

void SingleVoiceEngine::LevelsOfStarted() {
  for (int v = 0; v < voice_count(); ++v) {
    if (slots_[v].started != 0) UpdateVoiceLevels(v);
  }
}

void SingleVoiceEngine::PitchOfStarted() {
  for (int v = 0; v < voice_count(); ++v) {
    if (slots_[v].started != 0) RepitchVoice(v);
  }
}

void SingleVoiceEngine::SetVoiceParam(int index, int value) {
  if (index < 0 || index >= kVoiceParamCount) return;
  // Hosts re-send automation every block and page drags snap to the same
  // integer: an unchanged value must do nothing, or the LFO retune below
  // would restart the step timer faster than one LFO step.
  if (!vzor::SetVoiceParam(voice_, index, value)) return;
  if (index < kCommonParamBase) {
    ApplyOperatorChange(index / kOperatorParamCount + 1, index % kOperatorParamCount);
  } else {
    ApplyCommonChange(index);
  }
}

void SingleVoiceEngine::ApplyOperatorChange(int op, int row) {
  switch (WriteOperatorRowRegisters(voice_, bank_, ActiveMask(), op, row)) {
    case OperatorChange::kKeyOn:
      for (int v = 0; v < voice_count(); ++v) {
        if (slots_[v].gate != 0) KeyOn(v);
      }
      break;
    case OperatorChange::kLevels:
      LevelsOfAll();
      break;
    case OperatorChange::kRegistersOnly:
      break;
  }
}

void SingleVoiceEngine::ApplyCommonChange(int index) {
  switch (index) {
    case kAlgorithm:
      WriteChannelRegisterMasked(bank_, ActiveMask(), 0x20, ChannelReg20Byte(voice_));
      LevelsOfAll();
      break;
    case kFeedback:
      WriteChannelRegisterMasked(bank_, ActiveMask(), 0x20, ChannelReg20Byte(voice_));
      break;
    case kLfoWave:
      WriteRegisterAllChips(bank_, 0x1B, LfoWaveSyncByte(voice_));
      lfo_.Retune();
      lfo_.Reapply();
      UpdateLfoDepth();
      break;
    case kLfoSync:
      WriteRegisterAllChips(bank_, 0x1B, LfoWaveSyncByte(voice_));
      UpdateLfoDepth();
      break;
    case kLfoSpeed:
      WriteRegisterAllChips(bank_, 0x18, LfoRateByte(voice_[kLfoSpeed]));
      lfo_.Retune();
      lfo_.Reapply();
      break;
    case kLfoDelay:
      ramp_.SetDelay(voice_[kLfoDelay]);
      UpdateLfoDepth();
      break;
    case kLfoPitchModDepth:
    case kLfoAmpModDepth:
      UpdateLfoDepth();
      if (voice_[kLfoWave] == SharedLfo::kNoiseWave) {
        lfo_.Retune();
        lfo_.Reapply();
      }
      break;
    case kPitchModSensitivity:
    case kAmpModSensitivity:
      WriteChannelRegisterMasked(bank_, ActiveMask(), 0x38, ChannelReg38Byte(voice_));
      break;
    case kModWheelPitch:
    case kModWheelAmplitude:
    case kFootPitch:
    case kFootAmplitude:
    case kBreathPitch:
    case kBreathAmplitude:
      UpdateLfoDepth();
      break;
    case kBreathPitchBias:
    case kPitchBendRange:
    case kTranspose:
      PitchOfStarted();
      break;
    case kBreathEgBias:
    case kFootVolume:
      LevelsOfAll();
      break;
    case kPolyMono:
      mono_count_ = 0;
      break;
    case kReverbRate:
      WriteReverbRate(voice_, bank_, ActiveMask());
      break;
    default:
      // Portamento mode and time, the portamento foot switch, sustain and
      // chorus are read where they act, or not at all.
      break;
  }
}

void SingleVoiceEngine::SetPitchBend(double bend) {
  bend = std::isfinite(bend) ? std::clamp(bend, -1.0, 1.0) : 0.0;
  if (bend == controllers_.pitch_bend) return;
  controllers_.pitch_bend = bend;
  PitchOfStarted();
}

void SingleVoiceEngine::SetModWheel(double value) {
  value = Unit(value);
  if (value == controllers_.mod_wheel) return;
  controllers_.mod_wheel = value;
  UpdateLfoDepth();
}

void SingleVoiceEngine::SetBreath(double value) {
  value = Unit(value);
  if (value == controllers_.breath) return;
  controllers_.breath = value;
  UpdateLfoDepth();
  PitchOfStarted();
  LevelsOfStarted();
}

void SingleVoiceEngine::SetFoot(double value) {
  value = Unit(value);
  if (value == controllers_.foot) return;
  controllers_.foot = value;
  UpdateLfoDepth();
  LevelsOfAll();
}

void SingleVoiceEngine::SetVolume(double value) {
  const int32_t volume = static_cast<int32_t>(Unit(value) * 127.0 + 0.5);
  if (volume == controllers_.volume) return;
  controllers_.volume = volume;
  LevelsOfAll();
}

void SingleVoiceEngine::SetSustain(bool down) {
  const uint8_t value = down ? 1 : 0;
  if (value == controllers_.sustain) return;
  controllers_.sustain = value;
  if (down) return;
  for (int v = 0; v < voice_count(); ++v) {
    if (slots_[v].sustained != 0) {
      KeyOffVoice(v);
      FreeVoice(v);
    }
  }
}

void SingleVoiceEngine::SetPortamentoSwitch(bool on) {
  const uint8_t value = on ? 1 : 0;
  if (value == controllers_.portamento_switch) return;
  controllers_.portamento_switch = value;
  if (on) return;
  // Fingered portamento of a mono voice glides regardless of the switch.
  if (voice_[kPolyMono] != 0 && voice_[kPortamentoMode] == 1) return;
  for (int v = 0; v < voice_count(); ++v) {
    VoiceSlot& s = slots_[v];
    if (s.started != 0 && s.pitch != s.target) {
      s.pitch = s.target;
      RepitchVoice(v);
    }
  }
}

void SingleVoiceEngine::SetMasterTune(double cents) {
  if (!std::isfinite(cents)) cents = 0.0;
  if (cents == master_tune_) return;
  master_tune_ = cents;
  PitchOfStarted();
}

void SingleVoiceEngine::PortamentoTick() {
  const int time = voice_[kPortamentoTime];
  for (int v = 0; v < voice_count(); ++v) {
    VoiceSlot& s = slots_[v];
    if (s.started == 0 || s.pitch == s.target) continue;
    // This engine rounds to 1/256 semitone half away from zero.
    const int64_t p = PortamentoStep(std::llround(s.pitch * 256.0), std::llround(s.target * 256.0), time);
    s.pitch = static_cast<double>(p) / 256.0;
    RepitchVoice(v);
  }
}

void SingleVoiceEngine::Render(float* left, float* right, int n) {
  DeferRender(left, right, n);
  FinishRender();
}

void SingleVoiceEngine::FinishRender() { RenderDeferred(bank_); }

void SingleVoiceEngine::DeferRender(float* left, float* right, int n) {
  if (n <= 0) return;
  DeferFrom(bank_, left, right);
  int done = 0;
  while (done < n) {
    // A piece ends where a control tick or the delay ramp writes registers
    // (and within one render of the chips after the first). The LFO's steps
    // and pre-applies within it are scheduled into the chips at their
    // samples rather than cutting it, and so are the writes at its end: the
    // chips render the pieces in one go, each channel taking its own writes
    // and the held LFO outputs at their samples.
    const int piece = std::min({n - done, kControlTickSamples - portamento_counter_,
                                ramp_.SamplesToTick(), ChipBank::kScratchSamples});
    // Each step schedules at most two positions per chip: a schedule filled
    // by the pieces owed is emptied first.
    if (LfoScheduleRoom(bank_) < 2) RenderDeferred(bank_);
    const int c = lfo_.AdvanceScheduled(piece);
    DeferSamples(bank_, left + done, right + done, c);
    portamento_counter_ += c;
    if (ramp_.Advance(c)) UpdateLfoDepth();
    if (portamento_counter_ >= kControlTickSamples) {
      portamento_counter_ = 0;
      PortamentoTick();
    }
    done += c;
  }
}

}  // namespace vzor
