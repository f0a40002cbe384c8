// The audio side: the block's input (parameter queues, MIDI mapping, events,
// transport), the render in pieces of the prepared size, the 32-bit
// conversion and the MIDI output as events. Audio thread; allocates nothing.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "formats/vst3/vst3_component.h"
#include "plugin/audio_thread_scope.h"
#include "kit/plugin.h"

namespace vst3 {
namespace {

// Rounds to the nearest step after clamping: 0.5 gives 63.5 and so 64, and 1.2 gives 127.
uint8_t To7Bit(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 127.0)); }

// Clears n frames in each channel that has a buffer, in the host's sample size, and marks the
// channels silent. With no frames the flags are left as they were.
void SilenceOutputs(ProcessData& data, int n) {
  if (data.outputs == nullptr || n <= 0) return;
  for (int32 b = 0; b < data.numOutputs; ++b) {
    AudioBusBuffers& bus = data.outputs[b];
    for (int32 c = 0; c < bus.numChannels; ++c) {
      if (data.symbolicSampleSize == kSample64) {
        if (bus.channelBuffers64 && bus.channelBuffers64[c]) std::fill_n(bus.channelBuffers64[c], n, 0.0);
      } else if (bus.channelBuffers32 && bus.channelBuffers32[c]) {
        std::fill_n(bus.channelBuffers32[c], n, 0.0f);
      }
    }
    // One bit per channel: 2 channels give (1 << 2) - 1 = 3. Shifting a 64-bit value by 64 is
    // undefined, hence the separate case for 64 channels and more.
    bus.silenceFlags = bus.numChannels >= 64 ? ~uint64{0} : ((uint64{1} << bus.numChannels) - 1);
  }
}

}  // namespace

