// The audio thread's side of the plug-in object: MIDI and SysEx intake, the
// block render with sample-accurate dispatch of MIDI and arpeggiator events,
// Single-mode controllers, the hand-over of Performances, polyphony changes,
// the output dip and the meters; and the reset that prepares all of it.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/log.h"
#include "editor/startup_files.h"
#include "plugin/audio_thread_scope.h"
#include "plugin/kelvorin.h"
#include "plugin/param_defs.h"

#if defined(__x86_64__) || defined(__SSE2__)
#include <xmmintrin.h>
#define KELVORIN_HAS_MXCSR 1
#endif

namespace {

// Message kinds as the upper four bits of the status byte: 0x93 >> 4 is 0x9, a note-on, with the
// channel in the lower four.
constexpr uint8_t kNoteOff = 0x8;
constexpr uint8_t kNoteOn = 0x9;
constexpr uint8_t kControlChange = 0xB;
constexpr uint8_t kProgramChange = 0xC;
constexpr uint8_t kChannelPressure = 0xD;
constexpr uint8_t kPitchBend = 0xE;
constexpr int kPortamentoTimeParam = vzor::kPortamentoTime;

// Flush-to-zero and denormals-are-zero for the scope of a block.
class DenormalGuard {
public:
  // The control register belongs to the calling thread, so the old value is kept and put back at
  // the end of the scope; otherwise the host's own arithmetic would go on in this mode.
  DenormalGuard() {
#ifdef KELVORIN_HAS_MXCSR
    previous_ = _mm_getcsr();
    _mm_setcsr(previous_ | 0x8040u);
#endif
  }
  ~DenormalGuard() {
#ifdef KELVORIN_HAS_MXCSR
    _mm_setcsr(previous_);
#endif
  }
  static uint32_t Current() {
#ifdef KELVORIN_HAS_MXCSR
    return _mm_getcsr();
#else
    return 0;
#endif
  }

private:
  uint32_t previous_ = 0;
};

}  // namespace

// Only queues the message; DispatchMidiEvents acts on it when the render reaches its offset.
void Kelvorin::ProcessMidiMsg(const kit::IMidiMsg& msg) {
  SendMidiMsg(msg);  // MIDI thru of every short message
  switch (msg.mStatus >> 4) {
    case kNoteOff:
    case kNoteOn:
    case kControlChange:
    case kChannelPressure:
    case kPitchBend:
      midiQueue_.Add(msg);
      break;
    default:
      break;  // program changes, key pressure and system messages
  }
}

void Kelvorin::ProcessSysEx(const kit::ISysEx& msg) {
  // A message of exactly kMaxBytes still passes. Longer ones are dropped whole, not cut short.
  if (!msg.mData || msg.mSize < 1 || msg.mSize > vzor::HostSysExSlot::kMaxBytes) return;
  hostSysEx_.PushWith([&msg](vzor::HostSysExSlot& slot) {
    slot.offset = msg.mOffset;
    slot.size = msg.mSize;
    std::memcpy(slot.data, msg.mData, static_cast<size_t>(msg.mSize));
    // Clears the rest of the slot, so that no bytes of an earlier, longer message stay behind the
    // new one.
    std::memset(slot.data + msg.mSize, 0, sizeof slot.data - static_cast<size_t>(msg.mSize));
  });
}

void Kelvorin::RequestOutputDip(double seconds) {
  const double samples = seconds * GetSampleRate();
  // Written as a negation so that NaN is turned away too, along with dips shorter than one sample.
  // At 48000 Hz, 0.01 s gives 480 samples.
  if (!(samples >= 1.0)) return;
  // The cap keeps the value within int, whose conversion from a larger double would be undefined.
  output_.RequestDip(static_cast<int>(std::min(samples, 2.0e9)));
}

void Kelvorin::ProcessBlock(kit::sample** inputs, kit::sample** outputs, int nFrames) {
  (void)inputs;
  vzor::AudioThreadScope scope(this);
  if (nFrames <= 0) {
    RenderPiece(outputs, 0, 0);  // still adopts Performances and consumes edits
    return;
  }
  // A host block longer than the prepared size goes in prepared-size pieces:
  // every buffer of the render is sized for one piece.
  for (int start = 0; start < nFrames; start += preparedBlock_) {
    RenderPiece(outputs, start, std::min(preparedBlock_, nFrames - start));
  }
}

