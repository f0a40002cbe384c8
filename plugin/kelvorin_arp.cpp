// The arpeggiator on the audio thread: its events for each rendered piece,
// played at their offsets, and the notes they left sounding, released when
// the arpeggiator changes or resets.

#include <algorithm>

#include "plugin/kelvorin.h"

// Has to run before GenerateArpPiece, which uses the arpeggiator stored here. On a change, the
// notes left sounding go first, then directly played notes are silenced so they don't go on under
// the new pattern. The count is read after reset(), so this method's own reset isn't taken for a
// new one next time.
void Kelvorin::UpdateArpeggiator() {
  vzor::dsp::Arpeggiator* active = engines_.effects.activeArpeggiator();
  if (active != arp_.lastArp) {
    ReleaseHeldNotes();
    if (active) {
      engines_.singleEngine.AllNotesOff();
      if (perf_.perfModeAudio) engines_.perfEngine.Reset();
      active->reset();
    }
    arp_.lastArp = active;
    arp_.lastArpResetCount = active ? active->resetCount() : 0;
  } else if (active && active->resetCount() != arp_.lastArpResetCount) {
    ReleaseHeldNotes();
    arp_.lastArpResetCount = active->resetCount();
  }
  arp_.arpEventNext = 0;
  arp_.arpEventCount = 0;
  arp_.pieceEnd = 0;
}

// Fills the event list from start on. An active arpeggiator caps the piece at kArpPieceFrames, so
// pieceEnd can fall short of start + frames; with none, it covers the whole request.
void Kelvorin::GenerateArpPiece(int start, int frames, int offsetInHostBlock) {
  arp_.arpEventNext = 0;
  arp_.arpEventCount = 0;
  vzor::dsp::Arpeggiator* active = arp_.lastArp;
  if (!active) {
    arp_.pieceEnd = start + frames;
    return;
  }
  frames = std::min(frames, kArpPieceFrames);
  // Each piece has its own place on the host's beat grid.
  double beats = GetPPQPos();
  const double rate = GetSampleRate();
  const int into = offsetInHostBlock + start;
  // At 120 BPM and 48000 Hz, 24000 frames into the host block add 24000 * 120 / (60 * 48000) = 1
  // beat.
  if (into > 0 && rate > 0.0) beats += into * GetTempo() / (60.0 * rate);
  const int count =
      active->generateBlockEvents(frames, arp_.arpEvents.data(), kMaxArpEvents, beats, GetTransportIsRunning());
  arp_.arpEventCount = std::clamp(count, 0, kMaxArpEvents);
  for (int i = 0; i < arp_.arpEventCount; ++i) arp_.arpEvents[static_cast<size_t>(i)].offset += start;
  arp_.pieceEnd = start + frames;
}

void Kelvorin::RecordArpNoteOn(int note, int channel) {
  arp_.arpNotes[static_cast<size_t>(note & 0x7F)] |= static_cast<uint16_t>(1u << (channel & 0x0F));
}

// Takes the lowest recorded channel: a mask of 0b0110 gives 1 and leaves 0b0100. Returns -1 if
// none is recorded, which also keeps zero away from __builtin_ctz, whose result would be
// undefined.
int Kelvorin::TakeArpNoteChannel(int note) {
  uint16_t& mask = arp_.arpNotes[static_cast<size_t>(note & 0x7F)];
  if (mask == 0) return -1;
  const int channel = __builtin_ctz(mask);
  mask = static_cast<uint16_t>(mask & (mask - 1));
  return channel;
}

void Kelvorin::ReleaseHeldNotes() {
  for (int note = 0; note < 128; ++note) {
    uint16_t mask = arp_.arpNotes[static_cast<size_t>(note)];
    while (mask) {
      const int channel = __builtin_ctz(mask);
      mask = static_cast<uint16_t>(mask & (mask - 1));
      engines_.singleEngine.NoteOff(note);
      if (perf_.perfModeAudio) engines_.perfEngine.NoteOff(channel, note);
    }
    arp_.arpNotes[static_cast<size_t>(note)] = 0;
  }
}

void Kelvorin::PlayArpEvents(int upTo) {
  while (arp_.arpEventNext < arp_.arpEventCount && arp_.arpEvents[static_cast<size_t>(arp_.arpEventNext)].offset <= upTo) {
    const vzor::dsp::ArpEvent& e = arp_.arpEvents[static_cast<size_t>(arp_.arpEventNext++)];
    const int note = e.note & 0x7F;
    if (e.isNoteOn) {
      const int velocity = static_cast<int>(127.0 * e.velocity + 0.5);
      if (perf_.perfModeAudio) {
        engines_.perfEngine.NoteOn(e.channel & 0x0F, note, velocity);
      } else {
        engines_.singleEngine.NoteOn(note, velocity);
      }
      RecordArpNoteOn(note, e.channel);
    } else {
      const int channel = TakeArpNoteChannel(note);
      // Single mode needs no channel, so its note-off goes out even when none was recorded.
      if (!perf_.perfModeAudio) {
        engines_.singleEngine.NoteOff(note);
      } else if (channel >= 0) {
        engines_.perfEngine.NoteOff(channel, note);
      }
    }
  }
}

// Counts pairs of note and channel: one note on two channels counts as 2.
int Kelvorin::ArpNoteCount() const {
  int n = 0;
  for (uint16_t mask : arp_.arpNotes) n += __builtin_popcount(mask);
  return n;
}
