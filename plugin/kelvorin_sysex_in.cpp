// The receive dispatcher: every complete SysEx message from the link's MIDI
// IN or from the host acts as it would on a TX81Z. It obeys the emulated
// system setup (basic channel, Memory Protect, Exclusive), checks checksums,
// and changes the edited voice, the Performance, the banks, the tables and
// the setup. Every message it does not apply is logged with its reason.
//
// UI thread. stateMutex is held for the Exclusive test, the decoding and
// storing of every bulk and the channel tests, and released before voice
// parameters are set (those go through the kit, which may call the host).

#include <algorithm>
#include <cinttypes>
#include <exception>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "common/clock.h"
#include "common/log.h"
#include "editor/action_reply.h"
#include "performance/performance_command.h"
#include "plugin/kelvorin.h"
#include "sysex/sysex_messages.h"
#include "sysex/tx81z_records.h"
#include "sysex/unit_names.h"

namespace {

using Kind = vzor::Tx81zMessageKind;
// Length of the output dip requested before a whole voice is rewritten, as the ACED, VCED and VMEM
// bulks do.
constexpr double kDipSeconds = 0.04;
// Caps the log lines written by LogDropped, not the dropping: after 100 lines, further messages
// are still refused, but silently.
constexpr int kMaxDroppedLines = 100;
// The operator each record slot holds: the records store operators 4, 2, 3, 1.
constexpr int kSlotOperator[4] = {4, 2, 3, 1};

// Keeps the echo guard raised while a message is applied, restored on every
// path out (an exception included).
class EchoGuardScope {
public:
  // The exchange returns the earlier state, so a scope opened while the guard is already up leaves
  // it up when it ends, where a plain store of false would lower it too early.
  explicit EchoGuardScope(std::atomic<bool>& guard) : guard_(guard), saved_(guard.exchange(true)) {}
  ~EchoGuardScope() { guard_.store(saved_); }
  // A copy would write the saved state back a second time, possibly while another scope still
  // needs the guard raised.
  EchoGuardScope(const EchoGuardScope&) = delete;
  EchoGuardScope& operator=(const EchoGuardScope&) = delete;

private:
  std::atomic<bool>& guard_;
  bool saved_;
};

// The voice index of an operator row or voice row at a record byte, or -1.
int OperatorRowAt(vzor::VoiceParamBlock block, int slot, int byte) {
  // Here byte is relative to the slot, not to the record. A slot outside 0..3 has no entry in
  // kSlotOperator and must be refused before the lookup.
  if (slot < 0 || slot > 3) return -1;
  for (int row = 0; row < vzor::kOperatorParamCount; ++row) {
    const vzor::OperatorParamRow& r = vzor::OperatorParamTable[static_cast<size_t>(row)];
    // The block must match as well as the byte, because VCED and ACED slots both count their bytes
    // from 0.
    if (r.block == block && r.byteIndex == byte) return vzor::OperatorParamIndex(kSlotOperator[slot], row);
  }
  return -1;
}
// Unlike OperatorRowAt, this takes the offset within the whole record, and the row found is
// shifted by kCommonParamBase to form the voice index.
int VoiceRowAt(vzor::VoiceParamBlock block, int byte) {
  for (int row = 0; row < vzor::kCommonParamCount; ++row) {
    const vzor::VoiceParamRow& r = vzor::VoiceParamTable[static_cast<size_t>(row)];
    if (r.block == block && r.byteIndex == byte) return vzor::kCommonParamBase + row;
  }
  return -1;
}

// Record names have a fixed length and no terminator, so the caller gives the count. Bytes outside
// 0x20..0x7E become blanks, which keeps control codes out of the log and the length unchanged.
std::string PrintableBlanked(const uint8_t* bytes, size_t count) {
  std::string name;
  for (size_t i = 0; i < count; ++i) name.push_back(bytes[i] >= 0x20 && bytes[i] <= 0x7E ? static_cast<char>(bytes[i]) : ' ');
  return name;
}

}  // namespace