// Renders n frames, at most preparedBlock_, into the host buffers from offset on. State changes
// come first, in a fixed order: a new Performance is adopted before queued commands, since those
// may be meant for it, and the arpeggiator is updated before any MIDI is dispatched, since
// dispatch sends keys to lastArp_. Positions inside the loop count from the start of the piece,
// not of the host block.
void Kelvorin::RenderPiece(kit::sample** outputs, int offset, int n) {
  ApplyDirtyParams();
  fxHandover_.reconcile(effects_);
  ApplyPolyphonyChange();
  AdoptPublishedPerformance();

  const double tune = audioMasterTune_.load(std::memory_order_relaxed);
  // Repitching touches the whole engine, so it runs only on a real change; a NaN or infinite
  // request leaves the old tuning in force.
  if (std::isfinite(tune) && tune != perfEngine_.masterTune) {
    perfEngine_.masterTune = tune;
    perfEngine_.RepitchAll();
  }
  const int32_t solo = soloRequest_.load(std::memory_order_relaxed);
  // Values outside -1 to 7 are ignored. A change of solo affects the other parts as well, so all
  // eight outputs are updated.
  if (solo >= -1 && solo <= 7 && solo != perfEngine_.soloPart) {
    perfEngine_.soloPart = solo;
    for (int part = 0; part < 8; ++part) perfEngine_.UpdatePartOutput(part);
  }
  ApplyQueuedCommands();

  DenormalGuard denormals;
  lastBlockFloatMode_ = DenormalGuard::Current();
  effects_.setTempo(GetTempo());
  UpdateArpeggiator(n, offset);

  const bool analogOn = analogOutOn_.load(std::memory_order_relaxed);
  // Splits the piece at event offsets, so that each event takes effect on its own frame. With n =
  // 64, MIDI at 10 and an arpeggiator event at 40, it renders 0-10, 10-40 and 40-64. At equal
  // offsets MIDI goes first.
  for (int v = 0; v < n;) {
    DispatchMidiEvents(v);
    PlayArpEvents(v);
    int h = n;
    if (!midiQueue_.Empty()) {
      const int at = midiQueue_.Peek().mOffset;
      // Events up to v have just been played, so the next one lies beyond v and h stays above v.
      // That is what makes the loop advance.
      if (at > v && at < h) h = at;
    }
    if (arpEventNext_ < arpEventCount_) {
      const int at = arpEvents_[static_cast<size_t>(arpEventNext_)].offset;
      if (at > v && at < h) h = at;
    }
    // The engines render at the chip's rate, so the resampler says how many of their samples these
    // h - v host frames take. That can be zero for a short stretch.
    const int needed = resampler_.InputNeeded(h - v);
    if (needed <= static_cast<int>(chipLeft_.size())) {
      if (perfModeAudio_) {
        perfEngine_.Render(chipLeft_.data(), chipRight_.data(), needed);
      } else if (needed > 0) {
        singleEngine_.Render(chipLeft_.data(), chipRight_.data(), needed);
      }
      if (analogOn) {
        // The stage isn't run while switched off and still holds its old state, so it is cleared
        // once when switched on again.
        if (analogOutClearPending_) {
          analogOut_.Clear();
          analogOutClearPending_ = false;
        }
        analogOut_.Process(chipLeft_.data(), chipRight_.data(), needed);
      } else {
        analogOutClearPending_ = true;
      }
      resampler_.Process(chipLeft_.data(), chipRight_.data(), needed, hostLeft_.data() + v, hostRight_.data() + v,
                         h - v);
    } else {
      // If the chip buffers are too small for this stretch, it becomes silence rather than a write
      // past their end. The engines and the resampler don't advance here.
      std::fill(hostLeft_.begin() + v, hostLeft_.begin() + h, 0.0f);
      std::fill(hostRight_.begin() + v, hostRight_.begin() + h, 0.0f);
    }
    v = h;
  }

  float peakLeft = 0.0f;
  float peakRight = 0.0f;
  const bool haveOutputs = outputs && outputs[0] && outputs[1];
  for (int i = 0; i < n; ++i) {
    double left = hostLeft_[static_cast<size_t>(i)];
    double right = hostRight_[static_cast<size_t>(i)];
    // Changes left and right in place, so the output and the peaks below both see the signal after
    // the effects. It runs even without output buffers, which keeps its state moving.
    output_.ProcessSample(effects_, left, right);
    if (haveOutputs) {
      outputs[0][offset + i] = left;
      outputs[1][offset + i] = right;
    }
    peakLeft = std::max(peakLeft, static_cast<float>(std::fabs(left)));
    peakRight = std::max(peakRight, static_cast<float>(std::fabs(right)));
  }
  // Queue offsets are compared with positions inside the piece, so the queue is told how many
  // frames have gone by before the next one starts.
  midiQueue_.Flush(n);
  PublishSnapshot();
  RaiseMeters(peakLeft, peakRight);
}

