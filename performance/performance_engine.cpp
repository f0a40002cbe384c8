// Construction, loading, the voice division, the LFO setups, the resets,
// the per-voice register updates and the render loop of the Performance
// engine.
#include "performance/performance_engine.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "chip/opz_tables.h"
#include "engine/register_bytes.h"
#include "engine/voice_formulas.h"

namespace vzor {

namespace {

VoiceParams InitVoice() {
  VoiceParams v{};
  DefaultVoiceParams(v);
  return v;
}

LfoControllers ControllersOf(const PartChannelState& s) { return {s.modWheel, s.foot, s.breath}; }

}  // namespace

PerformanceEngine::PerformanceEngine() {
  const VoiceParams init = InitVoice();
  for (PartChannelState& s : parts) s.voice = init;
  lfoVoice.fill(init);
  voiceOwner.fill(-1);
  chordSourceNote.fill(-1);
  chordChannel.fill(-1);
  lfoOwnerPart.fill(-1);
  delayAttenuation.fill(-1);
  for (int n = 0; n < 2; ++n) chipLfo[n].Bind(&bank, &lfoVoice[n], n == 1, false);
  for (int p = 0; p < 8; ++p) partLfo[p].Bind(&bank, &parts[p].voice, false, true);
  for (OpzChip& chip : bank.chips) chip.SetChannelMix(true);
}

// --- Division and loading.

PerformanceEngine::Division PerformanceEngine::DivideVoices(const PcedRecord& record) const {
  Division d;
  d.owners.fill(-1);
  const int count = bank.active * kVoicesPerChip;
  int sum = 0;
  bool fits = count <= kMaxVoices && ArePerformancePartsValid(record, kMaxPerformanceNotes);
  for (const PerformancePart& p : record.parts) {
    if (p.maxNotes > count) fits = false;
    sum += p.maxNotes;
  }
  if (!fits || sum > count) {
    d.failed = 1;
    return d;
  }
  int next = 0;
  for (int p = 0; p < 8; ++p) {
    for (int i = 0; i < record.parts[p].maxNotes; ++i, ++next) {
      d.masks[p] |= 1u << next;
      d.owners[next] = static_cast<int8_t>(p);
    }
  }
  d.assigned = next;
  return d;
}

void PerformanceEngine::StoreDivision(const Division& division) {
  partMasks = division.masks;
  voiceOwner = division.owners;
  assignedVoices = division.assigned;
  assignFailed = division.failed;
  UpdateOwnLfoParts();
}

double PerformanceEngine::DelayUnitFor(const PcedRecord& record) {
  int sum = 0;
  int partsWithNotes = 0;
  for (const PerformancePart& p : record.parts) {
    sum += p.maxNotes;
    partsWithNotes += p.maxNotes > 0 ? 1 : 0;
  }
  return sum >= 6 || (sum == 5 && partsWithNotes >= 2) ? kLongDelayUnit : kShortDelayUnit;
}

bool PerformanceEngine::MicroTuneTablesFit(const PcedRecord& record, bool octavePresent,
                                           bool fullPresent) {
  const int table = record.microTuneTable;
  const bool present = (table >= 2 && table <= 12) || (table == 0 && octavePresent) ||
                       (table == 1 && fullPresent);
  for (const PerformancePart& p : record.parts) {
    if (p.maxNotes > 0 && p.microTune != 0 && !present) return false;
  }
  return true;
}

bool PerformanceEngine::LoadPerformance(const PerformanceState& state) {
  // Every check comes before the first change: a refused load leaves the
  // engine as it was, and a later AssignChips never runs on a mixed state.
  if (!PerformanceState::IsValid(state)) return false;
  for (int8_t p : state.pan) {
    if (p < -100 || p > 100) return false;
  }
  if (!ArePerformancePartsValid(state.pced, kMaxPerformanceNotes)) return false;
  if (!MicroTuneTablesFit(state.pced, state.tuning.octavePresent != 0,
                          state.tuning.fullPresent != 0)) {
    return false;
  }

  std::copy(std::begin(state.tuning.octave), std::end(state.tuning.octave), octaveTable);
  std::copy(std::begin(state.tuning.full), std::end(state.tuning.full), fullTable);
  octaveTablePresent = state.tuning.octavePresent != 0 ? 1 : 0;
  fullTablePresent = state.tuning.fullPresent != 0 ? 1 : 0;
  effectData = state.effect;
  controllerReceiveMode = state.controllerReceiveMode;
  pitchBendReceiveMode = state.pitchBendReceiveMode;

  pced = state.pced;
  StoreDivision(DivideVoices(pced));
  for (int p = 0; p < 8; ++p) {
    pan[p] = state.pan[p];
    lfoOwn[p] = state.lfoOwn[p] ? 1 : 0;
  }
  UpdateOwnLfoParts();
  soloPart = -1;

  for (int c = 0; c < bank.active; ++c) bank.chips[c].Reset();

  noteStamp = 0;
  heldNotes.fill(HeldNoteSet{});
  chordSourceNote.fill(-1);
  chordChannel.fill(-1);
  pendingChordNotes.fill(PendingChordNote{});
  tickCounter = 0;
  alternateNext = 0;
  voices.fill(VoiceSlot{});

  for (int p = 0; p < 8; ++p) {
    parts[p] = PartChannelState{};
    // Each value held to its range: a voice from a file or a peer never
    // indexes a table out of bounds.
    for (int i = 0; i < kVoiceParamCount; ++i) SetVoiceParam(parts[p].voice, i, state.partVoices[p][i]);
    parts[p].partVolume = pced.parts[p].volume;
    WriteVoiceRegisters(parts[p].voice, bank, partMasks[p]);
    outputAssign[p] = pced.parts[p].output;
    UpdatePartOutput(p);
  }

  SetUpChipLfos();
  for (int p = 0; p < 8; ++p) SetUpVibrato(p);
  for (int p = 0; p < 8; ++p) SetUpOwnLfo(p);

  delayedNotes.fill(DelayedNote{});
  ForgetDelayedDue();
  delayAttenuation.fill(-1);
  sampleClock = 0;
  delayUnit = DelayUnitFor(pced);
  SilenceActiveChannels();
  multiTimbral = state.multiTimbral ? 1 : 0;
  return true;
}

void PerformanceEngine::AssignChips(const PcedRecord& record, bool restartLfos) {
  const Division division = DivideVoices(record);
  pced = record;
  StoreDivision(division);
  alternateNext = 0;
  for (int p = 0; p < 8; ++p) {
    WriteVoiceRegisters(parts[p].voice, bank, partMasks[p]);
    parts[p].partVolume = pced.parts[p].volume;
    UpdatePartOutput(p);
  }
  int32_t owners[2];
  FindLfoOwners(owners);
  if (restartLfos || owners[0] != lfoOwnerPart[0] || owners[1] != lfoOwnerPart[1]) {
    SetUpChipLfos();
    if (restartLfos) {
      for (int p = 0; p < 8; ++p) SetUpVibrato(p);
    }
  } else {
    for (int p = 0; p < 8; ++p) UpdatePartLfoSensitivity(p);
  }
  for (int p = 0; p < 8; ++p) SetUpOwnLfo(p);
  delayUnit = DelayUnitFor(pced);
  SilenceActiveChannels();
}

void PerformanceEngine::SetChipCount(int chips) {
  // What the chips owe is rendered with the count it was deferred with.
  RenderDeferred(bank);
  chips = std::clamp(chips, 1, kMaxChips);
  for (int c = bank.active; c < chips; ++c) bank.chips[c].Reset();
  bank.active = chips;
  for (int c = 0; c < bank.active; ++c) bank.chips[c].Reset();
  voices.fill(VoiceSlot{});
  noteStamp = 0;
}

void PerformanceEngine::SilenceActiveChannels() {
  for (int c = 0; c < bank.active; ++c) {
    for (int op = 1; op <= kOperatorCount; ++op) {
      bank.chips[c].WriteOperatorRegister(0xFF, op, 0x60, 127);
    }
  }
}

// --- LFO routing.

int PerformanceEngine::FirstPartWithVoices() const {
  for (int p = 0; p < 8; ++p) {
    if (HasVoices(p)) return p;
  }
  return -1;
}

void PerformanceEngine::FindLfoOwners(int32_t (&owners)[2]) const {
  owners[0] = owners[1] = -1;
  int found = 0;
  for (int p = 0; p < 8 && found < 2; ++p) {
    if (HasVoices(p)) owners[found++] = p;
  }
}

void PerformanceEngine::UpdateOwnLfoParts() {
  uint8_t own = 0;
  int before = 0;
  for (int p = 0; p < 8; ++p) {
    if (!HasVoices(p)) continue;
    if (lfoOwn[p] != 0 && before >= 2) own = static_cast<uint8_t>(own | 1u << p);
    ++before;
  }
  ownLfoParts = own;
}

bool PerformanceEngine::PartUsesVibrato(int part) const {
  if (static_cast<unsigned>(part) > 7u) return false;
  return lfoOwn[part] == 0 && pced.parts[part].maxNotes > 0 && pced.parts[part].lfoSelect == 3;
}

int PerformanceEngine::PartChipLfo(int part) const {
  if (static_cast<unsigned>(part) > 7u || !HasVoices(part)) return -1;
  if (lfoOwn[part] != 0) {
    if (part == 0) return 0;
    int before = 0;
    for (int q = 0; q < part; ++q) before += HasVoices(q) ? 1 : 0;
    return before <= 1 ? before : -1;
  }
  const int select = pced.parts[part].lfoSelect;
  if (select != 1 && select != 2) return -1;
  int seen = 0;
  for (int q = 0; q < 8; ++q) {
    if (!HasVoices(q)) continue;
    if (++seen == select) return q == lfoOwnerPart[0] ? 0 : 1;
  }
  return -1;
}

void PerformanceEngine::WriteLfoWaveSync() {
  const VoiceParams& a = lfoVoice[0];
  const VoiceParams& b = lfoVoice[1];
  const int value = (a[kLfoWave] & 3) | (b[kLfoWave] & 3) << 2 | (a[kLfoSync] & 1) << 4 |
                    (b[kLfoSync] & 1) << 5;
  WriteRegisterAllChips(bank, 0x1B, value);
}

// The phase is audible, so the restart is exact: the key-on restart for
// waves 0 to 2; the noise wave keeps its position and noise and only takes
// its rate again.
void PerformanceEngine::RestartLfo(SharedLfo& lfo, const VoiceParams& voice) {
  KeepLfoScheduleRoom();
  if (voice[kLfoWave] != SharedLfo::kNoiseWave) {
    lfo.Restart();
  } else {
    lfo.Retune();
    lfo.Apply();
  }
}

void PerformanceEngine::SetUpChipLfos() {
  int32_t owners[2];
  FindLfoOwners(owners);
  const VoiceParams init = InitVoice();
  for (int n = 0; n < 2; ++n) {
    lfoOwnerPart[n] = owners[n];
    lfoVoice[n] = owners[n] >= 0 ? parts[owners[n]].voice : init;
    chipLfoDelay[n].Reset();
    chipLfoDelay[n].SetDelay(lfoVoice[n][kLfoDelay]);
    WriteRegisterAllChips(bank, n == 0 ? 0x18 : 0x16, LfoRateByte(lfoVoice[n][kLfoSpeed]));
  }
  WriteLfoWaveSync();
  for (int n = 0; n < 2; ++n) RestartLfo(chipLfo[n], lfoVoice[n]);
  UpdateChipLfoDepths();
  for (int p = 0; p < 8; ++p) UpdatePartLfoSensitivity(p);
}

void PerformanceEngine::SetUpVibrato(int part) {
  vibratoOffset[part] = 0;
  vibrato[part] = PartVibrato{};
  vibratoDelay[part].Reset();
  if (!HasVoices(part)) return;
  const VoiceParams& v = parts[part].voice;
  if (v[kLfoSpeed] >= 0 && v[kLfoSpeed] <= 99) {
    vibrato[part].step = VibratoStepTable[v[kLfoSpeed]];
    vibrato[part].phase = static_cast<uint16_t>(16383 - vibrato[part].step);
  }
  vibratoDelay[part].SetDelay(v[kLfoDelay]);
}

void PerformanceEngine::SetUpOwnLfo(int part) {
  partLfo[part].Reset();
  partLfoDelay[part].Reset();
  partPitchMod[part] = 0;
  partAmpMod[part] = 0;
  if (PartHasOwnLfo(part)) {
    partLfoDelay[part].SetDelay(parts[part].voice[kLfoDelay]);
    RestartLfo(partLfo[part], parts[part].voice);
    ApplyOwnLfo(part, true);
  } else {
    RepitchPart(part);
    RelevelPart(part);
  }
}

// --- Resets.

void PerformanceEngine::IdleVoice(int v) {
  voices[v] = VoiceSlot{};
}

void PerformanceEngine::KeyOffVoice(int v) {
  ChipOf(v).KeyOff(ChannelOf(v));
  voices[v].gate = 0;
  voices[v].sustained = 0;
  voices[v].note = -1;
}

void PerformanceEngine::Reset() {
  delayedNotes.fill(DelayedNote{});
  ForgetDelayedDue();
  for (HeldNoteSet& h : heldNotes) {
    h.held.fill(0);
    h.count = 0;
  }
  for (PartChannelState& s : parts) s.monoCount = 0;
  chordSourceNote.fill(-1);
  chordChannel.fill(-1);
  pendingChordNotes.fill(PendingChordNote{});
  for (int v = 0; v < bank.active * kVoicesPerChip; ++v) {
    ChipOf(v).KeyOff(ChannelOf(v));
    IdleVoice(v);
  }
  delayAttenuation.fill(-1);
  SilenceActiveChannels();
}

void PerformanceEngine::ResetAllPartNotes() {
  delayedNotes.fill(DelayedNote{});
  ForgetDelayedDue();
  pendingChordNotes.fill(PendingChordNote{});
  for (HeldNoteSet& h : heldNotes) {
    h.held.fill(0);
    h.count = 0;
  }
  for (PartChannelState& s : parts) s.monoCount = 0;
  chordSourceNote.fill(-1);
  chordChannel.fill(-1);
  for (int v = 0; v < kMaxVoices; ++v) {
    if (voices[v].Busy() && ((ActiveMask() >> v) & 1u) != 0) KeyOffVoice(v);
  }
  delayAttenuation.fill(-1);
}

void PerformanceEngine::ResetPartNotes(int part) {
  if (static_cast<unsigned>(part) > 7u) return;
  for (DelayedNote& d : delayedNotes) {
    if (d.active != 0 && d.part == part) d = DelayedNote{};
  }
  ForgetDelayedDue();
  heldNotes[part].held.fill(0);
  heldNotes[part].count = 0;
  parts[part].monoCount = 0;
  const uint32_t mask = PartVoices(part);
  for (int v = 0; v < kMaxVoices; ++v) {
    if (((mask >> v) & 1u) == 0) continue;
    KeyOffVoice(v);
    chordSourceNote[v] = -1;
    chordChannel[v] = -1;
  }
  if (pced.effectSelect == 2) RefreshPanLevels();
}

// --- Register updates.

int PerformanceEngine::FirstVoiceOfPart(int part) const {
  if (static_cast<unsigned>(part) > 7u) return -1;
  const uint32_t mask = PartVoices(part);
  if (mask == 0) return -1;
  int v = 0;
  while (((mask >> v) & 1u) == 0) ++v;
  return v;
}

void PerformanceEngine::UpdatePartOutput(int part) {
  if (static_cast<unsigned>(part) > 7u) return;
  const int a = outputAssign[part] & 3;
  const int p = std::clamp<int>(pan[part], -100, 100);
  float left = 0.0f;
  float right = 0.0f;
  if (a != 0 && (soloPart == -1 || soloPart == part)) {
    const int h = PanToOutput(p) == a ? p : (a == 1 ? -100 : a == 2 ? 100 : 0);
    left = h <= 0 ? 1.0f : static_cast<float>((100 - h) / 100.0);
    right = h >= 0 ? 1.0f : static_cast<float>((h + 100) / 100.0);
  }
  const uint32_t mask = PartVoices(part);
  for (int v = 0; v < kMaxVoices; ++v) {
    if (((mask >> v) & 1u) == 0) continue;
    OpzChip& chip = ChipOf(v);
    const int ch = ChannelOf(v);
    chip.WriteRegister(0x20 + ch, (chip.shadow(0x20 + ch) & 0x7F) | ((a >> 1) & 1) << 7);
    chip.WriteRegister(0x30 + ch, (chip.shadow(0x30 + ch) & 0xFE) | (a & 1));
    chip.SetChannelGains(ch, left, right);
  }
}

void PerformanceEngine::UpdateVoiceLevel(int part, int v) {
  const VoiceSlot& s = voices[v];
  if (s.started == 0) return;
  const PartChannelState& st = parts[part];
  VoiceLevelInputs in;
  in.note = s.key_on_note;
  in.velocity = s.velocity;
  in.foot = st.foot;
  in.ccVolume = st.ccVolume;
  in.breath = st.breath;
  in.partVolume = st.partVolume;
  in.noteShift = pced.parts[part].noteShift - 24;
  in.delayAttenuation = delayAttenuation[v];
  in.panGain = PanGain(part);
  in.panCompensation = PanCompensation(part);
  OperatorLevels levels = VoiceLevels(st.voice, in);
  OpzChip& chip = ChipOf(v);
  for (int op = 1; op <= kOperatorCount; ++op) {
    int level = levels[op - 1];
    if (st.voice[OperatorParamIndex(op, kOpAmplitudeModEnable)] != 0) {
      level = std::min(level + partAmpMod[part], 127);
    }
    chip.WriteRegister(OperatorRegister(0x60, op, ChannelOf(v)), level);
  }
}

void PerformanceEngine::UpdateVoicePitch(int part, int v) {
  const PartChannelState& st = parts[part];
  const double pitch =
      voicePitch[v].Get(st.voice, voices[v].pitch, masterTune, st.pitchBend, st.breath,
                        pced.parts[part].noteShift - 24, pced.parts[part].detune) +
      (vibratoOffset[part] + partPitchMod[part]) / 64.0;
  const KeyCode key = PitchToKeyCode(pitch);
  ChipOf(v).WriteKeyCode(ChannelOf(v), key.code);
  ChipOf(v).WriteKeyFraction(ChannelOf(v), key.fraction);
}

void PerformanceEngine::RelevelPart(int part) {
  const uint32_t mask = PartVoices(part);
  for (int v = 0; v < kMaxVoices; ++v) {
    if (((mask >> v) & 1u) != 0) UpdateVoiceLevel(part, v);
  }
}

void PerformanceEngine::RepitchPart(int part) {
  const uint32_t mask = PartVoices(part);
  for (int v = 0; v < kMaxVoices; ++v) {
    if (((mask >> v) & 1u) != 0 && voices[v].started != 0) UpdateVoicePitch(part, v);
  }
}

void PerformanceEngine::RepitchAll() {
  for (int p = 0; p < 8; ++p) RepitchPart(p);
}

void PerformanceEngine::UpdatePartLfoSensitivity(int part) {
  const int n = PartChipLfo(part);
  const VoiceParams& voice = parts[part].voice;
  const int value = ((voice[kPitchModSensitivity] << 4) & 0x70) | (voice[kAmpModSensitivity] & 3);
  const uint32_t mask = PartVoices(part);
  for (int v = 0; v < kMaxVoices; ++v) {
    if (((mask >> v) & 1u) == 0) continue;
    OpzChip& chip = ChipOf(v);
    const int reg = 0x38 + ChannelOf(v);
    // Both LFOs' sensitivities cleared first, then the followed LFO's set.
    chip.WriteRegister(reg, 0x00);
    chip.WriteRegister(reg, 0x84);
    if (n == 0) chip.WriteRegister(reg, value);
    if (n == 1) chip.WriteRegister(reg, value + 0x84);
  }
}

void PerformanceEngine::UpdateChipLfoDepth(int n) {
  const int owner = lfoOwnerPart[n];
  LfoDepthBytes depth;
  if (owner >= 0) {
    depth = LfoDepth(ControllersOf(parts[owner]), parts[owner].voice,
                     chipLfoDelay[n].depth_scale());
  }
  WriteLfoDepth(bank, n, depth);
}

void PerformanceEngine::UpdateChipLfoDepths() {
  UpdateChipLfoDepth(0);
  UpdateChipLfoDepth(1);
}

namespace {

struct OwnLfoOffsets {
  int pitch = 0;  // 1/64 semitone
  int level = 0;  // total level steps
};

// The pitch and level offsets that a part's own LFO asks for now.
OwnLfoOffsets OwnLfoNow(PerformanceEngine& e, int part) {
  const PartChannelState& st = e.parts[part];
  const int i = e.partLfo[part].applied_am();
  const int b = e.partLfo[part].applied_pm();
  int am = 0;
  int pm = 0;
  if (st.voice[kLfoWave] == SharedLfo::kNoiseWave) {
    am = i;
    pm = b < 128 ? -b : 255 - b;
  } else {
    const uint32_t w = static_cast<uint32_t>(st.voice[kLfoWave]) % 3;
    am = ymfm::opz_lfo_am(w, static_cast<uint32_t>(i));
    pm = ymfm::opz_lfo_pm(w, static_cast<uint32_t>(b));
  }
  const LfoDepthBytes& depth =
      e.partLfoDepth[part].Get(ControllersOf(st), st.voice, e.partLfoDelay[part].depth_scale());
  const int s = st.voice[kPitchModSensitivity] & 7;
  OwnLfoOffsets out;
  if (s != 0) {
    const int q = static_cast<int8_t>(depth.pmd * pm / 128);
    out.pitch = s <= 5 ? q / (1 << (6 - s)) : q * (1 << (s - 5));
  }
  const int a = st.voice[kAmpModSensitivity] & 3;
  out.level = a == 0 ? 0 : (depth.amd * am << (a - 1)) >> 10;
  return out;
}

}  // namespace

void PerformanceEngine::ApplyOwnLfo(int part, bool force) {
  if (!PartHasOwnLfo(part)) return;
  const OwnLfoOffsets now = OwnLfoNow(*this, part);
  const int h = now.pitch;
  const int m = now.level;
  if (!force && h == partPitchMod[part] && m == partAmpMod[part]) return;
  const bool pitchChanged = h != partPitchMod[part];
  const bool levelChanged = m != partAmpMod[part];
  partPitchMod[part] = h;
  partAmpMod[part] = m;
  if (force || pitchChanged) RepitchPart(part);
  if (force || levelChanged) RelevelPart(part);
}

MicroTuneTables PerformanceEngine::Tables() const {
  MicroTuneTables tables;
  std::copy(std::begin(octaveTable), std::end(octaveTable), tables.octave);
  std::copy(std::begin(fullTable), std::end(fullTable), tables.full);
  tables.octavePresent = octaveTablePresent;
  tables.fullPresent = fullTablePresent;
  return tables;
}

double PerformanceEngine::TunedPitch(int part, int note) const {
  if (static_cast<unsigned>(part) > 7u) return note;
  const PerformancePart& p = pced.parts[part];
  return TunedPartPitch(Tables(), pced.microTuneTable, pced.microTuneKey, p.microTune != 0,
                        parts[part].voice[kTranspose], p.noteShift, note);
}

void PerformanceEngine::ReTuneVoice(int part, int v) {
  VoiceSlot& s = voices[v];
  if (s.note == -1) return;
  const double tuned = TunedPitch(part, s.note);
  if (s.pitch == s.target) s.pitch = tuned;
  s.target = tuned;
  UpdateVoicePitch(part, v);
}

void PerformanceEngine::RecomputePartPitches() {
  for (int p = 0; p < 8; ++p) {
    if (parts[p].lastNote != -1) parts[p].lastPitch = TunedPitch(p, parts[p].lastNote);
    const uint32_t mask = PartVoices(p);
    for (int v = 0; v < kMaxVoices; ++v) {
      if (((mask >> v) & 1u) != 0 && voices[v].started != 0) ReTuneVoice(p, v);
    }
  }
}

// --- Controllers.

void PerformanceEngine::SetModWheel(int channel, int value) {
  if (static_cast<unsigned>(value) > 127u) return;
  for (int p = 0; p < 8; ++p) {
    if (TakesController(p, channel, controllerReceiveMode)) parts[p].modWheel = value / 127.0;
  }
  UpdateChipLfoDepths();
}

void PerformanceEngine::SetBreath(int channel, int value) {
  if (static_cast<unsigned>(value) > 127u) return;
  const double b = value / 127.0;
  for (int p = 0; p < 8; ++p) {
    if (!TakesController(p, channel, controllerReceiveMode) || parts[p].breath == b) continue;
    parts[p].breath = b;
    RelevelPart(p);
    RepitchPart(p);
  }
  UpdateChipLfoDepths();
}

bool PerformanceEngine::HandleMidi(uint8_t status, uint8_t data1, uint8_t data2) {
  if (status < 0x80 || status > 0xEF || data1 > 127 || data2 > 127) return false;
  const int c = status & 0x0F;
  switch (status & 0xF0) {
    case 0x80:
      NoteOff(c, data1);
      return true;
    case 0x90:
      NoteOn(c, data1, data2);
      return true;
    case 0xD0:
      SetBreath(c, data1);
      return true;
    case 0xE0: {
      const int value = data1 + (data2 << 7);
      // Only the top seven bits count, as on the unit.
      const double bend = ((value >> 7) - 64) / 64.0;
      for (int p = 0; p < 8; ++p) {
        if (!TakesController(p, c, pitchBendReceiveMode) || parts[p].pitchBend == bend) continue;
        parts[p].pitchBend = bend;
        RepitchPart(p);
      }
      return true;
    }
    case 0xB0:
      break;
    default:
      return false;
  }
  switch (data1) {
    case 1:
      SetModWheel(c, data2);
      return true;
    case 2:
      SetBreath(c, data2);
      return true;
    case 4: {
      const double f = data2 / 127.0;
      for (int p = 0; p < 8; ++p) {
        if (!TakesController(p, c, controllerReceiveMode) || parts[p].foot == f) continue;
        parts[p].foot = f;
        RelevelPart(p);
      }
      UpdateChipLfoDepths();
      return true;
    }
    case 7:
      SetVolume(c, data2);
      return true;
    case 10:
      SetOutputAssignCc(c, data2);
      return true;
    case 64:
      SetSustain(c, data2);
      return true;
    case 65: {
      const uint8_t on = data2 > 63 ? 1 : 0;
      for (int p = 0; p < 8; ++p) {
        if (!TakesController(p, c, controllerReceiveMode) || parts[p].portamentoOn == on) continue;
        parts[p].portamentoOn = on;
        const VoiceParams& voice = parts[p].voice;
        // Fingered portamento of a mono part glides whatever the switch says.
        if (on != 0 || (voice[kPolyMono] != 0 && voice[kPortamentoMode] == 1)) continue;
        const uint32_t mask = PartVoices(p);
        for (int v = 0; v < kMaxVoices; ++v) {
          VoiceSlot& s = voices[v];
          if (((mask >> v) & 1u) == 0 || s.started == 0 || s.pitch == s.target) continue;
          s.pitch = s.target;
          UpdateVoicePitch(p, v);
        }
      }
      return true;
    }
    case 123:
      AllNotesOff(c);
      return true;
    case 5:
    case 124:
    case 126:
    case 127:
      return true;
    default:
      return false;
  }
}

// --- Render.

void PerformanceEngine::RefreshDelayOffsets() {
  const int t = effectData.bytes[kDelayTime];
  for (int k = 0; k < kDelayedNotes; ++k) {
    delayOffsets[static_cast<size_t>(k)] = std::llrint(((t + 1.0) * k + t) * delayUnit);
  }
  delayOffsetsTime = t;
  delayOffsetsUnit = delayUnit;
}

namespace {

// Whether a point first + k x period (k >= 0) lies strictly between a and b.
bool PeriodicWithin(int first, int period, int a, int b) {
  if (first <= a) first += ((a - first) / period + 1) * period;
  return first < b;
}

// Where the run ends that an LFO's steps or pre-applies make (at their
// samples or by cutting) fall: the first of each from now, and the period.
// A pre-apply already made, or due now, comes again a step later.
struct LfoCuts {
  bool used = false;
  int period = 1;
  int to_step = 0;
  int pre = 0;

