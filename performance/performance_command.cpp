/*
 * Checks an edit, applies it to a Performance state, and translates the unit's PCED parameter
 * numbers into such edits. Applying runs the check first, so its switch can index parts, name
 * characters and tables without range tests of its own. The translation tests only the raw number
 * and value, so its result must still pass the check. Output, pan and mute are tied together:
 * output 0 is the mute, and the kept pan is what an unmute derives the output from.
 */
#include "performance/performance_command.h"

#include <cstring>

#include "performance/part_voice.h"

namespace vzor {
namespace {

// Limits of the effect block in the SysEx order the edits use (byte 4 the
// pan select, 5 the pan direction).
constexpr int kSysExEffectMax[kChordBytesOffset] = {127, 48, 7, 99, 3, 1, 99};

bool Within(int value, int lo, int hi) { return value >= lo && value <= hi; }

bool Terminated(const char* text, size_t size) { return std::memchr(text, 0, size) != nullptr; }

// Value limits of the kinds whose value is a plain field.
struct KindLimits {
  int lo, hi;
};
// Indexed by kind, so the rows must stay in the enum's order; both ends are inclusive. The
// voiceParam and effectData rows only hold the place, as IsValid takes those limits from
// elsewhere.
constexpr KindLimits kValueLimits[kPerformanceCommandKinds] = {
    {0, 0},     // voiceParam: by the parameter
    {0, 3},     // output
    {0, 99},    // volume
    {0, 48},    // noteShift
    {0, 14},    // detune
    {0, 1},     // microTune
    {0, 3},     // lfoSelect
    {0, 16},    // receiveChannel
    {0, 127},   // lowNote
    {0, 127},   // highNote
    {0, 32},    // maxNotes
    {0, 159},   // voiceNumber
    {0, 200},   // pan
    {0, 1},     // mute
    {INT32_MIN, INT32_MAX},  // partVoice: any value
    {0, 1},     // partSource
    {0, 1},     // lfoOwn
    {0, 12},    // microTuneTable
    {0, 1},     // assignMode
    {0, 3},     // effectSelect
    {0, 11},    // microTuneKey
    {0, 0},     // effectData: by the byte
    {32, 126},  // name
    {0, 1},     // multiTimbral
    {kMinKeyCode, kMaxKeyCode},  // microTuneOctave
    {kMinKeyCode, kMaxKeyCode},  // microTuneFull
    {0, kMaxProgramTarget},      // programTable
};

}  // namespace

bool PerformanceCommand::IsValid(const PerformanceCommand& c) {
  // Must come first, because the kind indexes kValueLimits below.
  if (!Within(c.kind, 0, kPerformanceCommandKinds - 1)) return false;
  // Relies on the enum order: kinds after kCmdLfoOwn may keep the default part of -1.
  if (c.kind <= kCmdLfoOwn && !Within(c.part, 0, kPartCount - 1)) return false;
  const KindLimits limits = kValueLimits[c.kind];
  switch (c.kind) {
    case kCmdVoiceParam:
      // The editable test also bounds the index, so it has to precede the limit lookups.
      return IsPartVoiceParamEditable(c.param) && Within(c.value, VoiceParamMin(c.param), VoiceParamMax(c.param));
    case kCmdVoiceNumber:
      // ApplyTo copies the carried voice, so a voice number without one is refused.
      return c.hasVoice && Within(c.value, limits.lo, limits.hi);
    case kCmdPartVoice:
    case kCmdPartSource:
      // The source's texts are read as C strings later.
      if (!Terminated(c.source.path, sizeof c.source.path) ||
          !Terminated(c.source.hardwareName, sizeof c.source.hardwareName)) {
        return false;
      }
      return c.kind == kCmdPartVoice ? c.hasVoice : Within(c.value, limits.lo, limits.hi);
    case kCmdEffectData:
      // The param test guards the table index in the second half.
      return Within(c.param, 0, kEffectDataSize - 1) &&
             Within(c.value, 0, c.param < kChordBytesOffset ? kSysExEffectMax[c.param] : kNoChordNote);
    case kCmdName:
      return Within(c.param, 0, kPerformanceNameLength - 1) && Within(c.value, limits.lo, limits.hi);
    case kCmdMicroTuneOctave:
      return Within(c.param, 0, kOctaveTableSize - 1) && Within(c.value, limits.lo, limits.hi);
    case kCmdMicroTuneFull:
    case kCmdProgramTable:
      return Within(c.param, 0, 127) && Within(c.value, limits.lo, limits.hi);
    default:
      return Within(c.value, limits.lo, limits.hi);
  }
}

void PerformanceCommand::ApplyTo(const PerformanceCommand& c, PerformanceState& state) {
  if (!IsValid(c)) return;
  // For the byte-sized fields; voice parameters, pan and tuning entries take c.value at full
  // width.
  const auto v = static_cast<uint8_t>(c.value);
  // Kinds for the whole Performance may carry part -1; index 0 merely keeps the two references
  // below valid, and those kinds do not use them.
  const size_t partIndex = c.kind <= kCmdLfoOwn ? static_cast<size_t>(c.part) : 0;
  PerformancePart& part = state.pced.parts[partIndex];
  PartSource& source = state.sources[partIndex];
  switch (c.kind) {
    case kCmdVoiceParam:
      SetVoiceParam(state.partVoices[partIndex], c.param, c.value);
      source.edited = true;
      break;
    case kCmdOutput:
      // Output 0 leaves the pan alone, so a later unmute can still derive the output from it.
      part.output = v;
      // The pan follows an output assign that contradicts it.
      if (v != 0 && v != PanToOutput(state.pan[partIndex])) state.pan[partIndex] = static_cast<int8_t>(OutputToPan(v));
      break;
    case kCmdVolume: part.volume = v; break;
    case kCmdNoteShift: part.noteShift = v; break;
    case kCmdDetune: part.detune = v; break;
    case kCmdMicroTune: part.microTune = v != 0; break;
    case kCmdLfoSelect: part.lfoSelect = v; break;
    case kCmdReceiveChannel: part.receiveChannel = v; break;
    case kCmdLowNote: part.lowNote = v; break;
    case kCmdHighNote: part.highNote = v; break;
    case kCmdMaxNotes: part.maxNotes = v; break;
    case kCmdVoiceNumber:
      state.partVoices[partIndex] = c.voice;
      part.voiceNumber = v;
      // The voice now comes from a number, so the old path, hardware name and edited flag no
      // longer apply.
      source = PartSource{};
      break;
    case kCmdPan:
      // Values 0 to 200 stand for pans -100 to 100, so 150 is stored as 50.
      state.pan[partIndex] = static_cast<int8_t>(c.value - 100);
      if (part.output != 0) part.output = PanToOutput(c.value - 100);  // a muted part stays muted
      break;
    case kCmdMute: part.output = c.value == 1 ? 0 : PanToOutput(state.pan[partIndex]); break;
    case kCmdPartVoice:
      state.partVoices[partIndex] = c.voice;
      source = c.source;
      // A freshly loaded voice counts as unedited, whatever flag the command's source carries.
      source.edited = false;
      break;
    case kCmdPartSource:
      // Changes only the source's texts and edited flag; the part's voice stays.
      std::memcpy(source.path, c.source.path, sizeof source.path);
      std::memcpy(source.hardwareName, c.source.hardwareName, sizeof source.hardwareName);
      source.edited = c.value != 0;
      break;
    case kCmdLfoOwn: state.lfoOwn[partIndex] = c.value != 0; break;
    case kCmdMicroTuneTable: state.pced.microTuneTable = v; break;
    case kCmdAssignMode: state.pced.assignMode = c.value != 0; break;
    case kCmdEffectSelect: state.pced.effectSelect = v; break;
    case kCmdMicroTuneKey: state.pced.microTuneKey = v; break;
    case kCmdEffectData: {
      uint8_t sysex[kEffectDataSize];
      // c.param counts in SysEx order, so the effect is encoded, one byte replaced, and the whole
      // decoded again.
      EffectDataToSysEx(state.effect, sysex);
      sysex[c.param] = v;
      DecodeEffectData(sysex, sizeof sysex, state.effect);  // unchanged when refused
      break;
    }
    case kCmdName: state.pced.name[c.param] = static_cast<char>(c.value); break;
    case kCmdMultiTimbral: state.multiTimbral = c.value != 0; break;
    case kCmdMicroTuneOctave:
    case kCmdMicroTuneFull: state.tuning.SetEntry(MicroTuneKindOfCommand(c.kind), c.param, c.value); break;
    case kCmdProgramTable: state.programTable[c.param] = v; break;
    default: break;
  }
}

PcedParamCommand PcedParamToCommand(uint32_t parameter, uint32_t value) {
  PcedParamCommand r;
  if (parameter > 109 || value > 127) return r;
  // Means only that the numbers are in range: volume 127 is parsed, yet IsValid refuses it because
  // the limit is 99.
  r.parsed = true;
  r.command.value = static_cast<int32_t>(value);
  if (parameter >= 100) {
    r.command.kind = kCmdName;
    r.command.param = static_cast<int32_t>(parameter - 100);
  } else if (parameter >= 96) {
    // Needs these four kinds to stay consecutive in the enum; 98 gives kCmdEffectSelect.
    r.command.kind = kCmdMicroTuneTable + static_cast<int32_t>(parameter - 96);  // table, assign, effect, key
  } else {
    // The PCED's part section: max notes, voice number high and low, channel,
    // low and high note, detune, note shift, volume, output, LFO, micro-tune.
    static constexpr int32_t kByOffset[12] = {kCmdMaxNotes, kCmdVoiceNumber, kCmdVoiceNumber, kCmdReceiveChannel,
                                              kCmdLowNote, kCmdHighNote, kCmdDetune, kCmdNoteShift,
                                              kCmdVolume, kCmdOutput, kCmdLfoSelect, kCmdMicroTune};
    // Eight parts of 12 parameters fill 0 to 95; parameter 44 is offset 8 of part 3, its volume.
    const uint32_t offset = parameter % 12;
    r.part = static_cast<int32_t>(parameter / 12);
    r.command.part = r.part;
    r.command.kind = kByOffset[offset];
    // Here the value is only one half of the number and hasVoice is false, so the command is not
    // valid until the receiver completes it.
    r.isVoiceNumber = offset == 1 || offset == 2;
    r.voiceNumberHigh = offset == 1;
  }
  return r;
}

}  // namespace vzor