// Swaps in the newest published Performance, if there is one. Edits waiting to be reported
// belonged to the state being replaced, so the pending snapshot is dropped.
void Kelvorin::AdoptPublishedPerformance() {
  if (!publishedIn_.Update()) return;
  audioPerf_ = publishedIn_.Read();
  takenGeneration_ = audioPerf_.generation;
  appliedSequence_ = audioPerf_.sequence;
  publishPending_ = false;
  // Must come before perfModeAudio_ changes: ReleaseHeldNotes uses it to choose the engines, and
  // the held notes were started under the old mode.
  ReleaseHeldNotes();
  if (auto* arp = effects_.activeArpeggiator()) arp->reset();
  singleEngine_.AllNotesOff();
  perfEngine_.Reset();
  // Loading is tried only when enabled, and a failed load leaves the plug-in in Single mode.
  perfModeAudio_ = audioPerf_.enabled && perfEngine_.LoadPerformance(audioPerf_.state);
  // Clears what the resampler and the analog stage still hold of the old sound.
  resampler_.Clear();
  analogOut_.Clear();
}

void Kelvorin::ApplyQueuedCommands() {
  bool consumed = false;
  uint64_t lastSequence = 0;
  // Takes at most 256 commands per piece, which bounds the work on the audio thread; the rest wait
  // for the next piece.
  for (int i = 0; i < 256; ++i) {
    uint64_t sequence = 0;
    const vzor::PerformanceCommand* command = commandQueue_.Front(&sequence);
    if (!command) break;
    // The command stays at the front and is tried again in the next piece. Later ones wait behind
    // it, so the order of edits is kept.
    if (perfEngine_.ApplyCommand(*command, audioPerf_) == 2) break;  // for a generation not adopted yet
    commandQueue_.PopFront();
    lastSequence = sequence;
    consumed = true;
  }
  if (consumed) {
    // The maximum keeps the number from going back when the adopted Performance already carried a
    // higher one.
    appliedSequence_ = std::max(appliedSequence_, lastSequence);
    publishPending_ = true;
  }
}

// Sends out at most one snapshot per piece, however many commands were applied. In Single mode the
// pending flag stays set; a Performance adopted meanwhile clears it.
void Kelvorin::PublishSnapshot() {
  if (!publishPending_ || !perfModeAudio_) return;
  vzor::AudioPerformanceSnapshot& slot = snapshotOut_.WriteSlot();
  slot.state = audioPerf_.state;
  slot.generation = takenGeneration_;
  slot.snapshotCounter = ++snapshotCounter_;
  slot.appliedSequence = appliedSequence_;
  snapshotOut_.Publish();
  publishPending_ = false;
}

void Kelvorin::RaiseMeters(float left, float right) {
  const float peaks[2] = {left, right};
  for (size_t c = 0; c < 2; ++c) {
    float seen = meters_[c].load(std::memory_order_relaxed);
    // Raises the meter to the peak but never lowers it. When another thread changes the value in
    // between, the exchange fails and loads the new one into seen, and the loop ends once that is
    // no smaller than the peak.
    while (peaks[c] > seen && !meters_[c].compare_exchange_weak(seen, peaks[c], std::memory_order_relaxed)) {
    }
  }
}