// Indices out of range are ignored without a word. The parameter cases rely on this: a lookup that
// finds no row hands its -1 straight to this method.
void Kelvorin::SetVoiceParamFromTx81z(int index, int value) {
  if (index < 0 || index >= vzor::kVoiceParamCount) return;
  kit::IParam* param = GetParam(index);
  if (!param) return;
  // The value comes straight from a message or a record, so it is brought into the parameter's
  // range before it is normalized. An excessive value thus sets the nearest limit instead of being
  // refused.
  const int clamped = std::clamp(value, vzor::VoiceParamMin(index), vzor::VoiceParamMax(index));
  const double normalized = param->ToNormalized(clamped);
  SetParameterValue(index, normalized);
  SendParameterValueFromDelegate(index, normalized, true);
}

// Takes stateMutex itself, and a std::mutex cannot be locked twice by one thread, so call it
// before taking the lock. A basic channel of 16 means omni: it accepts any channel from 0 to 15,
// while a basic channel of 2 accepts only 2. A message without a valid channel fails even in omni.
bool Kelvorin::IsOnBasicChannel(const vzor::SysExClassification& c) {
  std::lock_guard<std::mutex> lock(library_.stateMutex);
  const int basic = library_.model.programReceive.basicChannel;
  return c.channel >= 0 && c.channel <= 15 && (basic == 16 || basic == c.channel);
}

// Some callers hold stateMutex, so this must not lock it. It touches only the hardware state and
// the logger.
void Kelvorin::LogDropped(const char* reason, const uint8_t* data, int size) {
  vzor::SysExInState& s = hardware_.sysExIn;
  if (s.droppedLines >= kMaxDroppedLines) return;
  ++s.droppedLines;
  // Replaces bytes beyond a short or null message with 0, so the three header bytes can be printed
  // for input of any length.
  const auto at = [&](int i) { return data && i < size ? data[i] : 0; };
  vzor::Logger::Instance().Printf("SysExIn: dropped (%s, %d bytes, hdr=%02X %02X %02X)", reason, size, at(1), at(2), at(3));
}

// One flag serves all message kinds, so a single line is written for the first message, whatever
// its kind. Channels count from 0 inside and from 1 in the log.
void Kelvorin::FirstLog(const char* name, int channel) {
  if (hardware_.sysExIn.firstAccepted) return;
  hardware_.sysExIn.firstAccepted = true;
  vzor::Logger::Instance().Printf("SysExIn: first message accepted (%s, ch=%d)", name, channel + 1);
}

// The tests run in a fixed order: a running import takes everything first, then mode announcements
// and the answer to a probe are taken out, then the Exclusive switch is obeyed. Only what passes
// all of them reaches DispatchSysEx.
void Kelvorin::SysExIn(const uint8_t* data, int size, bool fromPort) {
  ++hardware_.sysExInCount;
  if (data && size > 0) hardware_.lastSysExIn.assign(data, data + size);
  const vzor::SysExClassification c = vzor::ClassifySysEx(data, size > 0 ? static_cast<size_t>(size) : 0);
  // Stays raised until this method returns, so it also covers the parameter changes made inside
  // DispatchSysEx.
  EchoGuardScope guard(editor_.sysexEchoGuard);
  vzor::HardwareLink& link = hardware_.hardwareLink;
  // While an import runs, nothing may change the plugin's own state. Messages from the port go to
  // the import as replies, and messages from the host end here.
  if (link.ImportJobActive()) {
    if (fromPort) link.OnImportReply(data, size, Now());
    return;
  }
  if (fromPort && link.OnModeAnnouncement(static_cast<int>(c.kind))) return;
  // This must come before the Exclusive test and the dispatch. The answer describes the connected
  // unit, and the ordinary system setup case would write it into the emulated setup instead. A
  // message from the host counts as the answer only until ownSendUntilMs.
  if (c.kind == Kind::SysSetupBulk && c.checksumOk && link.probeAwaitingReply &&
      (fromPort || Now() < link.ownSendUntilMs)) {
    ApplyProbeAnswer(c.data);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(library_.stateMutex);
    // Foreign messages pass this test so that DispatchSysEx can log them with their own reason.
    // The lock ends with this block because the dispatch cases lock the same mutex again.
    if (!library_.model.programReceive.exclusive && c.kind != Kind::NotTx81z) {
      LogDropped("Exclusive is off", data, size);
      return;
    }
  }
  DispatchSysEx(c, data, size, fromPort);
}

