// Live edits to the linked unit: voice parameters and Performance edits go
// out at once as parameter changes; tables, SYS TUNE and a whole PCED wait
// until 400 ms after the last edit, so a run of edits sends them once.

#include <cstring>
#include <memory>
#include <utility>

#include "common/log.h"
#include "hardware/hardware_link.h"
#include "sysex/hardware_encoding.h"
#include "sysex/sysex_messages.h"
#include "sysex/tx81z_records.h"
#include "sysex/unit_names.h"

namespace vzor {

namespace {

// Turns edits made on this side into SysEx for the unit. Single values go straight to the host's
// send path, while table changes, SYS TUNE and a whole PCED are only marked through Defer. Sends
// to an edit buffer are built in full and handed to SwitchUnitMode with the mode they need, and
// tables go through the send queue. Every public entry point gives up while an import job is
// active, so nothing from here gets between the job's requests and the unit's answers.
constexpr int kMasterTuneIndex = 105;
constexpr int kOperatorMaskParam = 93;

int RoundHalfAway(double v) { return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5); }

// A voice parameter change for the unit; empty for a value it has no
// parameter for.
std::vector<uint8_t> VoiceParamMessage(HardwareLinkHost& host, int n, int index) {
  const int v = RoundHalfAway(host.ParamValue(index));
  VoiceParamBlock block = VoiceParamBlock::None;
  int number = -1;
  if (index < kCommonParamBase) {
    // Operator parameters lie in consecutive groups of kOperatorParamCount, and op counts from 1:
    // index kOperatorParamCount + 2 gives row 2 of op 2.
    const int row = index % kOperatorParamCount;
    const int op = index / kOperatorParamCount + 1;
    block = OperatorParamTable[static_cast<size_t>(row)].block;
    if (block == VoiceParamBlock::None) {
      // The on/off switches travel together as the operator mask.
      VoiceParams voice{};
      host.CaptureVoice(voice);
      // One switch cannot be sent alone, so the mask is rebuilt from the whole captured voice;
      // only its low four bits, one per operator, go out.
      return BuildVcedParamChange(n, kOperatorMaskParam, OperatorEnableMask(voice) & 0x0F);
    }
    number = VoiceParamSysExNumber(op, row);
  } else {
    const VoiceParamRow& row = VoiceParamTable[static_cast<size_t>(index - kCommonParamBase)];
    block = row.block;
    number = row.byteIndex;
  }
  // An empty result tells SendVoiceParam to send nothing.
  if (number < 0) return {};
  if (block == VoiceParamBlock::Vced) return BuildVcedParamChange(n, number, v);
  if (block == VoiceParamBlock::Aced) return BuildAcedParamChange(n, number, v);
  return {};
}

}  // namespace

void HardwareLink::SendVoiceParam(int index) {
  if (ImportJobActive()) return;
  // Tested ahead of the range check, so this index reaches Defer whatever kVoiceParamCount is.
  if (index == kMasterTuneIndex) {
    Defer(kDeferSysTune);
    return;
  }
  // VoiceParamMessage indexes its tables without a check, so the range has to hold before the
  // call.
  if (index < 0 || index >= kVoiceParamCount) return;
  const std::vector<uint8_t> message = VoiceParamMessage(*host_, Channel(), index);
  if (!message.empty()) host_->SysExOut(message);
}

void HardwareLink::SendPcedParam(int number, int value) {
  // A command without a part arrives here as -1 and is dropped.
  if (number < 0) return;
  host_->SysExOut(BuildPcedParamChange(Channel(), number, value));
}