// Brings lastArp_ up to date and generates the events of one piece, with offsets counted from its
// start. Notes are released before the switch, because the new arpeggiator won't send note-offs
// for what the old one started.
void Kelvorin::UpdateArpeggiator(int nFrames, int offsetInHostBlock) {
  vzor::dsp::Arpeggiator* active = effects_.activeArpeggiator();
  if (active != lastArp_) {
    ReleaseHeldNotes();
    if (active) {
      singleEngine_.AllNotesOff();
      if (perfModeAudio_) perfEngine_.Reset();
      active->reset();
    }
    lastArp_ = active;
    // Read after reset() above, so that this reset doesn't look like a new one in the next piece.
    lastArpResetCount_ = active ? active->resetCount() : 0;
  } else if (active && active->resetCount() != lastArpResetCount_) {
    ReleaseHeldNotes();
    lastArpResetCount_ = active->resetCount();
  }
  arpEventNext_ = 0;
  // A piece of a longer host block starts that many beats after the block.
  double beats = GetPPQPos();
  const double rate = GetSampleRate();
  // At 120 BPM and 48000 Hz, a piece that starts 512 frames in lies 512 * 120 / (60 * 48000) =
  // 0.0213 beats after the block.
  if (offsetInHostBlock > 0 && rate > 0.0) beats += offsetInHostBlock * GetTempo() / (60.0 * rate);
  arpEventCount_ = active ? active->generateBlockEvents(nFrames, arpEvents_.data(), kMaxArpEvents, beats,
                                                        GetTransportIsRunning())
                          : 0;
  // PlayArpEvents indexes the array by this count, so it must stay within the array's limit.
  arpEventCount_ = std::clamp(arpEventCount_, 0, kMaxArpEvents);
}

// Keeps one bit per channel for each note. Starting the same note twice on one channel sets the
// same bit, so a single release clears it.
void Kelvorin::RecordArpNoteOn(int note, int channel) {
  arpNotes_[static_cast<size_t>(note & 0x7F)] |= static_cast<uint16_t>(1u << (channel & 0x0F));
}

// Finds the channel for a note-off by what was recorded, not by the event's own channel. If
// several hold the note, the lowest goes first; mask & (mask - 1) removes just that bit.
int Kelvorin::TakeArpNoteChannel(int note) {
  uint16_t& mask = arpNotes_[static_cast<size_t>(note & 0x7F)];
  if (mask == 0) return -1;
  const int channel = __builtin_ctz(mask);
  mask = static_cast<uint16_t>(mask & (mask - 1));
  return channel;
}

void Kelvorin::ReleaseHeldNotes() {
  for (int note = 0; note < 128; ++note) {
    uint16_t mask = arpNotes_[static_cast<size_t>(note)];
    while (mask) {
      const int channel = __builtin_ctz(mask);
      mask = static_cast<uint16_t>(mask & (mask - 1));
      // The single engine gets a note-off in both modes, once for each recorded channel; the
      // Performance engine only while its mode is on.
      singleEngine_.NoteOff(note);
      if (perfModeAudio_) perfEngine_.NoteOff(channel, note);
    }
    arpNotes_[static_cast<size_t>(note)] = 0;
  }
}

void Kelvorin::PlayArpEvents(int upTo) {
  // Stops at the first event later than upTo, so it relies on the events being in order of offset.
  while (arpEventNext_ < arpEventCount_ && arpEvents_[static_cast<size_t>(arpEventNext_)].offset <= upTo) {
    const vzor::dsp::ArpEvent& e = arpEvents_[static_cast<size_t>(arpEventNext_++)];
    const int note = e.note & 0x7F;
    if (e.isNoteOn) {
      // Adding 0.5 rounds to the nearest step: 0.5 gives 64, where plain truncation would give 63.
      const int velocity = static_cast<int>(127.0 * e.velocity + 0.5);
      if (perfModeAudio_) {
        perfEngine_.NoteOn(e.channel & 0x0F, note, velocity);
      } else {
        singleEngine_.NoteOn(note, velocity);
      }
      RecordArpNoteOn(note, e.channel);
    } else {
      const int channel = TakeArpNoteChannel(note);
      if (!perfModeAudio_) {
        singleEngine_.NoteOff(note);
      } else if (channel >= 0) {
        perfEngine_.NoteOff(channel, note);
      }
    }
  }
}