// Records what the unit reports in the hardware link and leaves the emulated setup alone. The
// waiting flag is cleared first, so a later setup bulk takes the normal path.
void Kelvorin::ApplyProbeAnswer(const uint8_t* setup) {
  vzor::HardwareLink& link = hardware_.hardwareLink;
  link.probeAwaitingReply = false;
  link.probeChannel = -1;
  // A unit in omni gives no single channel, so channel 0 stands in for it: byte 16 gives 0 and is
  // logged as 1, while byte 5 stays 5 and is logged as 6.
  const int channel = setup[1] > 15 ? 0 : setup[1];
  // Tuning and mode are sent only when the learned channel changes. A repeated answer on the same
  // channel just refreshes Memory Protect and the master tune below.
  if (channel != link.learnedChannel) {
    link.learnedChannel = channel;
    vzor::Logger::Instance().Printf("HardwareLink: the TX81Z answers on basic receive channel %d (learned from %s)",
                                    channel + 1, setup[1] >= 16 ? "the unit's SYS setup (omni)" : "the unit's SYS setup");
    if (link.tuneOnLinkOpen) {
      // Cleared before sending, which makes the tuning on opening happen once.
      link.tuneOnLinkOpen = false;
      link.SendSysTune("link opened", true);
    }
    if (link.unitMode == 0) {
      // The flag is copied under the lock and used after its release, so the link is not called
      // with stateMutex held.
      bool active = false;
      {
        std::lock_guard<std::mutex> lock(library_.stateMutex);
        active = library_.model.performanceActive;
      }
      link.SwitchUnitMode(active ? vzor::kUnitModePerformance : vzor::kUnitModeSingle, {}, "link opened");
    }
  }
  link.unitMemoryProtect = setup[8] != 0 ? 1 : 0;
  // The byte is centred on 64: 64 gives 0, 70 gives +6 and 60 gives -4.
  link.unitMasterTune = static_cast<int>(setup[0]) - 64;
  editor_.uiRefreshPending.store(true, std::memory_order_release);
  vzor::Logger::Instance().Printf("HardwareLink: the unit's Memory Protect is %s, MASTER TUNE %+d",
                                  link.unitMemoryProtect ? "on" : "off", link.unitMasterTune);
}