  void Take(const SharedLfo& lfo) {
    used = true;
    period = 1 << lfo.RateShift();
    to_step = lfo.SamplesToStep();
    const bool made = lfo.pre_applied() || to_step <= SharedLfo::kPreApplySamples;
    pre = to_step - SharedLfo::kPreApplySamples + (made ? period : 0);
  }
  // Whether one lies strictly between a and b samples from now.
  bool Within(int a, int b) const {
    return used && (PeriodicWithin(to_step, period, a, b) || PeriodicWithin(pre, period, a, b));
  }
};

// Both chip LFOs' cuts (entries 0 and 1) and those of the parts' own LFOs
// (entry 1 + part), taken once where several parts ask.
struct AllLfoCuts {
  std::array<LfoCuts, 9> lfos{};

  explicit AllLfoCuts(const PerformanceEngine& e) {
    for (int n = 0; n < 2; ++n) lfos[static_cast<size_t>(n)].Take(e.chipLfo[static_cast<size_t>(n)]);
    for (int p = 1; p < 8; ++p) {
      if (e.PartHasOwnLfo(p)) lfos[static_cast<size_t>(1 + p)].Take(e.partLfo[static_cast<size_t>(p)]);
    }
  }
  // Whether a run end of the chip LFOs or of the own LFOs of the parts other
  // than `part` lies strictly between a and b.
  bool OtherWithin(int part, int a, int b) const {
    for (size_t i = 0; i < lfos.size(); ++i) {
      if (i != static_cast<size_t>(1 + part) && lfos[i].Within(a, b)) return true;
    }
    return false;
  }
};

// A part's own LFO takes its pre-applied AM position into its levels at the
// first run end after it: while one is pre-applied, every chip LFO step
// must still end a run, where the old run ends would have fallen.
bool AnyPartLfoPreApplied(const PerformanceEngine& e) {
  for (int p = 1; p < 8; ++p) {
    if (e.partLfo[p].pre_applied() && e.PartHasOwnLfo(p)) return true;
  }
  return false;
}

// A controller or an edit since the last run end that moves what a part's
// own LFO asks for: the move happens at the first run end, which the chip
// LFOs' steps and the parts' pre-applies must then still make.
bool AnyOwnLfoPending(PerformanceEngine& e) {
  for (int p = 1; p < 8; ++p) {
    if (!e.PartHasOwnLfo(p)) continue;
    const OwnLfoOffsets now = OwnLfoNow(e, p);
    if (now.pitch != e.partPitchMod[p] || now.level != e.partAmpMod[p]) return true;
  }
  return false;
}

constexpr int kLfoSchedule = static_cast<int>(ymfm::fm_engine_base<ymfm::opz_registers>::LFO_SCHEDULE);

// A bound on the positions that the chip LFOs write into each chip from the
// start of a run of `run` samples to the step after it: a pre-apply and a
// step each per step period, one more of each at either end.
int LfoPositionsWithin(const PerformanceEngine& e, int run) {
  int n = 0;
  for (const SharedLfo& lfo : e.chipLfo) n += 2 * ((run >> lfo.RateShift()) + 2);
  return n;
}

// The chip LFOs' steps and pre-applies within a run of up to `run` samples
// go into the chips at their samples, in time order over both LFOs, unless
// a part's own LFO needs the run ends that they would make (see above, and
// `settle`); returns the run's length. The last stretch (`last` samples) is left to advance
// after the run's delayed and chord notes, whose key sync restarts an LFO
// before the step at the run's end, as between runs that the steps cut.
int ScheduleChipLfos(PerformanceEngine& e, int run, bool settle, int& last) {
  const bool cut = settle || AnyPartLfoPreApplied(e);
  int c = 0;
  int start_room = 0;
  for (;;) {
    for (SharedLfo& lfo : e.chipLfo) lfo.PreApplyIfDue();
    // What the run's start takes lands at once when nothing is owed, and
    // the room counts from there: a run ends where it did when each run was
    // rendered before the next, whatever the chips still owe.
    if (c == 0) start_room = LfoScheduleRoom(e.bank);
    const int r = std::min({run - c, e.chipLfo[0].RunLimit(), e.chipLfo[1].RunLimit()});
    // Each stretch schedules at most two positions per LFO and chip.
    if (cut || c + r >= run || LfoScheduleRoom(e.bank) + (kLfoSchedule - start_room) < 4) {
      last = r;
      return c + r;
    }
    c += r;
    ScheduleLfoAt(e.bank, c);
    for (SharedLfo& lfo : e.chipLfo) lfo.Advance(r);
  }
}

}  // namespace

void PerformanceEngine::FindDelayedDue() {
  int64_t due = kNoDelayedDue;
  bool free = false;
  for (const DelayedNote& d : delayedNotes) {
    if (d.active == 0) continue;
    if (d.finished == 0 && d.repeatsStarted < kDelayedNotes) {
      due = std::min(due, static_cast<int64_t>(d.startClock) + DelayOffset(d.repeatsStarted));
    }
    if (d.releaseClock >= 0 && d.repeatsReleased < d.repeatsStarted) {
      due = std::min(due, d.releaseClock + DelayOffset(d.repeatsReleased));
    }
    if ((d.finished == 0 && d.repeatsStarted >= kDelayedNotes) || DelayedNoteDone(d)) {
      free = true;
    }
  }
  delayedDue = due;
  delayedPassDue = free ? 0 : due;
  delayedDueTime = effectData.bytes[kDelayTime];
  delayedDueUnit = delayUnit;
  delayedDueKnown = 1;
}

int PerformanceEngine::RunLength(int remaining, bool settle) {
  // The chip LFOs' steps do not end a run: Render schedules them into the
  // chips at their samples.
  int run = std::min(remaining, kControlTickSamples - tickCounter);
  for (int n = 0; n < 2; ++n) run = std::min(run, chipLfoDelay[n].SamplesToTick());
  const auto until = [&](int64_t at) {
    const int64_t d = at - static_cast<int64_t>(sampleClock);
    run = static_cast<int>(std::min<int64_t>(run, std::max<int64_t>(d, 1)));
  };
  if (!DelayedDueHolds()) FindDelayedDue();
  if (delayedDue != kNoDelayedDue) until(delayedDue);
  for (const PendingChordNote& c : pendingChordNotes) {
    if (c.active != 0) until(static_cast<int64_t>(c.dueClock));
  }
  for (int p = 1; p < 8; ++p) {
    if (!PartHasOwnLfo(p)) continue;
    partLfo[p].PreApplyIfDue();
    const int limit = settle ? partLfo[p].RunLimit() : partLfo[p].SamplesToStep();
    run = std::min({run, limit, partLfoDelay[p].SamplesToTick()});
  }
  if (settle) return std::max(run, 1);
  // A part's pre-apply is seen only at a run end between it and its step,
  // where the part's levels take the pre-applied AM position: the run ends
  // there only if another run end falls in between, one that stays (the run
  // would end inside) or one that is scheduled or skipped now.
  const int reach = run;
  std::optional<AllLfoCuts> cuts;
  for (int p = 1; p < 8; ++p) {
    if (!PartHasOwnLfo(p) || partLfo[p].pre_applied()) continue;
    const int to_step = partLfo[p].SamplesToStep();
    const int pre = to_step - SharedLfo::kPreApplySamples;
    if (reach <= pre) continue;
    if (reach >= to_step && !cuts) cuts.emplace(*this);
    if (reach < to_step || cuts->OtherWithin(p, pre, to_step)) run = std::min(run, pre);
  }
  return std::max(run, 1);
}

void PerformanceEngine::RunPartLfos(int samples) {
  for (int p = 1; p < 8; ++p) {
    if (!PartHasOwnLfo(p)) continue;
    partLfo[p].Advance(samples);
    const bool changed = partLfoDelay[p].Advance(samples);
    ApplyOwnLfo(p, changed);
  }
}

void PerformanceEngine::KeepLfoScheduleRoom() {
  // A restart or a reapply writes one position, a run's last step one per
  // LFO.
  if (LfoScheduleRoom(bank) < 8) RenderDeferred(bank);
}

void PerformanceEngine::Render(float* left, float* right, int n) {
  DeferRender(left, right, n);
  FinishRender();
}

void PerformanceEngine::FinishRender() { RenderDeferred(bank); }

void PerformanceEngine::DeferRender(float* left, float* right, int n) {
  if (n <= 0) return;
  DeferFrom(bank, left, right);
  int done = 0;
  bool settle = lfoStepsScheduled == 0 || AnyOwnLfoPending(*this);
  while (done < n) {
    int last = 0;
    const int wanted = RunLength(n - done, settle);
    // The chips render what they owe first when the run's positions might
    // not fit beside it; a full schedule would take a position at once.
    if (LfoScheduleRoom(bank) < LfoPositionsWithin(*this, wanted)) RenderDeferred(bank);
    const int run = ScheduleChipLfos(*this, wanted, settle, last);
    settle = lfoStepsScheduled == 0;
    // The writes and positions that follow land at the run's end, inside
    // the chips' one render.
    DeferSamples(bank, left + done, right + done, run);
    if (lfoStepsScheduled == 0) {
      RenderDeferred(bank);
    } else {
      KeepLfoScheduleRoom();
    }
    sampleClock += static_cast<uint64_t>(run);
    RunPartLfos(run);
    ProcessDelayedNotes();
    StartDueChordNotes();
    for (int l = 0; l < 2; ++l) chipLfo[l].Advance(last);
    for (int l = 0; l < 2; ++l) {
      if (chipLfoDelay[l].Advance(run)) UpdateChipLfoDepth(l);
    }
    for (int p = 0; p < 8; ++p) {
      if (PartUsesVibrato(p)) vibratoDelay[p].Advance(run);
    }
    tickCounter += run;
    if (tickCounter >= kControlTickSamples) {
      tickCounter = 0;
      TickVibratos();
      PortamentoTick();
    }
    done += run;
  }
}

void PerformanceEngine::PortamentoTick() {
  for (int p = 0; p < 8; ++p) {
    const uint32_t mask = PartVoices(p);
    const int time = parts[p].voice[kPortamentoTime];
    for (int v = 0; v < kMaxVoices; ++v) {
      VoiceSlot& s = voices[v];
      // A released voice glides on through its release tail, as in the
      // single-voice engine: what has started sounds until it is taken again.
      if (((mask >> v) & 1u) == 0 || s.started == 0 || s.pitch == s.target) continue;
      // Nearest 1/256 semitone, ties to even.
      const int64_t t = std::llrint(s.target * 256.0);
      const int64_t c = std::llrint(s.pitch * 256.0);
      s.pitch = static_cast<double>(PortamentoStep(c, t, time)) / 256.0;
      UpdateVoicePitch(p, v);
    }
  }
}

}  // namespace vzor
