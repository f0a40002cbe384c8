// Edit commands applied to the running Performance engine, and the
// part-level setters they use: each kind rewrites exactly the registers,
// levels and pitches that its value reaches.
#include <algorithm>

#include "engine/register_bytes.h"
#include "engine/voice_formulas.h"
#include "performance/part_voice.h"
#include "performance/performance_engine.h"

namespace vzor {

namespace {

}  // namespace

// The engine acts first and the copy follows, so a refused command leaves the copy as it was. With
// a copy of generation 5, a command of generation 4 returns 1, one of 6 returns 2, and one of 5
// goes on to the checks below.
int PerformanceEngine::ApplyCommand(const PerformanceCommand& command, PublishedPerformance& copy) {
  // Generation 0 is refused before the comparisons, which would otherwise report it as older than
  // the copy, or let it match a copy still at 0.
  if (command.generation == 0) return 3;
  if (command.generation < copy.generation) return 1;
  if (command.generation > copy.generation) return 2;
  if (!copy.enabled || !PerformanceCommand::IsValid(command) ||
      static_cast<unsigned>(command.kind) >= static_cast<unsigned>(kPerformanceCommandKinds)) {
    return 3;
  }
  // This must come before ApplyTo: kCmdPartVoice reads the voice number from the copy as it stood
  // before the command.
  if (!CarryOut(command, copy)) return 3;
  PerformanceCommand::ApplyTo(command, copy.state);
  return 0;
}

void PerformanceEngine::SetOutputClass(int part, int output) {
  outputAssign[part] = static_cast<uint8_t>(output);
  UpdatePartOutput(part);
  if (pced.effectSelect == 2) RefreshPanLevels();
}

// Works out the offset for the vibrato's present phase without advancing it. The zero written
// first is what remains for a part that does not use the vibrato. Just the stored offset changes
// here; no pitch is written.
void PerformanceEngine::RecomputeVibratoOffset(int part) {
  vibratoOffset[part] = 0;
  if (!PartUsesVibrato(part)) return;
  const PartChannelState& s = parts[part];
  const int depth =
      LfoDepth({s.modWheel, s.foot, s.breath}, s.voice, vibratoDelay[part].depth_scale()).pitchDepth;
  vibratoOffset[part] = VibratoValue(vibrato[part].phase, depth);
}

void PerformanceEngine::ReTunePart(int part) {
  PartChannelState& s = parts[part];
  // The next glide starts from lastPitch, so it has to move to the new tuning as well; -1 means
  // there is no last note to take it from.
  if (s.lastNote != -1) s.lastPitch = TunedPitch(part, s.lastNote);
  const uint32_t mask = PartVoices(part);
  for (int v = 0; v < kMaxVoices; ++v) {
    if (((mask >> v) & 1u) != 0 && voices[v].started != 0) ReTuneVoice(part, v);
  }
}

// Kinds up to kCmdLfoOwn address a part, so the order of the enumeration matters here. The other
// kinds get part 0 merely to keep the entry reference valid. Kinds that can be refused test their
// value on a copy or in a setter before they change anything.
bool PerformanceEngine::CarryOut(const PerformanceCommand& c, const PublishedPerformance& copy) {
  const int part = c.kind <= kCmdLfoOwn ? c.part : 0;
  if (static_cast<unsigned>(part) > 7u) return false;
  PerformancePart& entry = pced.parts[part];
  const int v = c.value;
  switch (c.kind) {
    case kCmdVoiceParam:
      return SetPartVoiceParam(part, c.param, v);
    case kCmdOutput:
      entry.output = static_cast<uint8_t>(v);
      // The pan follows an output assign that contradicts it.
      if (v != 0 && v != PanToOutput(pan[part])) pan[part] = static_cast<int8_t>(OutputToPan(v));
      SetOutputClass(part, v);
      return true;
    case kCmdVolume:
      entry.volume = static_cast<uint8_t>(v);
      // A value of 0 or more puts the PCED volume back in force, even where CC 7 had set this to
      // -1.
      parts[part].partVolume = v;
      if (pced.effectSelect == 2) {
        RefreshPanLevels();
      } else {
        RelevelPart(part);
      }
      return true;
    case kCmdNoteShift:
      entry.noteShift = static_cast<uint8_t>(v);
      ReTunePart(part);
      RelevelPart(part);
      return true;
    case kCmdDetune:
      entry.detune = static_cast<uint8_t>(v);
      RepitchPart(part);
      return true;
    case kCmdMicroTune: {
      // The new table number is tried on a copy of the record, so a refusal leaves pced untouched.
      // Value 0 skips the test.
      PcedRecord check = pced;
      check.parts[part].microTune = static_cast<uint8_t>(v);
      if (v != 0 && !MicroTuneTablesFit(check, octaveTablePresent != 0, fullTablePresent != 0)) return false;
      entry.microTune = static_cast<uint8_t>(v);
      ReTunePart(part);
      return true;
    }
    case kCmdLfoSelect:
      entry.lfoSelect = static_cast<uint8_t>(v);
      UpdatePartLfoSensitivity(part);
      RecomputeVibratoOffset(part);
      RepitchPart(part);
      return true;
    case kCmdReceiveChannel:
      entry.receiveChannel = static_cast<uint8_t>(v);
      // Volume returns to the stored one, which drops a CC 7 value received on the former channel.
      parts[part].partVolume = entry.volume;
      ResetPartNotes(part);
      return true;
    case kCmdLowNote:
    case kCmdHighNote:
      // The engine routes by its own copy of the range.
      (c.kind == kCmdLowNote ? entry.lowNote : entry.highNote) = static_cast<uint8_t>(v);
      ResetPartNotes(part);
      return true;
    case kCmdMaxNotes: {
      // Both checks run on a copy before Reset, because Reset silences everything and a refused
      // command must change nothing.
      PcedRecord next = pced;
      next.parts[part].maxNotes = static_cast<uint8_t>(v);
      if (!ArePerformancePartsValid(next, kMaxPerformanceNotes) ||
          !MicroTuneTablesFit(next, octaveTablePresent != 0, fullTablePresent != 0)) {
        return false;
      }
      // entry refers into pced, so the old count is read before the new division is made.
      const bool wasOff = entry.maxNotes == 0;
      Reset();
      AssignChips(next, false);
      if (wasOff && HasVoices(part)) {
        const VoiceParams& voice = parts[part].voice;
        vibratoOffset[part] = 0;
        vibrato[part].step = VibratoStepTable[std::clamp(voice[kLfoSpeed], 0, 99)];
        // The phase starts one step short of 16383, the value a fresh PartVibrato holds: with a
        // step of 100 it is 16283, and one step brings it to 16383.
        vibrato[part].phase = static_cast<uint16_t>(16383 - vibrato[part].step);
        vibratoDelay[part].Reset();
        vibratoDelay[part].SetDelay(voice[kLfoDelay]);
      }
      return true;
    }
    case kCmdVoiceNumber:
      return SetPartVoice(part, v, c.voice);
    case kCmdPan: {
      // The command carries the pan offset by 100: 40 gives -60 and 100 gives 0.
      pan[part] = static_cast<int8_t>(v - 100);
      const int output = PanToOutput(v - 100);
      // A muted part (output 0) stays muted while its pan moves. The record and the live output
      // assign are tested separately, since one may be 0 while the other is not.
      if (entry.output != 0) entry.output = static_cast<uint8_t>(output);
      SetOutputClass(part, outputAssign[part] != 0 ? output : 0);
      return true;
    }
    case kCmdMute: {
      // Muting overwrites the output, so unmuting derives it from the pan, which muting leaves
      // alone. Pans below -100 count as -100.
      const int output = v != 0 ? 0 : PanToOutput(std::max<int>(pan[part], -100));
      entry.output = static_cast<uint8_t>(output);
      SetOutputClass(part, output);
      return true;
    }
    case kCmdPartVoice:
      return SetPartVoice(part, copy.state.pced.parts[part].voiceNumber, c.voice);
    case kCmdLfoOwn: {
      const uint8_t own = v != 0 ? 1 : 0;
      // An unchanged switch returns early, so the LFO is not set up again in the middle of a note.
      if (lfoOwn[part] == own) return true;
      lfoOwn[part] = own;
      // PartHasOwnLfo reads the bit mask, not lfoOwn, so the mask has to be renewed before the
      // calls that follow.
      UpdateOwnLfoParts();
      UpdatePartLfoSensitivity(part);
      RecomputeVibratoOffset(part);
      SetUpOwnLfo(part);
      return true;
    }
    case kCmdMicroTuneTable: {
      PcedRecord check = pced;
      check.microTuneTable = static_cast<uint8_t>(v);
      if (!MicroTuneTablesFit(check, octaveTablePresent != 0, fullTablePresent != 0)) return false;
      pced.microTuneTable = static_cast<uint8_t>(v);
      RecomputePartPitches();
      return true;
    }
    case kCmdAssignMode:
      // The notes end while the old assign mode is still in force, and the alternation starts over
      // from 0.
      ResetAllPartNotes();
      alternateNext = 0;
      pced.assignMode = v != 0 ? 1 : 0;
      RefreshPanLevels();
      return true;
    case kCmdEffectSelect:
      ResetAllPartNotes();
      pced.effectSelect = static_cast<uint8_t>(v);
      RefreshPanLevels();
      return true;
    case kCmdMicroTuneKey:
      pced.microTuneKey = static_cast<uint8_t>(v);
      RecomputePartPitches();
      return true;
    case kCmdEffectData:
      return SetEffectDataByte(c.param, v);
    case kCmdMultiTimbral:
      SetMultiTimbral(v != 0);
      return true;
    case kCmdMicroTuneOctave:
    case kCmdMicroTuneFull: {
      // The entry is changed in a copy of the tables; SetTuningTables then checks and stores it
      // whole, so a refusal leaves the engine's tables as they were.
      MicroTuneTables tables = Tables();
      if (!tables.SetEntry(MicroTuneKindOfCommand(c.kind), c.param, v)) return false;
      return SetTuningTables(tables);
    }
    default:
      return true;  // the source, the name and the program table do not reach the sound
  }
}

// Loads a voice in two passes. The first sends the editable parameters through the edit path, so
// that the LFOs and vibrato follow them; the second stores all parameters, including those an edit
// may not touch, before the registers are written in full.
bool PerformanceEngine::SetPartVoice(int part, int number, const VoiceParams& values) {
  if (static_cast<unsigned>(part) > 7u || static_cast<unsigned>(number) > 159u) return false;
  ResetPartNotes(part);
  for (int i = 0; i < kVoiceParamCount; ++i) {
    if (IsPartVoiceParamEditable(i)) SetPartVoiceParam(part, i, values[i]);
  }
  // The whole voice, each value held to its range: a voice from outside
  // never indexes a table out of bounds.
  VoiceParams& voice = parts[part].voice;
  for (int i = 0; i < kVoiceParamCount; ++i) SetVoiceParam(voice, i, values[i]);
  // With no last note, a later ReTunePart leaves lastPitch alone.
  parts[part].lastNote = -1;
  pced.parts[part].voiceNumber = static_cast<uint8_t>(number);
  const uint32_t mask = PartVoices(part);
  WriteVoiceRegisters(voice, bank, mask);
  UpdatePartOutput(part);
  UpdatePartLfoSensitivity(part);
  SetUpOwnLfo(part);
  vibratoOffset[part] = 0;
  // Register 0x60 holds the operator levels and 127 is the greatest attenuation. This comes last
  // because the steps above may have written levels of their own.
  for (int op = 1; op <= kOperatorCount; ++op) WriteOperatorRegisterMasked(bank, mask, op, 0x60, 127);
  return true;
}

bool PerformanceEngine::SetPartVoiceParam(int part, int index, int value) {
  if (static_cast<unsigned>(part) > 7u || !IsPartVoiceParamEditable(index)) return false;
  // Storing the value comes first, since the update functions below read it from the part's voice.
  // An unchanged value counts as success and writes no registers.
  if (!SetVoiceParam(parts[part].voice, index, value)) return true;  // unchanged
  if (index < kCommonParamBase) {
    SetPartOperatorParam(part, index);
    return true;
  }
  switch (index) {
    case kAlgorithm:
    case kFeedback:
      SetAlgorithmFeedback(part, index == kAlgorithm);
      break;
    case kLfoWave:
    case kLfoSync:
    case kLfoSpeed:
    case kLfoDelay:
    case kLfoPitchModDepth:
    case kLfoAmpModDepth:
      SetPartLfoParam(part, index);
      break;
    case kPitchModSensitivity:
    case kAmpModSensitivity:
      UpdatePartLfoSensitivity(part);
      ApplyOwnLfo(part, true);
      break;
    case kModWheelPitch:
    case kModWheelAmplitude:
    case kFootPitch:
    case kFootAmplitude:
    case kBreathPitch:
    case kBreathAmplitude:
      for (int n = 0; n < 2; ++n) {
        // A chip LFO takes its depth from the part that owns it, so other parts' edits must not
        // disturb it.
        if (lfoOwnerPart[n] == part) UpdateChipLfoDepth(n);
      }
      break;
    case kBreathPitchBias:
    case kPitchBendRange:
      RepitchPart(part);
      break;
    case kBreathEgBias:
    case kFootVolume:
      RelevelPart(part);
      break;
    case kTranspose:
      ReTunePart(part);
      break;
    case kReverbRate:
      WriteReverbRate(parts[part].voice, bank, PartVoices(part));
      break;
    default:
      break;  // portamento mode and time are read where they act
  }
  return true;
}

// Splits the index into a 1-based operator and a row: index kOperatorParamCount + 2 is row 2 of
// operator 2. The register writer reports what else has to follow the change.
void PerformanceEngine::SetPartOperatorParam(int part, int index) {
  const int op = index / kOperatorParamCount + 1;
  const int row = index % kOperatorParamCount;
  const VoiceParams& voice = parts[part].voice;
  const uint32_t mask = PartVoices(part);
  switch (WriteOperatorRowRegisters(voice, bank, mask, op, row)) {
    case OperatorChange::kKeyOn: {
      const auto on = [&](int o) { return voice[OperatorParamIndex(o, kOpEnable)] != 0; };
      for (int v = 0; v < kMaxVoices; ++v) {
        // Just the busy voices get the new operator switches; a key-on sent to an idle voice would
        // make it sound.
        if (((mask >> v) & 1u) != 0 && voices[v].Busy()) {
          ChipOf(v).KeyOnOff(ChannelOf(v), on(1), on(2), on(3), on(4));
        }
      }
      break;
    }
    case OperatorChange::kLevels:
      RelevelPart(part);
      break;
    case OperatorChange::kRegistersOnly:
      break;
  }
}

void PerformanceEngine::SetAlgorithmFeedback(int part, bool algorithmChanged) {
  const VoiceParams& voice = parts[part].voice;
  // Feedback 5 with algorithm 3 gives 0x80 + 0x28 + 3 = 0xAB. The top bit is fixed here whatever
  // the part's output assign, so UpdatePartOutput has to come after this write, not before it.
  const int value = 0x80 + ((voice[kFeedback] & 7) << 3) + (voice[kAlgorithm] & 7);
  WriteChannelRegisterMasked(bank, PartVoices(part), 0x20, value);
  UpdatePartOutput(part);
  if (algorithmChanged) RelevelPart(part);
}

// One edit can reach three generators: the part's vibrato, either chip LFO that the part owns, and
// the part's own LFO. Each keeps its own speed or delay state and has to be told separately.
void PerformanceEngine::SetPartLfoParam(int part, int index) {
  const VoiceParams& voice = parts[part].voice;
  const int value = voice[index];
  if (index == kLfoSpeed) vibrato[part].step = VibratoStepTable[std::clamp(value, 0, 99)];
  if (index == kLfoDelay) vibratoDelay[part].SetDelay(value);
  // With the noise wave, a change of depth also needs a Retune; with other waves Reapply is
  // enough.
  const bool noiseDepth =
      (index == kLfoPitchModDepth || index == kLfoAmpModDepth) && voice[kLfoWave] == SharedLfo::kNoiseWave;
  for (int n = 0; n < 2; ++n) {
    if (lfoOwnerPart[n] != part) continue;
    // Room is made before the first register write, so that the positions written by the steps
    // below still fit the schedule.
    KeepLfoScheduleRoom();
    lfoVoice[n][index] = value;
    switch (index) {
      case kLfoSpeed:
        WriteRegisterAllChips(bank, n == 0 ? 0x18 : 0x16, LfoRateByte(value));
        chipLfo[n].Retune();
        break;
      case kLfoWave:
      case kLfoSync: {
        // Only this LFO's wave and sync bits change.
        const int waveBits = n == 0 ? 0x03 : 0x0C;
        const int syncBit = n == 0 ? 0x10 : 0x20;
        // Both LFOs share register 0x1B, so the other one's bits are kept from the shadow; chip 0
        // can stand for all chips because the register is written to all alike. For n = 1, wave 2
        // and sync 1, the mask clears 0x2C and 0x08 | 0x20 = 0x28 is set.
        int reg = bank.chips[0].shadow(0x1B) & ~(waveBits | syncBit);
        reg |= (lfoVoice[n][kLfoWave] & 3) << (n == 0 ? 0 : 2);
        reg |= (lfoVoice[n][kLfoSync] & 1) != 0 ? syncBit : 0;
        WriteRegisterAllChips(bank, 0x1B, reg);
        if (index == kLfoWave) chipLfo[n].Retune();
        break;
      }
      case kLfoDelay:
        chipLfoDelay[n].SetDelay(value);
        break;
      default:
        if (noiseDepth) chipLfo[n].Retune();
        break;
    }
    chipLfo[n].Reapply();
    UpdateChipLfoDepth(n);
  }
  if (PartHasOwnLfo(part)) {
    if (index == kLfoDelay) partLfoDelay[part].SetDelay(value);
    if (index == kLfoSpeed || index == kLfoWave || noiseDepth) partLfo[part].Retune();
    partLfo[part].Reapply();
    ApplyOwnLfo(part, true);
  }
}

bool PerformanceEngine::SetTuningTables(const MicroTuneTables& tables) {
  // Checked before the first copy: tables that lack one the loaded record needs are refused with
  // nothing changed.
  if (!MicroTuneTablesFit(pced, tables.octavePresent != 0, tables.fullPresent != 0)) return false;
  std::copy(std::begin(tables.octave), std::end(tables.octave), octaveTable);
  std::copy(std::begin(tables.full), std::end(tables.full), fullTable);
  octaveTablePresent = tables.octavePresent != 0 ? 1 : 0;
  fullTablePresent = tables.fullPresent != 0 ? 1 : 0;
  RecomputePartPitches();
  return true;
}

bool PerformanceEngine::SetEffectDataByte(int index, int value) {
  // The unsigned casts turn negative numbers into huge ones, so one comparison covers both ends of
  // the range.
  if (static_cast<unsigned>(index) >= static_cast<unsigned>(kEffectDataSize) ||
      static_cast<unsigned>(value) > 127u) {
    return false;
  }
  uint8_t sysex[kEffectDataSize];
  // The index counts in SysEx order, so the block is encoded, changed and decoded again.
  // effectData is replaced only when the whole block decodes. Delay offsets need no notice here,
  // as DelayOffset compares the delay time itself.
  EffectDataToSysEx(effectData, sysex);
  sysex[index] = static_cast<uint8_t>(value);
  EffectData decoded;
  if (!DecodeEffectData(sysex, sizeof sysex, decoded)) return false;
  effectData = decoded;
  RefreshPanLevels();
  return true;
}

void PerformanceEngine::SetMultiTimbral(bool on) {
  const uint8_t flag = on ? 1 : 0;
  if (flag == multiTimbral) return;
  // The notes are reset under the old flag, before the switch. Setting the same value again
  // returned above, so it does not cut them off.
  for (int p = 0; p < 8; ++p) ResetPartNotes(p);
  multiTimbral = flag;
}

}  // namespace vzor