// Plays the queued messages due by upTo. Notes go to the arpeggiator if one is active, whatever
// the mode, and otherwise straight to the engine in use.
void Kelvorin::DispatchMidiEvents(int upTo) {
  while (!midiQueue_.Empty() && midiQueue_.Peek().mOffset <= upTo) {
    const kit::IMidiMsg msg = midiQueue_.Peek();
    midiQueue_.Remove();
    uint8_t kind = msg.mStatus >> 4;
    const int channel = msg.mStatus & 0x0F;
    if (kind == kProgramChange) continue;
    // In MIDI a note-on with velocity 0 means note-off.
    if (kind == kNoteOn && msg.mData2 == 0) kind = kNoteOff;
    if (kind == kNoteOn) {
      if (lastArp_) {
        lastArp_->noteOn(msg.mData1, msg.mData2 / 127.0, channel);
      } else if (perfModeAudio_) {
        perfEngine_.NoteOn(channel, msg.mData1, msg.mData2);
      } else {
        singleEngine_.NoteOn(msg.mData1, msg.mData2);
      }
    } else if (kind == kNoteOff) {
      if (lastArp_) {
        lastArp_->noteOff(msg.mData1);
      } else if (perfModeAudio_) {
        perfEngine_.NoteOff(channel, msg.mData1);
      } else {
        singleEngine_.NoteOff(msg.mData1);
      }
    } else if (perfModeAudio_) {
      perfEngine_.HandleMidi(msg.mStatus, msg.mData1, msg.mData2);
      if (kind == kControlChange) {
        // All notes off stops the arpeggiator in a Performance as well.
        if (msg.mData1 >= 123 && lastArp_) lastArp_->reset();
        vzor::MidiMap::HandleCc(*this, msg.mData1, msg.mData2);
        if (msg.mData1 == 7) volumeShown_.store(std::clamp(msg.mData2 / 127.0, 0.0, 1.0), std::memory_order_relaxed);
      } else if (kind == kPitchBend) {
        pitchBendShown_.store(msg.PitchWheel(), std::memory_order_relaxed);
      } else if (kind == kChannelPressure) {
        breathShown_.store(msg.mData1 / 127.0, std::memory_order_relaxed);
      }
    } else {
      HandleChannelMessage(msg);
    }
  }
}

// Tells whether a controller has been assigned in one of the three tables. HandleChannelMessage
// then skips its built-in meaning.
bool Kelvorin::ControllerClaimed(int controller) const {
  for (const auto& cc : learnedCc_) {
    if (cc.load(std::memory_order_relaxed) == controller) return true;
  }
  for (const auto& cc : presetStepCc_) {
    if (cc.load(std::memory_order_relaxed) == controller) return true;
  }
  for (const auto& cc : mixerCc_) {
    if (cc.load(std::memory_order_relaxed) == controller) return true;
  }
  return false;
}

void Kelvorin::HandleChannelMessage(const kit::IMidiMsg& msg) {
  const uint8_t kind = msg.mStatus >> 4;
  if (kind == kPitchBend) {
    pitchBendShown_.store(msg.PitchWheel(), std::memory_order_relaxed);
    // Data byte 0 gives -1.0, 64 gives 0.0 and 127 gives 0.984, so the upward bend stops just
    // short of 1.
    singleEngine_.SetPitchBend((msg.mData2 - 64) / 64.0);  // the engine bends by the top seven bits
    return;
  }
  if (kind == kChannelPressure) {
    const double breath = msg.mData1 / 127.0;
    breathShown_.store(breath, std::memory_order_relaxed);
    singleEngine_.SetBreath(breath);
    return;
  }
  if (kind != kControlChange) return;
  const int controller = msg.mData1;
  const double v = msg.mData2 / 127.0;
  // Controllers from 120 on can't be claimed, so an assignment never takes them over.
  const bool claimed = controller < 120 && ControllerClaimed(controller);
  if (!claimed) {
    switch (controller) {
      case 1:
        modWheelShown_.store(v, std::memory_order_relaxed);
        singleEngine_.SetModWheel(v);
        break;
      case 2:
        breathShown_.store(v, std::memory_order_relaxed);
        singleEngine_.SetBreath(v);
        break;
      case 4:
        // Kept, like the volume and the portamento switch, because OnReset hands them to the
        // single engine again after resetting it.
        ccFoot_ = v;
        singleEngine_.SetFoot(v);
        break;
      case 5: {
        kit::IParam& param = *GetParam(kPortamentoTimeParam);
        param.Set(vzor::PortamentoTimeFromCc(msg.mData2));
        OnParamChange(kPortamentoTimeParam);
        // The value is read back from the parameter after Set, so the queue carries what the
        // parameter really holds.
        paramFifo_.Push({kPortamentoTimeParam, param.GetNormalized()});
        break;
      }
      case 7:
        volumeShown_.store(std::clamp(v, 0.0, 1.0), std::memory_order_relaxed);
        ccVolume_ = std::clamp(v, 0.0, 1.0);
        singleEngine_.SetVolume(ccVolume_);
        break;
      case 64:
        // 64 / 127 is 0.504 and counts as pressed; 63 / 127 is 0.496 and doesn't.
        singleEngine_.SetSustain(v >= 0.5);
        break;
      case 65:
        portamentoSwitch_ = v >= 0.5;
        singleEngine_.SetPortamentoSwitch(portamentoSwitch_);
        break;
      default:
        break;
    }
  }
  if (controller >= 123) {
    if (lastArp_) lastArp_->reset();
    singleEngine_.AllNotesOff();
  }
  // Reached by claimed and unclaimed controllers alike, since a claimed one has skipped only the
  // switch above.
  vzor::MidiMap::HandleCc(*this, controller, msg.mData2);
}