// The list has a fixed size so that the audio thread needn't allocate. A message beyond
// kMaxBlockMidi is dropped and counted, and the earlier ones are kept.
void Vst3Component::AddMidi(const kit::IMidiMsg& msg) {
  if (mNBlockMidi >= kMaxBlockMidi) {
    mDroppedIn.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  mBlockMidi[static_cast<size_t>(mNBlockMidi++)] = msg;
}

// Each optional field is copied only when its state bit says the host filled it in; otherwise the
// kit's default stands. The sample position has no such bit, being valid in VST3 whenever there is
// a context.
void Vst3Component::ReadTransport(const ProcessContext* context) {
  kit::TimeInfo t;  // the kit's defaults without a context: 120 bpm, stopped
  if (context != nullptr) {
    t.samplePos = context->projectTimeSamples;
    if (context->state & kTempoValid) t.tempo = context->tempo;
    if (context->state & kProjectTimeMusicValid) t.ppqPos = context->projectTimeMusic;
    if (context->state & kTimeSigValid) {
      t.numerator = context->timeSigNumerator;
      t.denominator = context->timeSigDenominator;
    }
    t.transportIsRunning = (context->state & kPlaying) != 0;
  }
  mPlug->SetTimeInfo(t);
}

// Sorts the host's input into two kinds: mapping points and events become entries of the block's
// MIDI and SysEx lists, while plug-in parameters are set at once. Offsets are stored as the host
// gave them; process clamps them before RenderPiece reads the lists.
void Vst3Component::ReadInput(ProcessData& data) {
  if (IParameterChanges* changes = data.inputParameterChanges) {
    const int32 nQueues = changes->getParameterCount();
    for (int32 q = 0; q < nQueues; ++q) {
      IParamValueQueue* queue = changes->getParameterData(q);
      if (queue == nullptr) continue;
      const ParamID id = queue->getParameterId();
      const int32 nPoints = queue->getPointCount();
      if (nPoints <= 0) continue;
      if (id >= kMidiMapFirstId && id < kMidiMapFirstId + kMidiMapParams) {
        // Every point is a MIDI message at its offset.
        const int k = static_cast<int>(id - kMidiMapFirstId);
        // Counted from 0, as the low four bits of a MIDI status byte need it: channel 2 makes a
        // control change 0xB2.
        const uint8_t channel = static_cast<uint8_t>(k / kMidiMapControllers);
        const int controller = k % kMidiMapControllers;
        // Starts from the stored value, so a queue whose points are all unusable writes back what
        // was there.
        double last = MappingValue(id);
        for (int32 i = 0; i < nPoints; ++i) {
          int32 offset = 0;
          ParamValue v = 0.0;
          if (queue->getPoint(i, offset, v) != kResultOk || !std::isfinite(v)) continue;
          v = std::clamp(v, 0.0, 1.0);
          last = v;
          if (controller == kPitchBend) {
            // 0.5 is the centre (8192); 1 gives 16383, both data bytes 127.
            const int bend = static_cast<int>(std::lround(v * 16383.0));
            // The 14 bits go out low part first: 8192 becomes the data bytes 0 and 64.
            AddMidi({offset, static_cast<uint8_t>(0xE0 | channel), static_cast<uint8_t>(bend & 0x7F),
                     static_cast<uint8_t>(bend >> 7)});
          } else if (controller == kAfterTouch) {
            // Channel pressure has a single data byte, so the second stays 0.
            AddMidi({offset, static_cast<uint8_t>(0xD0 | channel), To7Bit(v), 0});
          } else {
            AddMidi({offset, static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(controller), To7Bit(v)});
          }
        }
        // Keeps the controller's view in step with what was played, so getParamNormalized reports
        // the last usable point.
        mMappingValues[k].store(last, std::memory_order_relaxed);
        continue;
      }
      // Skips ids that belong to neither group. The check also bounds the index into mOutPending
      // below.
      if (id >= static_cast<ParamID>(mPlug->NParams())) continue;
      // A plug-in parameter takes the last point of the block. The host's
      // value is newer than a change of ours still to report.
      int32 offset = 0;
      ParamValue v = 0.0;
      if (queue->getPoint(nPoints - 1, offset, v) == kResultOk && std::isfinite(v)) {
        // WriteOutputParams runs after this in the same block, so clearing the flag here keeps the
        // older value from being sent back to the host.
        mOutPending[id].store(false, std::memory_order_relaxed);
        mPlug->SetParameterValueFromHost(static_cast<int>(id), v);
      }
    }
  }

  if (IEventList* events = data.inputEvents) {
    const int32 n = events->getEventCount();
    for (int32 i = 0; i < n; ++i) {
      Event e{};
      if (events->getEvent(i, e) != kResultOk || e.busIndex != 0) continue;
      switch (e.type) {
        case kNoteOnEvent: {
          // The channel is merged into the status byte with a bitwise or, so one above 15 would
          // change the kind of message. Such events are left out, as are pitches that don't fit in
          // 7 bits.
          if (e.noteOn.channel < 0 || e.noteOn.channel > 15 || e.noteOn.pitch < 0 || e.noteOn.pitch > 127) break;
          // A note-on stays one: velocity 0 would end the note in MIDI.
          const uint8_t vel = std::max<uint8_t>(To7Bit(e.noteOn.velocity), 1);
          AddMidi({e.sampleOffset, static_cast<uint8_t>(0x90 | e.noteOn.channel),
                   static_cast<uint8_t>(e.noteOn.pitch), vel});
          break;
        }
        case kNoteOffEvent:
          if (e.noteOff.channel < 0 || e.noteOff.channel > 15 || e.noteOff.pitch < 0 || e.noteOff.pitch > 127)
            break;
          AddMidi({e.sampleOffset, static_cast<uint8_t>(0x80 | e.noteOff.channel),
                   static_cast<uint8_t>(e.noteOff.pitch), To7Bit(e.noteOff.velocity)});
          break;
        case kPolyPressureEvent:
          if (e.polyPressure.channel < 0 || e.polyPressure.channel > 15 || e.polyPressure.pitch < 0 ||
              e.polyPressure.pitch > 127)
            break;
          AddMidi({e.sampleOffset, static_cast<uint8_t>(0xA0 | e.polyPressure.channel),
                   static_cast<uint8_t>(e.polyPressure.pitch), To7Bit(e.polyPressure.pressure)});
          break;
        case kDataEvent:
          // The size limit comes from the cast below, where the kit's message takes a signed
          // 32-bit length.
          if (e.data.type != kMidiSysEx || e.data.bytes == nullptr || e.data.size == 0 ||
              e.data.size > static_cast<uint32>(INT32_MAX))
            break;
          if (mNBlockSysEx >= kMaxBlockSysEx) {
            mDroppedIn.fetch_add(1, std::memory_order_relaxed);
            break;
          }
          // The host's bytes stay valid until process returns.
          mBlockSysEx[static_cast<size_t>(mNBlockSysEx++)] =
              kit::ISysEx(e.sampleOffset, e.data.bytes, static_cast<int32_t>(e.data.size));
          break;
        default: break;  // other kinds carry nothing for this instrument
      }
    }
  }
}

tresult Vst3Component::process(ProcessData& data) {
  // The host's parameter points are the audio thread's own changes: applied
  // as such (an effect type takes the spare lines and switches in this
  // block), never with the storage work of a change from another thread.
  vzor::AudioThreadScope audioThread(dynamic_cast<const void*>(mPlug.get()));
  // The lists and the outgoing SysEx buffer start empty in each block. Only the counters are
  // reset; entries beyond them are stale and must not be read.
  mNBlockMidi = 0;
  mNBlockSysEx = 0;
  mSysExOutUsed = 0;
  // Set for the length of this call only. SendMidiMsg and SendSysEx take null to mean that there
  // is nowhere to send, so each return path below clears it again.
  mOutEvents = data.outputEvents;
  const int n = std::max(data.numSamples, 0);
  ReadTransport(data.processContext);
  // Input comes before the output parameters, so that a host value can cancel a pending report of
  // the same parameter.
  ReadInput(data);
  WriteOutputParams(data.outputParameterChanges);
  // Offsets outside the block go to its edge.
  const int lastFrame = std::max(n - 1, 0);
  // In a block of 64 frames an offset of 70 becomes 63 and one of -2 becomes 0. Without this
  // RenderPiece would find no piece for the event and it would be lost. An empty block puts all
  // offsets at 0.
  for (int i = 0; i < mNBlockMidi; ++i) mBlockMidi[static_cast<size_t>(i)].mOffset = std::clamp(mBlockMidi[static_cast<size_t>(i)].mOffset, 0, lastFrame);
  for (int i = 0; i < mNBlockSysEx; ++i) mBlockSysEx[static_cast<size_t>(i)].mOffset = std::clamp(mBlockSysEx[static_cast<size_t>(i)].mOffset, 0, lastFrame);

  // An inactive component has already taken its parameter values and transport. The MIDI gathered
  // above isn't played, and the next block's reset discards it.
  if (!mActive) {
    SilenceOutputs(data, n);
    mOutEvents = nullptr;
    return kResultOk;
  }
  if (n == 0) {
    // Parameter changes and events are applied; nothing is rendered.
    RenderPiece(data, 0, 0);
  } else {
    // The scratch buffers set the largest piece, so they must have a nonzero size by now or the
    // loop wouldn't advance. With 1024 frames of scratch, a block of 2500 is rendered as 1024,
    // 1024 and 452.
    const int piece = static_cast<int>(mScratch[0].size());
    for (int start = 0; start < n; start += piece) RenderPiece(data, start, std::min(piece, n - start));
  }
  if (data.outputs)
    for (int32 b = 0; b < data.numOutputs; ++b) data.outputs[b].silenceFlags = 0;
  mOutEvents = nullptr;
  return kResultOk;
}

// Reports changed plug-in parameters to the host. mOutAny is a quick hint that spares the scan in
// quiet blocks; mOutPending holds one flag per parameter.
void Vst3Component::WriteOutputParams(IParameterChanges* changes) {
  // Without a list (a host may pass none) the changes wait for one.
  if (changes == nullptr || !mOutAny.exchange(false, std::memory_order_acq_rel)) return;
  const int n = mPlug->NParams();
  for (int i = 0; i < n; ++i) {
    const auto k = static_cast<size_t>(i);
    // The flag is taken down before the value is read, so one raised again in between stays up for
    // the next block.
    if (!mOutPending[k].exchange(false, std::memory_order_acq_rel)) continue;
    const ParamID id = static_cast<ParamID>(i);
    int32 index = 0;
    IParamValueQueue* queue = changes->addParameterData(id, index);
    if (queue == nullptr || queue->addPoint(0, mOutValues[k].load(std::memory_order_relaxed), index) != kResultOk) {
      // The host's list is full: the next block tries again.
      mOutPending[k].store(true, std::memory_order_relaxed);
      mOutAny.store(true, std::memory_order_relaxed);
    }
  }
}

// Renders n frames from start. It picks the messages that fall in this stretch, makes their
// offsets relative to it, and runs the plug-in into the host's buffers or the scratch. With pieces
// of 1024, a message at 1500 goes to the second piece at 476.
void Vst3Component::RenderPiece(ProcessData& data, int start, int n) {
  const int end = start + n;
  int nMidi = 0, nSysEx = 0;
  for (int i = 0; i < mNBlockMidi; ++i) {
    const kit::IMidiMsg& m = mBlockMidi[static_cast<size_t>(i)];
    // The window is half-open, so a message on a border belongs to one piece only. With n == 0 the
    // window is empty and would admit nothing, hence the extra case that lets an empty block
    // deliver its events.
    if (m.mOffset >= start && (m.mOffset < end || n == 0)) {
      kit::IMidiMsg& out = mPieceMidi[static_cast<size_t>(nMidi++)];
      out = m;
      out.mOffset -= start;
    }
  }
  for (int i = 0; i < mNBlockSysEx; ++i) {
    const kit::ISysEx& s = mBlockSysEx[static_cast<size_t>(i)];
    if (s.mOffset >= start && (s.mOffset < end || n == 0)) {
      kit::ISysEx& out = mPieceSysEx[static_cast<size_t>(nSysEx++)];
      out = s;
      out.mOffset -= start;
    }
  }

  AudioBusBuffers* bus = (data.outputs != nullptr && data.numOutputs > 0) ? &data.outputs[0] : nullptr;
  const int nChannels = bus ? std::min(bus->numChannels, 2) : 0;
  // The plug-in renders in 64 bits to two channels, so it can write straight to the host only if
  // both 64-bit buffers exist. A mono bus, a missing buffer or a 32-bit host goes through the
  // scratch.
  const bool direct64 = data.symbolicSampleSize == kSample64 && nChannels == 2 && bus->channelBuffers64 &&
                        bus->channelBuffers64[0] && bus->channelBuffers64[1];
  double* outs[2];
  if (direct64) {
    outs[0] = bus->channelBuffers64[0] + start;
    outs[1] = bus->channelBuffers64[1] + start;
  } else {
    // The scratch is filled from its beginning for each piece; start is applied when copying out.
    outs[0] = mScratch[0].data();
    outs[1] = mScratch[1].data();
  }
  // Must be set before the plug-in runs, because messages it sends during the call get their block
  // offset from it.
  mPieceStart = start;
  mPlug->ProcessHostBlock(nullptr, outs, n, mPieceMidi.data(), nMidi, mPieceSysEx.data(), nSysEx);
  if (direct64 || bus == nullptr) return;
  for (int c = 0; c < nChannels; ++c) {
    if (data.symbolicSampleSize == kSample64) {
      if (bus->channelBuffers64 && bus->channelBuffers64[c]) std::copy_n(outs[c], n, bus->channelBuffers64[c] + start);
    } else if (bus->channelBuffers32 && bus->channelBuffers32[c]) {
      float* dest = bus->channelBuffers32[c] + start;
      for (int i = 0; i < n; ++i) dest[i] = static_cast<float>(outs[c][i]);
    }
  }
}

// --- MIDI out, audio thread. ---

bool Vst3Component::SendMidiMsg(const kit::IMidiMsg& msg) {
  // There is an event list only while process runs and the host supplied one.
  if (mOutEvents == nullptr) return false;
  Event e{};
  e.busIndex = 0;
  // The plug-in counts from the start of its piece, the host from the start of the block: 476 in a
  // piece that starts at 1024 is sent as 1500.
  e.sampleOffset = mPieceStart + msg.mOffset;
  const int16 channel = static_cast<int16>(msg.Channel());
  switch (msg.StatusMsg()) {
    case kit::IMidiMsg::kNoteOn:
      if (msg.mData2 == 0) {  // a note-on of velocity 0 ends the note
        e.type = kNoteOffEvent;
        e.noteOff = {channel, static_cast<int16>(msg.mData1), 0.0f, -1, 0.0f};
      } else {
        e.type = kNoteOnEvent;
        // Velocity goes back to 0..1, so 127 gives 1.0. The -1 says that the note has no id of its
        // own.
        e.noteOn = {channel, static_cast<int16>(msg.mData1), 0.0f, msg.mData2 / 127.0f, 0, -1};
      }
      break;
    case kit::IMidiMsg::kNoteOff:
      e.type = kNoteOffEvent;
      e.noteOff = {channel, static_cast<int16>(msg.mData1), msg.mData2 / 127.0f, -1, 0.0f};
      break;
    case kit::IMidiMsg::kPolyAftertouch:
      e.type = kPolyPressureEvent;
      e.polyPressure = {channel, static_cast<int16>(msg.mData1), msg.mData2 / 127.0f, -1};
      break;
    case kit::IMidiMsg::kControlChange:
      e.type = kLegacyMIDICCOutEvent;
      e.midiCCOut = {msg.mData1, static_cast<int8>(channel), static_cast<int8>(msg.mData2), 0};
      break;
    case kit::IMidiMsg::kChannelAftertouch:
      e.type = kLegacyMIDICCOutEvent;
      // The pressure is in the first data byte, unlike a control change, whose value is in the
      // second.
      e.midiCCOut = {static_cast<uint8>(kAfterTouch), static_cast<int8>(channel), static_cast<int8>(msg.mData1), 0};
      break;
    case kit::IMidiMsg::kPitchWheel:
      e.type = kLegacyMIDICCOutEvent;
      // Both data bytes are passed on, low 7 bits first, so the 14-bit position is kept.
      e.midiCCOut = {static_cast<uint8>(kPitchBend), static_cast<int8>(channel), static_cast<int8>(msg.mData1),
                     static_cast<int8>(msg.mData2)};
      break;
    case kit::IMidiMsg::kProgramChange:
      e.type = kLegacyMIDICCOutEvent;
      e.midiCCOut = {static_cast<uint8>(kCtrlProgramChange), static_cast<int8>(channel),
                     static_cast<int8>(msg.mData1), 0};
      break;
    default: return false;  // system messages have no VST3 event
  }
  // Counts what the host refused. Kinds without an event returned earlier and aren't counted as
  // dropped.
  if (mOutEvents->addEvent(e) != kResultOk) {
    mDroppedOut.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  return true;
}

bool Vst3Component::SendSysEx(const kit::ISysEx& msg) {
  if (mOutEvents == nullptr || msg.mData == nullptr || msg.mSize <= 0) return false;
  const size_t size = static_cast<size_t>(msg.mSize);
  // Compared by subtraction so that a large size can't overflow a sum. It relies on mSysExOutUsed
  // never exceeding the buffer size, which this check itself maintains.
  if (size > mSysExOut.size() - mSysExOutUsed) {
    mDroppedOut.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  // The bytes stay valid until process returns.
  uint8_t* bytes = mSysExOut.data() + mSysExOutUsed;
  std::memcpy(bytes, msg.mData, size);
  Event e{};
  e.busIndex = 0;
  e.sampleOffset = mPieceStart + msg.mOffset;
  e.type = kDataEvent;
  e.data = {static_cast<uint32>(size), kMidiSysEx, bytes};
  if (mOutEvents->addEvent(e) != kResultOk) {
    mDroppedOut.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  // Advanced only once the host has taken the event, so the space of a refused message is used
  // again by the next one.
  mSysExOutUsed += size;
  return true;
}

}  // namespace vst3