// Of the bulks, only the system setup is tested against the basic channel. Memory Protect guards
// the PMEM, effect, setup, tuning and VMEM bulks, whereas VCED, ACED, PCED and the Program Change
// table are taken regardless of it.
void Kelvorin::DispatchSysEx(const vzor::SysExClassification& c, const uint8_t* data, int size, bool fromPort) {
  const auto drop = [&](const char* reason) { LogDropped(reason, data, size); };
  const auto refresh = [this] { editor_.uiRefreshPending.store(true, std::memory_order_release); };
  // A Performance command of the given kind for the active Performance.
  const auto submit = [this](int kind, int param, int value) {
    vzor::PerformanceCommand command;
    command.kind = kind;
    command.part = -1;
    command.param = param;
    command.value = value;
    return SubmitSysExPerformanceCommand(command);
  };
  switch (c.kind) {
    case Kind::NotTx81z: return drop("not a TX81Z message");
    case Kind::Unsupported: return drop("unsupported TX81Z format (VMEM/PMEM/PCED/Setup/request or malformed)");
    case Kind::VcedParam: {
      FirstLog("VCED param change", c.channel);
      if (!IsOnBasicChannel(c)) return drop("parameter change off the basic channel");
      // One value carries all four operator switches, with operator 1 in bit 3 and operator 4 in
      // bit 0. The value 10 (binary 1010) turns operators 1 and 3 on and 2 and 4 off.
      if (c.param == 93) {
        for (int op = 1; op <= 4; ++op) {
          SetVoiceParamFromTx81z(vzor::OperatorParamIndex(op, vzor::kOpEnable), (c.value >> (4 - op)) & 1);
        }
        return;
      }
      // The first 52 numbers are four slots of 13 bytes. Number 30 gives slot 2, byte 4, and slot
      // 2 holds operator 3. From 52 on, the number is itself the offset in the record.
      const int index = c.param < 52 ? OperatorRowAt(vzor::VoiceParamBlock::Vced, c.param / 13, c.param % 13)
                                     : VoiceRowAt(vzor::VoiceParamBlock::Vced, c.param);
      SetVoiceParamFromTx81z(index, c.value);
      return;
    }
    case Kind::AcedParam: {
      FirstLog("ACED param change", c.channel);
      if (!IsOnBasicChannel(c)) return drop("parameter change off the basic channel");
      // The same scheme with four slots of 5 bytes: number 7 gives slot 1, byte 2, which belongs
      // to operator 2.
      const int index = c.param < 20 ? OperatorRowAt(vzor::VoiceParamBlock::Aced, c.param / 5, c.param % 5)
                                     : VoiceRowAt(vzor::VoiceParamBlock::Aced, c.param);
      SetVoiceParamFromTx81z(index, c.value);
      return;
    }
    case Kind::PcedParam: {
      if (!IsOnBasicChannel(c)) return drop("PCED parameter change off the basic channel");
      vzor::PcedParamCommand p = vzor::PcedParamToCommand(static_cast<uint32_t>(c.param), static_cast<uint32_t>(c.value));
      if (!p.parsed) return drop("unsupported PCED parameter address");
      // A voice number arrives in two halves, so the half not sent must be taken from the active
      // Performance. The lock covers only this merge and is released before the command is
      // submitted.
      if (p.isVoiceNumber) {
        std::lock_guard<std::mutex> lock(library_.stateMutex);
        AdoptAudioSelectedPerformance();
        const vzor::PerformanceModel& m = library_.model;
        if (!m.performanceActive) return drop("PCED parameter change without a Performance");
        const int current = m.activePerformance.pced.parts[p.part].voiceNumber;
        // The high half counts in steps of 128. With a current number of 130, a high value of 0
        // gives 2, and a low value of 5 gives 133. The merged number is range-checked after each
        // half, not just once both have come.
        const int number = p.voiceNumberHigh ? c.value * 128 + (current & 0x7F) : (current & ~0x7F) + c.value;
        if (number > vzor::kMaxVoiceNumber) return drop("PCED voice number out of range");
        p.command.value = number;
      }
      if (!SubmitSysExPerformanceCommand(p.command)) {
        return drop("PCED parameter change rejected (no Performance, queue full or invalid value)");
      }
      FirstLog("PCED parameter change", c.channel);
      return;
    }
    case Kind::EffectParam: {
      if (!IsOnBasicChannel(c)) return drop("effect parameter change off the basic channel");
      // Parameter changes count 4 as the pan direction, the bulk order 5.
      const int byte = c.param == 4 ? 5 : c.param == 5 ? 4 : c.param;
      if (!submit(vzor::kCmdEffectData, byte, c.value)) {
        return drop("effect parameter change rejected (no Performance, queue full or invalid value)");
      }
      FirstLog("effect parameter change", c.channel);
      return;
    }
    case Kind::PmemBulk: {
      if (!c.checksumOk) return drop("PMEM checksum mismatch");
      if (IsMemoryProtected()) return drop("PMEM bulk refused: Memory Protect is on");
      int invalid = 0;
      {
        std::lock_guard<std::mutex> lock(library_.stateMutex);
        vzor::PerformanceBank& bank = library_.model.pmemBank;
        // Success does not mean that every slot is usable: slots marked invalid stay in the bank
        // and are only counted for the log.
        if (!vzor::DecodePmemBulk(bank, c.data, vzor::kPmemBankBytes)) return drop("PMEM contains invalid MIDI bytes");
        for (bool valid : bank.slotValid) invalid += valid ? 0 : 1;
      }
      if (invalid > 0) {
        vzor::Logger::Instance().Printf("SysExIn: PMEM stored raw (%d invalid slots preserved, unavailable for playback)",
                                        invalid);
      }
      refresh();
      FirstLog("PMEM bank storage", c.channel);
      // Tells the link which bulk has arrived, once it is stored and the lock is released. The
      // VMEM path ends the same way.
      hardware_.hardwareLink.ContinuePerformanceSend(static_cast<int>(c.kind));
      return;
    }
    case Kind::PcedBulk: return ApplyPcedBulk(c, data, size, fromPort);
    case Kind::SysParam: {
      if (!IsOnBasicChannel(c)) return;
      // The channel test above locks the same mutex, so the lock may only be taken after it.
      std::lock_guard<std::mutex> lock(library_.stateMutex);
      library_.model.programReceive.Set(c.param, c.value);
      return;
    }
    case Kind::ProgramTableBulk: {
      if (!c.checksumOk) return drop("Program Change table checksum mismatch");
      {
        std::lock_guard<std::mutex> lock(library_.stateMutex);
        if (!vzor::DecodeProgramTable(library_.model.programChangeTable, c.data, vzor::kProgramTableBytes)) {
          return drop("Program Change table contains invalid assignments");
        }
        // Runs under the same lock as the decoding, so no other holder of stateMutex sees the new
        // table without this step having run.
        ApplyProgramTableToPerformance();
      }
      FirstLog("Program Change table bulk", c.channel);
      return;
    }
    case Kind::EffectBulk: {
      if (!c.checksumOk) return drop("effect bulk checksum mismatch");
      if (IsMemoryProtected()) return drop("effect bulk refused: Memory Protect is on");
      // Decoded into a local first, so invalid data leaves the active Performance untouched.
      vzor::EffectData effect;
      if (!vzor::DecodeEffectData(c.data, vzor::kEffectDataSize, effect)) {
        return drop("effect bulk contains invalid effect data");
      }
      {
        std::lock_guard<std::mutex> lock(library_.stateMutex);
        AdoptAudioSelectedPerformance();
        vzor::PerformanceModel& m = library_.model;
        if (!m.performanceActive) return drop("effect bulk without a Performance");
        // The change is made on a full heap copy, which then goes both into the model and to
        // PublishPerformance. The generation it returns is kept with the model.
        auto copy = std::make_unique<vzor::PerformanceState>(m.activePerformance);
        copy->effect = effect;
        m.activePerformance = *copy;
        m.performanceGeneration = PublishPerformance(*copy, true);
      }
      refresh();
      FirstLog("effect bulk", c.channel);
      return;
    }
    case Kind::SysSetupBulk: {
      if (!c.checksumOk) return drop("system setup bulk checksum mismatch");
      if (IsMemoryProtected()) return drop("system setup bulk refused: Memory Protect is on");
      // Tested against the channel in force now, before the bulk may replace it.
      if (!IsOnBasicChannel(c)) return;
      {
        std::lock_guard<std::mutex> lock(library_.stateMutex);
        vzor::ProgramReceiveSetup& setup = library_.model.programReceive;
        // Each field is judged on its own: a channel byte of 20 keeps the old channel, yet a valid
        // mode in the same bulk is still taken. The value 16 is allowed because it means omni.
        if (c.data[1] <= 16) setup.basicChannel = c.data[1];
        if (c.data[3] <= 2) setup.programChangeMode = c.data[3];
        if (c.data[7] <= 1) setup.exclusive = c.data[7] != 0;
        if (c.data[8] <= 1) setup.memoryProtect = c.data[8] != 0;
      }
      FirstLog("system setup bulk", c.channel);
      return;
    }
    case Kind::OctaveTuningBulk:
    case Kind::FullTuningBulk: {
      if (!c.checksumOk) return drop("micro tuning bulk checksum mismatch");
      if (IsMemoryProtected()) return drop("micro tuning bulk refused: Memory Protect is on");
      const bool octave = c.kind == Kind::OctaveTuningBulk;
      {
        std::lock_guard<std::mutex> lock(library_.stateMutex);
        AdoptAudioSelectedPerformance();
        vzor::PerformanceModel& m = library_.model;
        // Loading into a copy means that a table refused halfway cannot leave a partly changed
        // tuning in the model. The tuning is stored even without an active Performance, but
        // published only with one.
        auto copy = std::make_unique<vzor::PerformanceState>(m.activePerformance);
        const bool ok = octave ? copy->tuning.LoadOctave(c.data, vzor::kOctaveTableBytes)
                               : copy->tuning.LoadFull(c.data, vzor::kFullTableBytes);
        if (!ok) return drop("micro tuning bulk contains invalid data");
        m.activePerformance = *copy;
        if (m.performanceActive) {
          m.performanceGeneration = PublishPerformance(*copy, true);
        } else if (m.performanceDormant) {
          // Stored where the next re-activation finds it, as program-change
          // tables are; the placeholder alone would be overwritten then.
          m.dormantPerformance.tuning = copy->tuning;
        }
      }
      refresh();
      FirstLog(octave ? "micro tuning octave bulk" : "micro tuning full bulk", c.channel);
      return;
    }
    case Kind::ProgramTableEntry: {
      // An entry takes one of two ways. Without an active Performance it is written straight into
      // the table and marked as set, and also into a dormant Performance. With one, it goes
      // through the command queue, after the lock is released.
      bool active = false;
      {
        std::lock_guard<std::mutex> lock(library_.stateMutex);
        vzor::PerformanceModel& m = library_.model;
        active = m.performanceActive;
        if (!active) {
          m.programChangeTable.entries[c.param] = static_cast<uint8_t>(c.value);
          m.programChangeTable.set[c.param] = 1;
          if (m.performanceDormant) m.dormantPerformance.programTable[c.param] = static_cast<uint8_t>(c.value);
        }
      }
      if (active && !submit(vzor::kCmdProgramTable, c.param, c.value)) {
        return drop("Program Change table entry rejected (queue full or invalid value)");
      }
      FirstLog("Program Change table entry", c.channel);
      return;
    }
    case Kind::MicroTuneParam: {
      if (!IsOnBasicChannel(c)) return drop("micro tuning parameter change off the basic channel");
      if (!submit(c.table == 0 ? vzor::kCmdMicroTuneOctave : vzor::kCmdMicroTuneFull, c.param, c.value)) {
        return drop("micro tuning parameter change rejected (no Performance, queue full or invalid value)");
      }
      FirstLog("micro tuning parameter change", c.channel);
      return;
    }
    // Recognized but without effect, so it is not logged as unsupported.
    case Kind::RemoteSwitch: return;
    case Kind::VcedBulk:
      if (!c.checksumOk) return drop("VCED bulk checksum mismatch");
      FirstLog("VCED bulk", c.channel);
      return ApplyVcedBulk(c.data);
    case Kind::VmemBulk: return ApplyVmemBulk(c, data, size);
    case Kind::AcedBulk: {
      if (!c.checksumOk) return drop("ACED bulk checksum mismatch");
      FirstLog("ACED bulk", c.channel);
      RequestOutputDip(kDipSeconds);
      for (int index = 0; index < vzor::kVoiceParamCount; ++index) {
        const vzor::VoiceParamLocation at = vzor::VoiceParamRecordLocation(index);
        if (at.block == vzor::VoiceParamBlock::Aced) SetVoiceParamFromTx81z(index, c.data[at.byte]);
      }
      // Tells the next VCED bulk to keep these values. A voice sent as ACED followed by VCED would
      // otherwise lose its ACED part to the defaults.
      hardware_.sysExIn.acedKept = true;
      vzor::Logger::Instance().Printf("SysExIn: ACED bulk applied");
      return;
    }
  }
}