void Kelvorin::ApplyPolyphonyChange() {
  const int32_t requested = requestedVoices_.load(std::memory_order_relaxed);
  if (requested == voicesInForce_) return;
  voicesInForce_ = requested;
  // Releases the arpeggiator's notes while the voices that play them are still in place.
  ReleaseHeldNotes();
  singleEngine_.SetPolyphony(requested);
  // One chip per eight voices, rounded up and kept within 1 to 4: 8 voices give 1, 9 give 2, and
  // 40 would give 5 but are held to 4.
  const int chips = std::clamp((requested + 7) / 8, 1, 4);
  // With the same number of chips the Performance engine isn't reset, so its notes can go on.
  if (chips == perfEngine_.ChipCount()) return;
  perfEngine_.Reset();
  perfEngine_.SetChipCount(chips);
  perfEngine_.AssignChips();
}

// Needs preparedBlock_ and the resampler's ratio for the current rate, so it follows Prepare in
// OnReset. With 512 frames and a ratio of 1.1, the chip buffers get 564 samples plus
// kChipBufferExtra.
void Kelvorin::SizeRenderBuffers() {
  const auto chipSamples = static_cast<size_t>(std::ceil(preparedBlock_ * resampler_.Ratio())) + kChipBufferExtra;
  chipLeft_.assign(chipSamples, 0.0f);
  chipRight_.assign(chipSamples, 0.0f);
  hostLeft_.assign(static_cast<size_t>(preparedBlock_), 0.0f);
  hostRight_.assign(static_cast<size_t>(preparedBlock_), 0.0f);
}

// Prepares everything that depends on the sample rate or the block size. The order matters:
// buffers are sized after the resampler, and the kept controllers are applied after the engine's
// reset and the parameters.
void Kelvorin::OnReset() {
  vzor::AudioThreadScope scope(this);
  const double rate = GetSampleRate();
  vzor::Logger::Instance().Printf("OnReset: sampleRate=%.1f", rate);
  for (auto& m : meters_) m.store(0.0f, std::memory_order_relaxed);
  midiQueue_.Clear();

  // The fallback of 512 also keeps the step in ProcessBlock above zero when the host gives no
  // block size.
  preparedBlock_ = GetBlockSize() > 0 ? GetBlockSize() : 512;
  resampler_.Prepare(rate, preparedBlock_);
  SizeRenderBuffers();
  resampler_.Clear();
  analogOut_.Clear();
  analogOutClearPending_ = false;

  if (perfModeAudio_) perfEngine_.LoadPerformance(audioPerf_.state);
  singleEngine_.Reset();

  // Rounds to whole samples, so 10.4 gives 10 and 10.5 gives 11; the host is told only when the
  // result differs from the last report.
  const int latency = static_cast<int>(resampler_.Latency() + 0.5);
  if (latency != reportedLatency_) {
    SetLatency(latency);
    reportedLatency_ = latency;
  }

  // Prepares and resets the chain, sets the bypass flags and applies every
  // slot's values again (those derived from the rate change with it).
  fxHandover_.prepareChain(effects_, rate);

  ApplyAllParams();
  singleEngine_.SetVolume(ccVolume_);
  singleEngine_.SetFoot(ccFoot_);
  singleEngine_.SetPortamentoSwitch(portamentoSwitch_);
  output_.Prepare(rate);  // DC blocker, smoothing and no ramp after a reset
  RefreshLearnedControllers(true);
  vzor::Logger::Instance().Printf("OnReset: done (native=%.3f Hz, ratio=%.4f, latency=%d)", vzor::Resampler::kChipRate,
                                  resampler_.Ratio(), latency);
}