void HardwareLink::SendPerformanceEdit(const PerformanceCommand& command, bool neededProjection) {
  // Under the echo guard the change came from a received message, and sending it would return it
  // to its source.
  if (ImportJobActive() || host_->EchoGuard() || !host_->MidiOutOpen()) return;
  const int p = command.part;
  const int v = command.value;
  // Each part owns 12 consecutive parameter numbers: part 2 with k = 9 gives 33. A negative part
  // gives -1, which SendPcedParam ignores.
  const auto part = [p](int k) { return p >= 0 ? 12 * p + k : -1; };
  switch (command.kind) {
    case kCmdOutput: return SendPcedParam(part(9), v);
    case kCmdVolume: return SendPcedParam(part(8), v);
    case kCmdNoteShift: return SendPcedParam(part(7), v);
    case kCmdDetune: return SendPcedParam(part(6), v);
    case kCmdMicroTune: return SendPcedParam(part(11), v);
    case kCmdLfoSelect: return SendPcedParam(part(10), v);
    case kCmdReceiveChannel: return SendPcedParam(part(3), v);
    case kCmdLowNote: return SendPcedParam(part(4), v);
    case kCmdHighNote: return SendPcedParam(part(5), v);
    case kCmdMaxNotes: {
      // The unit sees the Performance projected onto its eight voices: when
      // the projection changes other parts, before or after the edit, only
      // the whole PCED keeps the unit in step.
      auto state = std::make_unique<PerformanceState>();
      if (host_->CopyActivePerformance(*state)) {
        const PcedRecord projected = ProjectPerformanceForHardware(state->pced);
        // neededProjection covers the edit that ends the need for a projection: the counts match
        // now, but the unit still holds the reduced ones from before.
        bool differs = neededProjection;
        // Only the note counts are compared. If a part set to 6 notes projects to 4, a single
        // parameter change would leave the unit with other counts than the projection.
        for (int i = 0; i < kPartCount; ++i) differs |= projected.parts[i].maxNotes != state->pced.parts[i].maxNotes;
        if (differs) return Defer(kDeferPced);
      }
      // Reached when the projection changed nothing or no state could be copied; a count above the
      // unit's eight voices still goes as a whole PCED, not as a parameter.
      if (v >= 9) return Defer(kDeferPced);
      return SendPcedParam(part(0), v);
    }
    case kCmdPan:
    case kCmdMute: {
      // Both send the part's output class; a muted part (output 0 here)
      // stays muted on the unit whatever its pan does.
      if (command.kind == kCmdMute && v != 0) return SendPcedParam(part(9), 0);
      auto state = std::make_unique<PerformanceState>();
      if (p < 0 || p >= kPartCount || !host_->CopyActivePerformance(*state)) return;
      // The new pan is not lost: a later unmute reads it from the state.
      if (command.kind == kCmdPan && state->pced.parts[p].output == 0) return;
      // The command carries pan shifted up by 100, so 100 is 0 and 150 is 50; the state already
      // holds the signed value.
      const int pan = command.kind == kCmdPan ? v - 100 : state->pan[p];
      return SendPcedParam(part(9), PanToOutput(pan));
    }
    case kCmdMicroTuneTable: return SendPcedParam(96, v);
    case kCmdAssignMode: return SendPcedParam(97, v);
    case kCmdEffectSelect: return SendPcedParam(98, v);
    case kCmdMicroTuneKey: return SendPcedParam(99, v);
    case kCmdEffectData: {
      // The parameter changes count 4 and 5 the other way round.
      const int pp = command.param == 4 ? 5 : command.param == 5 ? 4 : command.param;
      // The low four bits of the third byte carry the channel, so channel 2 gives 0x12. The 0x7F
      // masks keep both data bytes below 0x80, as SysEx requires.
      host_->SysExOut({0xF0, 0x43, static_cast<uint8_t>(0x10 | (Channel() & 0x0F)), 0x10, 0x7C,
                       static_cast<uint8_t>(pp & 0x7F), static_cast<uint8_t>(v & 0x7F), 0xF7});
      return;
    }
    case kCmdName:
      // The ten characters of the name have a parameter number each: position 3 goes to 103.
      if (command.param >= 0 && command.param <= 9) SendPcedParam(100 + command.param, v);
      return;
    // Only a bit is passed on for these three, not the edited value, so repeated edits of one
    // table add up to a single pending send.
    case kCmdMicroTuneOctave: return Defer(kDeferOctave);
    case kCmdMicroTuneFull: return Defer(kDeferFull);
    case kCmdProgramTable: return Defer(kDeferProgram);
    default: return;
  }
}

void HardwareLink::SendPcedToEditBuffer(const std::string& reason) {
  lastEditBufferRequest = "pced:" + reason;
  ++editBufferRequests;
  if (ImportJobActive() || !host_->MidiOutOpen()) return;
  auto state = std::make_unique<PerformanceState>();
  std::array<std::string, kPartCount> names;
  std::vector<uint8_t> bank;
  if (!host_->CopyPerformanceForUnit(*state, names, bank)) return;
  auto encoding = std::make_unique<HardwareEncoding>();
  HardwareEncodingOptions options;
  // These options encode for the edit buffer alone, with no record for the performance memory.
  options.startSlot = 0;
  options.storeToPmem = false;
  std::string error;
  // The encoder gets the voice bank only when it is complete; with none received it gets null.
  if (!EncodePerformanceForHardware(*state, names, options, bank.size() == kVmemBankBytes ? bank.data() : nullptr,
                                    *encoding, error)) {
    Logger::Instance().Printf("HardwareLink: %s -> PCED not sent (%s)", reason.c_str(), error.c_str());
    return;
  }
  Logger::Instance().Printf("HardwareLink: %s -> the PCED goes to the TX81Z edit buffer", reason.c_str());
  std::vector<std::vector<uint8_t>> messages;
  messages.push_back(BuildPcedBulk(Channel(), encoding->pcedBytes));
  // The PCED is not sent here: SwitchUnitMode holds it until the unit is in Performance mode.
  SwitchUnitMode(kUnitModePerformance, std::move(messages), reason);
}