// The mark left by an ACED bulk is used once. After ACED, VCED, VCED, the first VCED keeps the
// ACED values and the second resets them to their defaults, as for a voice that has no ACED data.
// Parameters stored in neither record are reset each time.
void Kelvorin::ApplyVcedBulk(const uint8_t* vced) {
  const bool acedKept = hardware_.sysExIn.acedKept;
  hardware_.sysExIn.acedKept = false;
  RequestOutputDip(kDipSeconds);
  // Notes are released before the loop because the voice changes one parameter at a time, and held
  // notes would otherwise sound the mixtures in between.
  RequestSingleNotesOff();
  for (int index = 0; index < vzor::kVoiceParamCount; ++index) {
    const vzor::VoiceParamLocation at = vzor::VoiceParamRecordLocation(index);
    if (at.block == vzor::VoiceParamBlock::Vced) {
      SetVoiceParamFromTx81z(index, vced[at.byte]);
    } else if (at.block == vzor::VoiceParamBlock::Aced) {
      if (!acedKept) SetVoiceParamFromTx81z(index, vzor::VoiceParamDefault(index));
    } else {
      SetVoiceParamFromTx81z(index, vzor::VoiceParamDefault(index));
    }
  }
  // The name is the 10 bytes from offset 77 of the record.
  vzor::Logger::Instance().Printf("SysExIn: VCED bulk applied (name='%s', acedKept=%d)",
                                  PrintableBlanked(vced + 77, 10).c_str(), acedKept ? 1 : 0);
}

