// Note routing of the Performance engine: which parts take a note, poly and
// mono starts with portamento, held notes, sustain, the note-related
// controllers, the alternate assignment, the delay, pan and chord effects
// and the parts' vibrato.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/voice_formulas.h"
#include "engine/voice_tables.h"
#include "performance/performance_engine.h"

namespace vzor {

namespace {

// Stored in monoSourceKeys for a chord key let go while the pedal was down. Being negative it
// matches no note number, and SetSustain drops such entries when the pedal comes up.
constexpr int kReleasedDuringPedal = -2;
// Spacing of the notes of one chord: the third note that sounds is due 46 samples after the key.
constexpr int kChordStrumSamples = 23;

int OperatorBit(const VoiceParams& voice, int op) {
  return voice[OperatorParamIndex(op, kOpEnable)] != 0 ? 1 : 0;
}

}  // namespace

// --- Which parts take what.

bool PerformanceEngine::PartTakesChannel(int part, int channel) const {
  // The unsigned cast rejects negative channels as well as those above 15. A receive channel of 16
  // takes every channel, and with multiTimbral at 0 the receive channel is ignored.
  if (pced.parts[part].maxNotes == 0 || static_cast<unsigned>(channel) > 15u) return false;
  const int rc = pced.parts[part].receiveChannel;
  return multiTimbral == 0 || rc == 16 || rc == channel;
}

bool PerformanceEngine::KeyInRange(int part, int note) const {
  const PerformancePart& p = pced.parts[part];
  if (p.maxNotes == 0 || static_cast<unsigned>(note) > 127u) return false;
  // A low limit above the high one wraps around: low 100 and high 20 take notes 100 to 127 and 0
  // to 20.
  if (p.highNote < p.lowNote) return note >= p.lowNote || note <= p.highNote;
  return note >= p.lowNote && note <= p.highNote;
}

// Mode 0 takes nothing and mode 1 follows the note channel. Higher modes add one common channel,
// mode - 2, to the part's own, so mode 5 also lets channel 3 through.
bool PerformanceEngine::PartTakesController(int part, int channel, uint32_t mode) const {
  if (static_cast<unsigned>(channel) > 15u || mode == 0) return false;
  if (mode == 1) return PartTakesChannel(part, channel);
  const PerformancePart& p = pced.parts[part];
  if (p.maxNotes == 0) return false;
  if (multiTimbral == 0) return true;
  return p.receiveChannel == 16 || p.receiveChannel == channel ||
         static_cast<int>(mode) - 2 == channel;
}

bool PerformanceEngine::TakesController(int part, int channel, uint32_t mode) const {
  // With alternate assignment the parts' own receive channels play no role: a controller on any
  // valid channel reaches each part that has voices.
  if (pced.assignMode != 0) {
    return mode != 0 && static_cast<unsigned>(channel) <= 15u && HasVoices(part);
  }
  return PartTakesController(part, channel, mode);
}

bool PerformanceEngine::PartTakesAllNotesOff(int part, int channel) const {
  if (pced.assignMode == 0) return PartTakesChannel(part, channel);
  // Part 0's channel decides for all parts here, as it does for the notes in NoteOn.
  return HasVoices(part) && PartTakesChannel(0, channel);
}

uint8_t PerformanceEngine::PartsForNote(int channel, int note) const {
  uint8_t mask = 0;
  for (int p = 0; p < 8; ++p) {
    if (PartTakesChannel(p, channel) && KeyInRange(p, note)) mask |= static_cast<uint8_t>(1u << p);
  }
  return mask;
}

// --- Note on.

uint8_t PerformanceEngine::NoteOn(int channel, int note, int velocity) {
  if (static_cast<unsigned>(velocity) > 127u) return 0;
  if (velocity == 0) {
    NoteOff(channel, note);
    return 0;
  }
  if (static_cast<unsigned>(note) > 127u) return 0;
  // The chord effect takes the note before the assign mode is looked at, and its notes are not
  // entered in heldNotes.
  if (pced.effectSelect == 3) return ChordNoteOn(channel, note, velocity);

  uint8_t result = 0;
  if (pced.assignMode != 0) {
    if (!KeyInRange(0, note) || !PartTakesChannel(0, channel) || assignedVoices <= 0) return 0;
    // The position moves on before the start is tried, so a start that fails still uses up its
    // turn. With 3 assigned voices the positions run 0, 1, 2, 0. The position chooses the owning
    // part; PolyNoteOn then picks the voice within that part.
    const int pos = alternateNext;
    alternateNext = (pos + 1) % assignedVoices;
    const int p = voiceOwner[pos];
    if (p < 0) return 0;
    const int v = IsMono(p) ? MonoNoteOn(p, note, velocity, -1) : PolyNoteOn(p, note, velocity);
    if (v < 0) return 0;
    result = static_cast<uint8_t>(1u << p);
    RegisterHeldNote(result, note, velocity);
  } else {
    const uint8_t takers = PartsForNote(channel, note);
    for (int p = 0; p < 8; ++p) {
      if (((takers >> p) & 1u) == 0) continue;
      const int v = IsMono(p) ? MonoNoteOn(p, note, velocity, -1) : PolyNoteOn(p, note, velocity);
      if (v >= 0) result |= static_cast<uint8_t>(1u << p);
    }
    RegisterHeldNote(result, note, velocity);
  }

  // Each part that started the note gets its own delay entry. When no entry is free, the remaining
  // parts play the note without repeats.
  if (result != 0 && pced.effectSelect == 1) {
    for (int p = 0; p < 8; ++p) {
      if (((result >> p) & 1u) == 0) continue;
      auto free = std::find_if(delayedNotes.begin(), delayedNotes.end(),
                               [](const DelayedNote& d) { return d.active == 0; });
      if (free == delayedNotes.end()) break;
      *free = DelayedNote{};
      free->active = 1;
      free->part = p;
      free->note = note;
      free->velocity = velocity;
      free->startClock = sampleClock;
      // The due time kept for ProcessDelayedNotes does not know the new entry, so it must not be
      // used to skip the next pass.
      ForgetDelayedDue();
    }
  }
  return result;
}

int PerformanceEngine::PolyNoteOn(int part, int note, int velocity) {
  if (static_cast<unsigned>(part) > 7u || static_cast<unsigned>(note) > 127u || velocity < 1 ||
      IsMono(part)) {
    return -1;
  }
  const int v = AllocateVoice(voices, PartVoices(part));
  if (v >= 0) StartVoice(part, v, note, velocity, true);
  return v;
}

// Keeps the held keys sorted in monoKeys, with the sounding key last. The new key may land below
// the top, in which case the top key goes on sounding. Returns the part's first voice, or -1 when
// the part has none or the arguments are out of range.
int PerformanceEngine::MonoNoteOn(int part, int note, int velocity, int sourceKey) {
  if (static_cast<unsigned>(part) > 7u || static_cast<unsigned>(note) > 127u || velocity < 1 ||
      !IsMono(part)) {
    return -1;
  }
  const int v = FirstVoiceOfPart(part);
  if (v < 0) return -1;
  PartChannelState& s = parts[part];
  const int heldBefore = s.monoCount;
  // The second key sets the priority: 60 then 64 is ascending, so the highest key wins, while 64
  // then 60 lets the lowest win. It is chosen again each time a key arrives with exactly one held.
  if (heldBefore == 1) s.monoAscending = s.monoKeys[0] < note ? 1 : 0;
  int at = 0;
  // Equal keys are passed over, so a duplicate goes after its twin. Ascending with 60 and 64 held,
  // 62 lands between them and 64 keeps sounding.
  while (at < s.monoCount &&
         !(s.monoAscending != 0 ? s.monoKeys[at] > note : s.monoKeys[at] < note)) {
    ++at;
  }
  // A full list gives up index 0, the key with the least priority. If the new key would itself go
  // to index 0, nothing is dropped and the new key is not stored.
  if (s.monoCount == kMonoKeys && at > 0) {
    std::copy(s.monoKeys.begin() + 1, s.monoKeys.begin() + s.monoCount, s.monoKeys.begin());
    std::copy(s.monoSourceKeys.begin() + 1, s.monoSourceKeys.begin() + s.monoCount,
              s.monoSourceKeys.begin());
    --s.monoCount;
    --at;
  }
  if (s.monoCount < kMonoKeys) {
    for (int i = s.monoCount; i > at; --i) {
      s.monoKeys[i] = s.monoKeys[i - 1];
      s.monoSourceKeys[i] = s.monoSourceKeys[i - 1];
    }
    s.monoKeys[at] = note;
    s.monoSourceKeys[at] = sourceKey < 0 ? note : sourceKey;
    ++s.monoCount;
  }
  // Legato keeps the first key's velocity.
  if (heldBefore > 0) velocity = voices[v].velocity;
  // Attacks only when no key was held before; otherwise the voice just moves to the top key.
  StartVoice(part, v, s.monoKeys[s.monoCount - 1], velocity, heldBefore == 0);
  return v;
}

// Puts a note on a voice. With retrigger false it changes only note, pitch and level, with no
// key-off, LFO restart or key-on, which is how legato and the return to an older mono key work.
void PerformanceEngine::StartVoice(int part, int v, int note, int velocity, bool retrigger) {
  PartChannelState& st = parts[part];
  const VoiceParams& voice = st.voice;
  VoiceSlot& s = voices[v];
  // Drops any chord tag left from the voice's earlier note. StartChordNote therefore sets its tags
  // after this call.
  chordSourceNote[v] = -1;
  chordChannel[v] = -1;

  const double tuned = TunedPitch(part, note);
  const bool mono = voice[kPolyMono] != 0;
  bool glide = false;
  if (voice[kPortamentoTime] > 0) {
    // In mono with portamento mode 1 only legato notes glide, whatever the portamento switch says.
    // In the other cases the switch decides.
    glide = mono && voice[kPortamentoMode] == 1 ? !retrigger : st.portamentoOn != 0;
  }
  double start = tuned;
  // A busy mono voice glides from where its pitch is now, even in the middle of a glide. Otherwise
  // the glide starts at the target of the part's previous note, so lastPitch must be read before
  // it is overwritten below.
  if (glide) start = mono && s.Busy() ? s.pitch : st.lastPitch;

  if (retrigger) {
    // A voice still sounding is keyed off first so that the key-on at the end begins a new attack.
    if (s.Busy()) ChipOf(v).KeyOff(ChannelOf(v));
    s.key_on_note = note;
    // Clears the level of an earlier delay repeat; ProcessDelayedNotes sets its own value after
    // the start. A legato change leaves the value in place.
    delayAttenuation[v] = -1;
  }
  s.note = note;
  s.gate = 1;
  s.sustained = 0;
  s.started = 1;
  s.velocity = std::clamp(velocity, 1, 127);
  s.stamp = ++noteStamp;
  s.pitch = start;
  s.target = tuned;
  st.lastPitch = tuned;
  st.lastNote = note;
  // Level and pitch are written before the key-on, so the attack does not begin with the previous
  // note's values.
  UpdateVoiceLevel(part, v);
  UpdateVoicePitch(part, v);
  if (!retrigger) return;

  // Key sync: the LFOs that this part follows start again.
  const int n = PartChipLfo(part);
  if (n >= 0) {
    if (lfoVoice[n][kLfoSync] == 1 && lfoVoice[n][kLfoWave] != SharedLfo::kNoiseWave) {
      KeepLfoScheduleRoom();
      chipLfo[n].Restart();
    }
    if (chipLfoDelay[n].delay() > 0) {
      chipLfoDelay[n].Restart();
      UpdateChipLfoDepth(n);
    }
  }
  if (PartHasOwnLfo(part)) {
    if (voice[kLfoSync] == 1 && voice[kLfoWave] != SharedLfo::kNoiseWave) partLfo[part].Restart();
    if (partLfoDelay[part].delay() > 0) partLfoDelay[part].Restart();
    ApplyOwnLfo(part, true);
  }
  if (PartUsesVibrato(part) && vibratoDelay[part].delay() > 0) vibratoDelay[part].Restart();
  const bool panLfo = PanLfoActive();
  // A new attack on one part restarts the phase of all synced parts that use it, not just its own.
  for (int q = 0; q < 8; ++q) {
    if ((PartUsesVibrato(q) || (panLfo && HasVoices(q))) && parts[q].voice[kLfoSync] == 1) {
      // The next tick adds the step and lands on 16383. There the phase shifted by 7 is 127, which
      // puts the vibrato at -1, just under its centre and rising, and the pan triangle at its
      // middle.
      vibrato[q].phase = static_cast<uint16_t>(16383 - vibrato[q].step);
    }
  }

  // Operators that the voice switches off are not keyed.
  ChipOf(v).KeyOnOff(ChannelOf(v), OperatorBit(voice, 1), OperatorBit(voice, 2),
                     OperatorBit(voice, 3), OperatorBit(voice, 4));
}

void PerformanceEngine::RegisterHeldNote(uint8_t mask, int note, int velocity) {
  for (int p = 0; p < 8; ++p) {
    if (((mask >> p) & 1u) == 0) continue;
    HeldNoteSet& h = heldNotes[p];
    // The first held key freezes the effect data for the part, so later edits do not move the pan
    // of held notes. PanEffectBytes reads this copy until the count is back to 0.
    if (h.count == 0) effectSnapshot[p] = effectData;
    if (static_cast<unsigned>(note) > 127u) continue;
    // The first note and velocity stay for as long as any key is held, even after that first key
    // is let go. PanGain takes its position from them.
    if (h.count == 0) {
      h.firstNote = note;
      h.firstVelocity = velocity;
    }
    // A key struck again without a release counts once, so a single note off brings the count down
    // correctly.
    if (h.held[note] == 0) {
      h.held[note] = 1;
      ++h.count;
    }
  }
  RefreshPanLevels();
}

// --- Note off.

void PerformanceEngine::ReleaseVoice(int part, int v) {
  if (parts[part].sustainOn != 0) {
    voices[v].gate = 0;
    voices[v].sustained = 1;
  } else {
    KeyOffVoice(v);
  }
}

void PerformanceEngine::ReleasePartNote(int part, int note) {
  const uint32_t mask = PartVoices(part);
  for (int v = 0; v < kMaxVoices; ++v) {
    // Releases each gated voice on this note, so a key played twice in a poly part ends both
    // voices. Voices already left to the pedal have gate 0 and are passed over.
    if (((mask >> v) & 1u) != 0 && voices[v].gate != 0 && voices[v].note == note) {
      ReleaseVoice(part, v);
    }
  }
}

// Takes one key out of the list. Removing a key below the top changes nothing audible, and
// removing the last one releases the voice, subject to the pedal. The index must be valid.
void PerformanceEngine::MonoRemoveAt(int part, int index) {
  PartChannelState& s = parts[part];
  const bool wasTop = index == s.monoCount - 1;
  for (int i = index; i + 1 < s.monoCount; ++i) {
    s.monoKeys[i] = s.monoKeys[i + 1];
    s.monoSourceKeys[i] = s.monoSourceKeys[i + 1];
  }
  --s.monoCount;
  const int v = FirstVoiceOfPart(part);
  if (v < 0) return;
  if (s.monoCount == 0) {
    ReleasePartNote(part, voices[v].note);
  } else if (wasTop) {
    // Back to the new top key without a new attack.
    StartVoice(part, v, s.monoKeys[s.monoCount - 1], voices[v].velocity, false);
  }
}

bool PerformanceEngine::MonoKeyOff(int part, int note) {
  const PartChannelState& s = parts[part];
  // Searches from the top and removes one match per call, so a key stored twice needs two calls.
  for (int i = s.monoCount - 1; i >= 0; --i) {
    if (s.monoKeys[i] == note) {
      MonoRemoveAt(part, i);
      return true;
    }
  }
  return false;
}

void PerformanceEngine::NoteOff(int channel, int note) {
  if (pced.effectSelect == 3) {
    ChordNoteOff(channel, note);
    return;
  }
  uint8_t takers = 0;
  if (pced.assignMode != 0) {
    if (PartTakesChannel(0, channel) && KeyInRange(0, note)) {
      // Which part took the note under alternate assignment is not recorded, so the release goes
      // to all parts with voices.
      for (int p = 0; p < 8; ++p) {
        if (HasVoices(p)) takers |= static_cast<uint8_t>(1u << p);
      }
    }
  } else {
    takers = PartsForNote(channel, note);
  }
  if (takers == 0) return;
  for (DelayedNote& d : delayedNotes) {
    // An entry released before keeps its first release time, since a second note off must not move
    // the end of its repeats.
    if (d.active != 0 && ((takers >> d.part) & 1u) != 0 && d.note == note && d.releaseClock == -1) {
      d.releaseClock = static_cast<int64_t>(sampleClock);
    }
  }
  ForgetDelayedDue();
  for (int p = 0; p < 8; ++p) {
    if (((takers >> p) & 1u) == 0) continue;
    HeldNoteSet& h = heldNotes[p];
    if (static_cast<unsigned>(note) <= 127u && h.held[note] != 0) {
      h.held[note] = 0;
      --h.count;
    }
    if (IsMono(p)) {
      MonoKeyOff(p, note);
      continue;
    }
    ReleasePartNote(p, note);
  }
}

// --- Controllers that act on notes.

void PerformanceEngine::SetSustain(int channel, int value) {
  const uint8_t down = value >= 64 ? 1 : 0;
  for (int p = 0; p < 8; ++p) {
    const bool takes = pced.assignMode != 0 ? HasVoices(p) && PartTakesChannel(0, channel)
                                            : PartTakesChannel(p, channel);
    PartChannelState& s = parts[p];
    // Only a change of the pedal acts; repeated values on the same side of 64 do nothing.
    if (!takes || s.sustainOn == down) continue;
    s.sustainOn = down;
    if (down != 0) continue;
    // Removes the keys let go during the pedal and keeps the order of the rest. Left in the list,
    // they would make the next mono key legato, without an attack.
    int kept = 0;
    for (int i = 0; i < s.monoCount; ++i) {
      if (s.monoSourceKeys[i] == kReleasedDuringPedal) continue;
      s.monoKeys[kept] = s.monoKeys[i];
      s.monoSourceKeys[kept] = s.monoSourceKeys[i];
      ++kept;
    }
    s.monoCount = kept;
    const uint32_t mask = PartVoices(p);
    for (int v = 0; v < kMaxVoices; ++v) {
      if (((mask >> v) & 1u) != 0 && voices[v].sustained != 0) KeyOffVoice(v);
    }
  }
}

void PerformanceEngine::AllNotesOff(int channel) {
  for (int p = 0; p < 8; ++p) {
    if (!PartTakesAllNotesOff(p, channel)) continue;
    heldNotes[p].held.fill(0);
    heldNotes[p].count = 0;
    for (DelayedNote& d : delayedNotes) {
      if (d.active != 0 && d.part == p && d.releaseClock == -1) {
        d.releaseClock = static_cast<int64_t>(sampleClock);
      }
    }
    ForgetDelayedDue();
    parts[p].monoCount = 0;
    const uint32_t mask = PartVoices(p);
    for (int v = 0; v < kMaxVoices; ++v) {
      // Goes through ReleaseVoice, so with the pedal down the voices keep sounding until it is
      // lifted.
      if (((mask >> v) & 1u) != 0 && voices[v].gate != 0) ReleaseVoice(p, v);
    }
  }
}

void PerformanceEngine::SetVolume(int channel, int value) {
  if (static_cast<unsigned>(value) > 127u) return;
  for (int p = 0; p < 8; ++p) {
    if (!TakesController(p, channel, controllerReceiveMode)) continue;
    PartChannelState& s = parts[p];
    // A partVolume of -1 means the controller volume is in force. The same value again is skipped
    // only in that state, because otherwise it still has to replace the part volume.
    if (s.ccVolume == value && s.partVolume == -1) continue;
    s.ccVolume = value;
    s.partVolume = -1;
    RelevelPart(p);
  }
  // PanCompensation looks at the volumes of all parts, so a change in one can alter the level of
  // the others.
  if (pced.effectSelect == 2) RefreshPanLevels();
}

void PerformanceEngine::SetOutputAssignCc(int channel, int value) {
  if (pced.assignMode != 0 || static_cast<unsigned>(value) > 127u) return;
  // Values 0 to 42 select output 1, 43 to 85 output 3 and 86 to 127 output 2. PanGain leaves
  // output 3 unpanned.
  const uint8_t output = value <= 42 ? 1 : value <= 85 ? 3 : 2;
  for (int p = 0; p < 8; ++p) {
    if (!PartTakesController(p, channel, controllerReceiveMode)) continue;
    outputAssign[p] = output;
    UpdatePartOutput(p);
  }
  RefreshPanLevels();
}

// --- Chord effect.

uint8_t PerformanceEngine::ChordNoteOn(int channel, int note, int velocity) {
  if (static_cast<unsigned>(channel) > 15u || static_cast<unsigned>(note) > 127u) return 0;
  // Only the first part that has voices plays chords.
  const int part = FirstPartWithVoices();
  if (part < 0 || !PartTakesChannel(part, channel) || !KeyInRange(part, note)) return 0;
  uint8_t result = 0;
  int index = 0;
  for (int j = 0; j < 4; ++j) {
    // Four bytes for each of the 12 keys of the octave, holding a shift with 24 as zero: for note
    // 60 an entry of 28 gives 64.
    const int entry = effectData.bytes[kChordBytesOffset + (note % 12) * 4 + j];
    if (entry >= kNoChordNote) continue;
    const int chordNote = note + entry - 24;
    if (chordNote < 0 || chordNote > 127) continue;
    if (index == 0) {
      StartChordNote(part, channel, note, chordNote, velocity);
      result |= static_cast<uint8_t>(1u << part);
    } else {
      // Later chord notes wait here for StartDueChordNotes. With no free entry the note is left
      // out.
      auto free = std::find_if(pendingChordNotes.begin(), pendingChordNotes.end(),
                               [](const PendingChordNote& c) { return c.active == 0; });
      if (free != pendingChordNotes.end()) {
        *free = PendingChordNote{1, part, channel, note, chordNote, velocity,
                                 sampleClock + static_cast<uint64_t>(
                                                   std::llrint(index * double{kChordStrumSamples}))};
        result |= static_cast<uint8_t>(1u << part);
      }
    }
    // Counts only usable notes, so empty or out-of-range entries add no gap to the strum.
    ++index;
  }
  return result;
}

int PerformanceEngine::StartChordNote(int part, int channel, int sourceNote, int note,
                                      int velocity) {
  int v = -1;
  if (IsMono(part)) {
    // The source key goes into the mono list beside the sounding note, so that ChordNoteOff can
    // find all chord notes of one key.
    v = MonoNoteOn(part, note, velocity, sourceNote);
  } else {
    v = AllocateVoice(voices, PartVoices(part));
    if (v >= 0) StartVoice(part, v, note, velocity, true);
  }
  if (v >= 0) {
    chordSourceNote[v] = sourceNote;
    chordChannel[v] = channel;
  }
  return v;
}

void PerformanceEngine::StartDueChordNotes() {
  for (PendingChordNote& c : pendingChordNotes) {
    if (c.active == 0 || c.dueClock > sampleClock) continue;
    const PendingChordNote due = c;
    c.active = 0;
    StartChordNote(due.part, due.channel, due.sourceNote, due.note, due.velocity);
  }
}

void PerformanceEngine::ChordNoteOff(int channel, int note) {
  // Notes still waiting are cancelled first, so a very short key press sounds only the part of the
  // chord already started.
  for (PendingChordNote& c : pendingChordNotes) {
    if (c.active != 0 && c.sourceNote == note && c.channel == channel) c.active = 0;
  }
  for (int p = 0; p < 8; ++p) {
    if (!IsMono(p) || !HasVoices(p)) continue;
    PartChannelState& s = parts[p];
    const int first = FirstVoiceOfPart(p);
    if (s.sustainOn == 0) {
      for (int i = s.monoCount - 1; i >= 0;) {
        if (s.monoSourceKeys[i] == note) {
          MonoRemoveAt(p, i);
          // MonoRemoveAt shifts the list, so the search begins again at the new top.
          i = s.monoCount - 1;
        } else {
          --i;
        }
      }
      if (s.monoCount == 0 && first >= 0 && chordSourceNote[first] == note &&
          chordChannel[first] == channel) {
        chordSourceNote[first] = -1;
        chordChannel[first] = -1;
      }
    } else {
      bool marked = false;
      for (int i = 0; i < s.monoCount; ++i) {
        if (s.monoSourceKeys[i] == note) {
          // With the pedal down the keys stay in the list, only marked, and the voice keeps its
          // pitch. Removing them would move it to an older key.
          s.monoSourceKeys[i] = kReleasedDuringPedal;
          marked = true;
        }
      }
      if (marked && first >= 0 && voices[first].gate != 0) {
        voices[first].gate = 0;
        voices[first].sustained = 1;
      }
    }
  }
  for (int v = 0; v < kMaxVoices; ++v) {
    // Poly voices are found by their tags, since a chord note usually differs from the key that
    // started it.
    if (chordSourceNote[v] != note || chordChannel[v] != channel) continue;
    const int p = voiceOwner[v];
    if (p < 0 || IsMono(p)) continue;
    chordSourceNote[v] = -1;
    chordChannel[v] = -1;
    if (voices[v].gate != 0) ReleaseVoice(p, v);
  }
}

// --- Delay effect.

int PerformanceEngine::RepeatNote(const DelayedNote& d, int k) const {
  const int shift = effectData.bytes[kDelayPitchShift] - 24;
  int n = d.note + (k + 1) * shift;
  // Folds by octaves into 13 to 108, keeping the note name: note 100 with shift 5 gives 110 at k =
  // 1, which becomes 98. At the low end 10 becomes 22.
  if (n > 108) n = 97 + (n - 109) % 12;
  if (n < 13) n = 24 - (12 - n) % 12;
  return n;
}

void PerformanceEngine::ProcessDelayedNotes() {
  // Before the earliest due repeat no entry starts, releases or ends,
  // unless one was already free to be let go.
  if (DelayedDueHolds() && static_cast<int64_t>(sampleClock) < delayedPassDue) return;
  ForgetDelayedDue();
  const int feedback = std::min<int>(effectData.bytes[kDelayFeedback], 7);
  const int level = std::min<int>(effectData.bytes[kDelayLevel], 99);
  for (DelayedNote& d : delayedNotes) {
    if (d.active == 0) continue;
    const int part = d.part;
    // Starts each repeat that is due, so a late call catches up on several at once.
    while (d.finished == 0 && d.repeatsStarted < kDelayedNotes &&
           static_cast<int64_t>(d.startClock) + DelayOffset(d.repeatsStarted) <=
               static_cast<int64_t>(sampleClock)) {
      const int k = d.repeatsStarted;
      // The attenuation of repeat k: level and velocity set the base, and feedback adds one step
      // per repeat. Past 119 the note has faded out and no further repeats start.
      const int h = std::min(
          k * DelayFeedbackStep[feedback] +
              ((DelayLevelTable[level] + VelocityAttenuation[std::clamp(d.velocity, 1, 127)]) >> 7),
          32767);
      if (h > 119) {
        d.finished = 1;
        break;
      }
      const int n = RepeatNote(d, k);
      int best = 127;
      // Looks up the velocity table backwards for the velocity whose attenuation is closest to h.
      // The strict comparison keeps the higher velocity on a tie.
      for (int v = 127; v >= 1; --v) {
        if (std::abs((VelocityAttenuation[v] >> 7) - h) < std::abs((VelocityAttenuation[best] >> 7) - h)) {
          best = v;
        }
      }
      const bool mono = IsMono(part);
      const bool wasEmpty = parts[part].monoCount == 0;
      int v = -1;
      if (mono) {
        v = MonoNoteOn(part, n, best, n);
      } else {
        v = AllocateVoice(voices, PartVoices(part));
        if (v >= 0) StartVoice(part, v, n, best, true);
      }
      // Only a repeat with a fresh attack sets its own level; a legato one keeps the level of the
      // sounding voice. It must follow the start, which resets the value to -1.
      if (v >= 0 && (!mono || wasEmpty)) {
        delayAttenuation[v] = h;
        UpdateVoiceLevel(part, v);
      }
      d.repeatsStarted = k + 1;
    }
    // A note that reached the last repeat it can have is finished as well,
    // or its entry would never be freed.
    if (d.repeatsStarted >= kDelayedNotes) d.finished = 1;
    // Repeat k is released as long after the note off as it started after the note on, so a key
    // held for 1000 samples gives repeats of 1000 samples. Repeats not yet started are not
    // released.
    while (d.releaseClock >= 0 && d.repeatsReleased < d.repeatsStarted &&
           d.releaseClock + DelayOffset(d.repeatsReleased) <= static_cast<int64_t>(sampleClock)) {
      const int n = RepeatNote(d, d.repeatsReleased);
      if (IsMono(part)) {
        MonoKeyOff(part, n);
      } else {
        ReleasePartNote(part, n);
      }
      ++d.repeatsReleased;
    }
    if (DelayedNoteDone(d)) {
      d.active = 0;
    }
  }
}

// --- Pan effect.

const EffectData& PerformanceEngine::PanEffectBytes() const {
  const int j = std::max(FirstPartWithVoices(), 0);
  return heldNotes[j].count > 0 ? effectSnapshot[j] : effectData;
}

bool PerformanceEngine::PanLfoActive() const {
  return pced.effectSelect == 2 && PanEffectBytes().bytes[kPanSelect] == 0;
}

namespace {

// Maps 0 to 127 to a curve index, falling instead of rising when inverted. With r = 255 and x = 64
// the two directions give 127 and 128; x = 127 is clamped to 255, and x = 0 to 0.
int PanScale(int x, bool invert, int r) {
  const int base = invert ? std::min(r * 129, 8192) : std::min(r * 127, 8134);
  return std::clamp((base + r * (invert ? 128 - 2 * x : 2 * x - 128)) >> 6, 0, 255);
}

}  // namespace

int PerformanceEngine::PanGain(int part) const {
  const int output = outputAssign[part];
  if (pced.effectSelect != 2 || (output != 1 && output != 2)) return 0;
  const int j = std::max(FirstPartWithVoices(), 0);
  const EffectData& e = PanEffectBytes();
  const int select = e.bytes[kPanSelect];
  if (select > 2) return 0;
  // Scales 0 to 99 up to 0 to 255: 99 * 165 >> 6 is 255.
  const int r = std::min<int>(e.bytes[kPanRange], 99) * 165 >> 6;
  int gainI = 0;
  int gainII = 0;
  if (select == 0) {
    const int x = vibrato[j].phase >> 7;
    const int t = x < 256 ? x : 511 - x;
    const int g = t / 2;
    gainI = AttenuationCurve[std::clamp((g * r) >> 7, 0, 255)];
    gainII = AttenuationCurve[std::clamp(((127 - g) * r) >> 7, 0, 255)];
  } else {
    const int x = std::clamp(select == 1 ? heldNotes[j].firstVelocity : heldNotes[j].firstNote, 0, 127);
    gainI = AttenuationCurve[PanScale(x, false, r)];
    gainII = AttenuationCurve[PanScale(x, true, r)];
  }
  if (e.bytes[kPanDirection] == 1) std::swap(gainI, gainII);
  return output == 1 ? gainI : gainII;
}

int PerformanceEngine::PanCompensation(int part) const {
  const int output = outputAssign[part];
  if (pced.effectSelect != 2 || (output != 1 && output != 2)) return -1;
  const EffectData& e = PanEffectBytes();
  if (e.bytes[kPanRange] == 0 || e.bytes[kPanSelect] > 2) return -1;
  int loudest = -1;
  bool sawI = false;
  bool sawII = false;
  for (int p = 0; p < 8; ++p) {
    if (!HasVoices(p) || (outputAssign[p] != 1 && outputAssign[p] != 2)) continue;
    sawI = sawI || outputAssign[p] == 1;
    sawII = sawII || outputAssign[p] == 2;
    const PartChannelState& s = parts[p];
    // Both terms grow as the volume falls: controller 127 gives 0 and 100 gives 54, and part
    // volume 99 gives 0. The largest term is kept.
    const int term = s.partVolume == -1 ? 2 * (127 - s.ccVolume) : 255 - (s.partVolume * 165 >> 6);
    loudest = std::max(loudest, term);
  }
  // Applies only when parts with voices sit on both output 1 and output 2; -1 means none.
  return sawI && sawII ? loudest : -1;
}

void PerformanceEngine::RefreshPanLevels() {
  for (int p = 0; p < 8; ++p) RelevelPart(p);
}

// --- Vibrato.

int PerformanceEngine::VibratoValue(int phase, int depth) {
  phase &= 0xFFFF;
  // Triangle from -128 at phase 0 through 0 at 16384 to 127 at 32768, then back down. With depth
  // 256 the result runs from -64 to 63.
  const int t = phase < 32768 ? (phase >> 7) - 128 : 383 - (phase >> 7);
  return (t * depth) >> 9;
}

void PerformanceEngine::TickVibratos() {
  for (int p = 0; p < 8; ++p) {
    if (!HasVoices(p)) continue;
    // Advances even when the part has no vibrato, because the pan LFO reads the phase of the first
    // part with voices. The 16-bit overflow closes the cycle.
    vibrato[p].phase = static_cast<uint16_t>(vibrato[p].phase + vibrato[p].step);
    if (!PartUsesVibrato(p)) continue;
    const PartChannelState& s = parts[p];
    const int depth =
        LfoDepth({s.modWheel, s.foot, s.breath}, s.voice, vibratoDelay[p].depth_scale()).pitchDepth;
    const int offset = VibratoValue(vibrato[p].phase, depth);
    // Parts are repitched only when the rounded offset changes.
    if (offset == vibratoOffset[p]) continue;
    vibratoOffset[p] = offset;
    RepitchPart(p);
  }
  // Runs after the loop so that the pan levels use this tick's phases.
  if (PanLfoActive()) RefreshPanLevels();
}

}  // namespace vzor