void HardwareLink::SendVoiceToEditBuffer(const std::string& reason) {
  lastEditBufferRequest = "voice:" + reason;
  ++editBufferRequests;
  if (ImportJobActive() || !host_->MidiOutOpen()) return;
  VoiceParams voice{};
  host_->CaptureVoice(voice);
  const std::string current = host_->CurrentVoiceName();
  const std::string name = Tx81zVoiceName(current, "          ");
  uint8_t vced[kVcedBytes];
  uint8_t aced[kAcedBytes];
  EncodeVcedAced(voice, name, vced, aced);
  Logger::Instance().Printf("HardwareLink: %s -> the voice '%s' goes to the TX81Z edit buffer", reason.c_str(),
                            current.c_str());
  const int n = Channel();
  std::vector<std::vector<uint8_t>> messages;
  // ACED goes ahead of VCED, the order the TX81Z expects for a voice in two bulks. The operator
  // mask follows as a parameter change, so it applies to the voice just loaded.
  messages.push_back(BuildAcedBulk(n, aced));
  messages.push_back(BuildVcedBulk(n, vced));
  messages.push_back(BuildVcedParamChange(n, kOperatorMaskParam, OperatorEnableMask(voice) & 0x0F));
  SwitchUnitMode(kUnitModeSingle, std::move(messages), reason);
}

void HardwareLink::SendTable(const std::string& table, const std::string& reason) {
  if (ImportJobActive() || host_->EchoGuard() || !host_->MidiOutOpen()) return;
  const int n = Channel();
  std::vector<uint8_t> bulk = host_->TableSysEx(table, n);
  // Without an active Performance there is no table, and the memory protect change must not go out
  // on its own.
  if (bulk.empty()) return;
  // Only a known 0 skips the extra message; the initial -1 counts like protection that is on.
  const bool protectOff = unitMemoryProtect != 0;
  Logger::Instance().Printf("HardwareLink: %s -> the %s table goes to the TX81Z%s", reason.c_str(), table.c_str(),
                            protectOff ? " (memory protect off first)" : "");
  // Memory Protect on, or not yet seen: the unit would refuse the bulk.
  if (protectOff) QueueSend(BuildMemoryProtectChange(n, false), 150);
  // Queued behind the protect change, so the bulk cannot overtake it.
  QueueSend(std::move(bulk), 250);
}

void HardwareLink::ForwardHostSysEx(const uint8_t* data, int size) {
  if (ImportJobActive() || !host_->MidiOutOpen() || size <= 1) return;
  const SysExClassification c = ClassifySysEx(data, static_cast<size_t>(size));
  using Kind = Tx81zMessageKind;
  switch (c.kind) {
    case Kind::NotTx81z:
    case Kind::Unsupported: return;
    case Kind::PmemBulk:
    case Kind::PcedBulk:
    case Kind::ProgramTableBulk:
    case Kind::EffectBulk:
    case Kind::SysSetupBulk:
    case Kind::OctaveTuningBulk:
    case Kind::FullTuningBulk:
    case Kind::VcedBulk:
    case Kind::VmemBulk:
    case Kind::AcedBulk:
      // Bulks inside the own-send window may be the unit's answers to our
      // requests coming back through the host.
      if (Now() < ownSendUntilMs) return;
      break;
    default: break;
  }
  // A failed send returns before the flag is set, so the log line is kept for the first message
  // that really went out.
  if (!host_->SysExOut(std::vector<uint8_t>(data, data + size))) return;
  if (!forwardFirstLogged) {
    forwardFirstLogged = true;
    Logger::Instance().Printf("HardwareLink: forwarding TX81Z SysEx from the host MIDI IN to the unit (%d bytes first)", size);
  }
}

}  // namespace vzor