void Kelvorin::ApplyVmemBulk(const vzor::SysExClassification& c, const uint8_t* data, int size) {
  if (!c.checksumOk) return LogDropped("VMEM bulk checksum mismatch", data, size);
  if (IsMemoryProtected()) return LogDropped("VMEM bulk refused: Memory Protect is on", data, size);
  int clamped = 0;
  bool reload = false;
  vzor::VoiceParams voice{};
  {
    std::lock_guard<std::mutex> lock(library_.stateMutex);
    vzor::PerformanceModel& m = library_.model;
    if (!vzor::DecodeVmemBulk(m.internalVmemBank, c.data, vzor::kVmemBankBytes, &clamped)) {
      return LogDropped("VMEM contains invalid voice data", data, size);
    }
    // The pointer leads into the bank, which the lock protects, so the voice is copied out here
    // and applied after the release. If there is no voice for the selected number, the edit buffer
    // stays as it is.
    if (const vzor::VoiceParams* v = m.internalVmemBank.Voice(m.selectedSingleVoiceNumber)) {
      voice = *v;
      reload = true;
    }
  }
  if (reload) {
    RequestOutputDip(kDipSeconds);
    RequestSingleNotesOff();
    for (int index = 0; index < vzor::kVoiceParamCount; ++index) SetVoiceParamFromTx81z(index, voice[static_cast<size_t>(index)]);
  }
  editor_.uiRefreshPending.store(true, std::memory_order_release);
  FirstLog("VMEM internal bank storage", c.channel);
  vzor::Logger::Instance().Printf("SysExIn: VMEM stored (%d out-of-range values clamped); edit buffer %s", clamped,
                                  reload ? "reloaded from the selected number" : "unchanged (no selected number)");
  vzor::HardwareLink& link = hardware_.hardwareLink;
  // A waiting import is written only now, when the bank already holds the new voices.
  if (link.VoiceImportPending("vmem")) link.WriteImportedVoices("vmem");
  link.ContinuePerformanceSend(static_cast<int>(c.kind));
}

