// MIDI intake and dispatch on the audio thread: short messages and SysEx from
// the host, taken into the sample-accurate queue and dispatched to the
// engines, the arpeggiator and the MIDI map as the render reaches them.

#include <algorithm>
#include <cstring>

#include "plugin/kelvorin.h"
#include "plugin/param_defs.h"

namespace {

constexpr uint8_t kNoteOffStatus = 0x8;
constexpr uint8_t kNoteOnStatus = 0x9;
constexpr uint8_t kControlChangeStatus = 0xB;
constexpr uint8_t kProgramChangeStatus = 0xC;
constexpr uint8_t kChannelPressureStatus = 0xD;
constexpr uint8_t kPitchBendStatus = 0xE;
constexpr int kPortamentoTimeParam = vzor::kPortamentoTime;

// All notes off and the channel-mode messages that imply it (omni, mono, poly).
constexpr bool IsAllNotesOff(int controller) { return controller >= 123 && controller <= 127; }

}  // namespace

void Kelvorin::ProcessMidiMsg(const kit::IMidiMsg& msg) {
  // A data byte of 0x80 or more, or a data byte in the status place, is no
  // message: it would read as another controller (B0 FB 00 as all notes
  // off) and is neither played nor passed on.
  if (!msg.IsValid()) return;
  SendMidiMsg(msg);  // MIDI thru of every short message, at its own length
  switch (msg.mStatus >> 4) {
    case kNoteOffStatus:
    case kNoteOnStatus:
    case kControlChangeStatus:
    case kChannelPressureStatus:
    case kPitchBendStatus:
      midi_.midiQueue.Add(msg);
      break;
    default:
      break;  // program changes, key pressure and system messages
  }
}

void Kelvorin::ProcessSysEx(const kit::ISysEx& msg) {
  if (!msg.mData || msg.mSize < 1 || msg.mSize > vzor::HostSysExSlot::kMaxBytes) return;
  hardware_.hostSysEx.PushWith([&msg](vzor::HostSysExSlot& slot) {
    slot.offset = msg.mOffset;
    slot.size = msg.mSize;
    std::memcpy(slot.data, msg.mData, static_cast<size_t>(msg.mSize));
    std::memset(slot.data + msg.mSize, 0, sizeof slot.data - static_cast<size_t>(msg.mSize));
  });
}

void Kelvorin::DispatchMidiEvents(int upTo) {
  while (!midi_.midiQueue.Empty() && midi_.midiQueue.Peek().mOffset <= upTo) {
    const kit::IMidiMsg msg = midi_.midiQueue.Peek();
    midi_.midiQueue.Remove();
    uint8_t kind = msg.mStatus >> 4;
    const int channel = msg.mStatus & 0x0F;
    if (kind == kProgramChangeStatus) continue;
    if (kind == kNoteOnStatus && msg.mData2 == 0) kind = kNoteOffStatus;
    if (kind == kNoteOnStatus) {
      if (arp_.lastArp) {
        arp_.lastArp->noteOn(msg.mData1, msg.mData2 / 127.0, channel);
      } else if (perf_.perfModeAudio) {
        engines_.perfEngine.NoteOn(channel, msg.mData1, msg.mData2);
      } else {
        engines_.singleEngine.NoteOn(msg.mData1, msg.mData2);
      }
    } else if (kind == kNoteOffStatus) {
      if (arp_.lastArp) {
        arp_.lastArp->noteOff(msg.mData1);
      } else if (perf_.perfModeAudio) {
        engines_.perfEngine.NoteOff(channel, msg.mData1);
      } else {
        engines_.singleEngine.NoteOff(msg.mData1);
      }
    } else if (perf_.perfModeAudio) {
      engines_.perfEngine.HandleMidi(msg.mStatus, msg.mData1, msg.mData2);
      if (kind == kControlChangeStatus) {
        // All notes off stops the arpeggiator in a Performance as well.
        if (IsAllNotesOff(msg.mData1) && arp_.lastArp) arp_.lastArp->reset();
        midiMap_.HandleCc(msg.mData1, msg.mData2);
        if (msg.mData1 == 7) {
          shown_.volumeShown.store(std::clamp(msg.mData2 / 127.0, 0.0, 1.0), std::memory_order_relaxed);
        }
      } else if (kind == kPitchBendStatus) {
        shown_.pitchBendShown.store(msg.PitchWheel(), std::memory_order_relaxed);
      } else if (kind == kChannelPressureStatus) {
        shown_.breathShown.store(msg.mData1 / 127.0, std::memory_order_relaxed);
      }
    } else {
      HandleChannelMessage(msg);
    }
  }
}

bool Kelvorin::ControllerClaimed(int controller) const { return midiMap_.Claims(controller); }

void Kelvorin::HandleChannelMessage(const kit::IMidiMsg& msg) {
  const uint8_t kind = msg.mStatus >> 4;
  if (kind == kPitchBendStatus) {
    shown_.pitchBendShown.store(msg.PitchWheel(), std::memory_order_relaxed);
    engines_.singleEngine.SetPitchBend((msg.mData2 - 64) / 64.0);  // the engine bends by the top seven bits
    return;
  }
  if (kind == kChannelPressureStatus) {
    const double breath = msg.mData1 / 127.0;
    shown_.breathShown.store(breath, std::memory_order_relaxed);
    engines_.singleEngine.SetBreath(breath);
    return;
  }
  if (kind != kControlChangeStatus) return;
  const int controller = msg.mData1;
  const double v = msg.mData2 / 127.0;
  const bool claimed = controller < 120 && ControllerClaimed(controller);
  if (!claimed) {
    switch (controller) {
      case 1:
        shown_.modWheelShown.store(v, std::memory_order_relaxed);
        engines_.singleEngine.SetModWheel(v);
        break;
      case 2:
        shown_.breathShown.store(v, std::memory_order_relaxed);
        engines_.singleEngine.SetBreath(v);
        break;
      case 4:
        midi_.ccFoot = v;
        engines_.singleEngine.SetFoot(v);
        break;
      case 5: {
        kit::IParam& param = *GetParam(kPortamentoTimeParam);
        param.Set(vzor::PortamentoTimeFromCc(msg.mData2));
        OnParamChange(kPortamentoTimeParam);
        paramFifo_.Push({kPortamentoTimeParam, param.GetNormalized()});
        break;
      }
      case 7:
        shown_.volumeShown.store(std::clamp(v, 0.0, 1.0), std::memory_order_relaxed);
        midi_.ccVolume = std::clamp(v, 0.0, 1.0);
        engines_.singleEngine.SetVolume(midi_.ccVolume);
        break;
      case 64:
        engines_.singleEngine.SetSustain(v >= 0.5);
        break;
      case 65:
        midi_.portamentoSwitch = v >= 0.5;
        engines_.singleEngine.SetPortamentoSwitch(midi_.portamentoSwitch);
        break;
      default:
        break;
    }
  }
  if (IsAllNotesOff(controller)) {
    if (arp_.lastArp) arp_.lastArp->reset();
    engines_.singleEngine.AllNotesOff();
  }
  midiMap_.HandleCc(controller, msg.mData2);
}