void Kelvorin::ApplyPcedBulk(const vzor::SysExClassification& c, const uint8_t* data, int size, bool fromPort) {
  vzor::PcedRecord received;
  if (!c.checksumOk || !vzor::DecodePced(c.data, vzor::kPcedBytes, received)) {
    return LogDropped("Invalid PCED bulk", data, size);
  }
  vzor::HardwareLink& link = hardware_.hardwareLink;
  // A PCED that the link has just sent may come back through the port. It is encoded again and
  // compared with the bytes last sent, and a match ends the window, so one echo is swallowed and a
  // second identical bulk is applied.
  if (fromPort && Now() < link.pcedEchoUntilMs) {
    uint8_t again[vzor::kPcedBytes];
    if (vzor::EncodePced(received, again) && std::memcmp(again, link.lastSentPced.data(), sizeof again) == 0) {
      link.pcedEchoUntilMs = 0;
      vzor::Logger::Instance().Printf("SysExIn: Performance transfer PCED echo ignored (plugin state preserved)");
      return;
    }
  }
  {
    std::lock_guard<std::mutex> lock(library_.stateMutex);
    AdoptAudioSelectedPerformance();
    vzor::PerformanceModel& m = library_.model;
    auto copy = std::make_unique<vzor::PerformanceState>(m.activePerformance);
    const bool replaces = !m.performanceActive;
    int unavailable = 0;
    for (int p = 0; p < vzor::kPartCount; ++p) {
      const vzor::PerformancePart& part = received.parts[p];
      // In an active Performance, a part whose voice number is unchanged keeps its present voice,
      // including any edits. When a Performance is newly made active, all parts are loaded again.
      if (!replaces && part.voiceNumber == copy->pced.parts[p].voiceNumber) continue;
      // Only numbers 0 to 31 can come from the internal bank. A part with number 40 gets the Init
      // voice, and counts as unavailable only if it has notes assigned and could therefore sound.
      const vzor::VoiceParams* bankVoice = part.voiceNumber < 32 ? m.internalVmemBank.Voice(part.voiceNumber) : nullptr;
      if (bankVoice) {
        copy->partVoices[static_cast<size_t>(p)] = *bankVoice;
      } else {
        vzor::InitVoiceParams(copy->partVoices[static_cast<size_t>(p)]);
        if (part.maxNotes > 0) ++unavailable;
      }
      copy->sources[p] = vzor::PartSource{};
    }
    // Leaving here discards the copy, so the model still holds the previous Performance with all
    // its voices.
    if (unavailable > 0) {
      LogDropped("PCED references unavailable voices (ROM is not bundled)", data, size);
      SendPresetActionResult(vzor::MakeActionReply(
          "requestHardwareDump", "error",
          "Performance references unavailable voices. Use the current Performance import from your TX81Z to retrieve them."));
      return;
    }
    // Must be worked out before the next line overwrites the old record, or the two would compare
    // equal.
    const bool changed = !m.performanceActive || std::memcmp(&copy->pced, &received, sizeof received) != 0;
    copy->pced = received;
    // Checks the combined state, since a record that decodes well can still refer to a tuning this
    // Performance does not have. Nothing has reached the model yet.
    if (!vzor::PerformanceState::IsValid(*copy)) return LogDropped("PCED references unavailable tuning", data, size);
    m.activePerformance = *copy;
    m.performanceActive = true;
    // A replacement belongs to no file, so it starts with an empty path and unmodified. An edit
    // sets the dirty mark only if the record differs, and an identical bulk does not clear a mark
    // already set.
    if (replaces) {
      m.performanceDormant = false;
      m.performancePath.clear();
      m.performanceDirty = false;
    } else if (changed) {
      m.performanceDirty = true;
    }
    vzor::Logger::Instance().Printf("SysExIn: PCED bulk applied (name='%s', %s, %d unreceived I-bank voice(s) play Init)",
                                    PrintableBlanked(reinterpret_cast<const uint8_t*>(received.name), 10).c_str(),
                                    replaces ? "replaces the Performance" : changed ? "edits the loaded Performance" : "no change",
                                    unavailable);
    m.performanceGeneration = PublishPerformance(*copy, true);
    perf_.performanceActiveUi.store(true, std::memory_order_relaxed);
  }
  editor_.uiRefreshPending.store(true, std::memory_order_release);
  FirstLog("PCED bulk", c.channel);
  // Called after the locked block has ended, when the new Performance is already published and
  // marked active.
  SetPerformanceEffectsMode(true, nullptr);
  editor_.fullRefreshDue.store(true, std::memory_order_release);
}
