#pragma once
// The link to a real TX81Z on the pair of MIDI ports the plug-in holds: it
// finds the unit's basic receive channel, keeps track of whether the unit is
// in Single or Performance mode and brings it into the mode a message needs,
// marks its own sends for 6 s (an answer to an own request is no mode
// announcement, and host bulks are not forwarded meanwhile), paces what it
// queues at the speed of a MIDI cable, and sends every edit made here.
//
// The link has no thread and never sleeps: every deadline is tested once per
// idle tick (20 ms), so effective times round up to the tick.
//
// Threads: UI thread only; no locks of its own. It reaches the plug-in
// through HardwareLinkHost, whose state reads take the plug-in's state mutex
// briefly; nothing is sent while that mutex is held.

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hardware/hardware_import_job.h"
#include "hardware/hardware_link_host.h"
#include "hardware/hardware_transfer_job.h"
#include "performance/performance_command.h"

namespace vzor {

// Mode numbers of the unit as the link knows it.
inline constexpr int kUnitModeUnknown = 0;
inline constexpr int kUnitModeSingle = 1;
inline constexpr int kUnitModePerformance = 2;

// "single", "performance" or "unknown".
const char* UnitModeName(int mode);

// The earliest time for the next message after one of byteCount bytes whose
// sending started at startMs and returned at nowMs: the cable time (8/25 ms a
// byte at 31250 baud, 10 bits a byte) and then delayMs, or when delayMs is
// negative a margin of 80 ms (up to 1000 bytes) or 1000 ms (longer).
int64_t TransferDeadline(int64_t startMs, int64_t nowMs, int64_t byteCount, int32_t delayMs);

struct QueuedSysEx {
  std::vector<uint8_t> bytes;
  int32_t delayMs = -1;  // -1: the automatic margin
};

struct PendingModeSwitch {
  int32_t targetMode = kUnitModeSingle;
  std::vector<std::vector<uint8_t>> messages;  // sent once the unit is in the target mode
  std::string reason;
  int32_t phase = 0;  // 0 a PLAY press is due, 1 the release, 2 waiting for the announcement
  int64_t dueMs = 0;
  int32_t presses = 0;
};

class HardwareLink {
public:
  // Bits of deferredSends.
  static constexpr uint32_t kDeferOctave = 1, kDeferFull = 2, kDeferProgram = 4, kDeferSysTune = 8, kDeferPced = 16;
  // Bits of ownSendMask.
  static constexpr uint32_t kOwnSend = 1, kOwnVoiceRequest = 2;
  static constexpr int64_t kOwnSendWindowMs = 6000;
  static constexpr int64_t kDeferMs = 400;
  static constexpr int kMaxQueueBeforeBatch = 48;
  static constexpr int kMaxPlayPresses = 6;
  static constexpr int kProbeRequests = 16;
  static constexpr int64_t kProbeIntervalMs = 1500;

  void SetHost(HardwareLinkHost* host) { host_ = host; }

  // The channel for messages to the unit: the learned one, else the
  // emulated basic channel when it is no omni, else 0.
  int Channel();
  void MarkOwnSend(uint32_t bits);

  // --- Idle tick, in this order. ---
  void ModeSwitchTick();
  void QueueTick();
  void DeferredTick();
  void ProbeChannelTick();
  void ProbeExpiryTick();
  // The link's steps of an idle tick, in order: the import job, the
  // transfer, the mode switch, the queue and deferred sends, the two
  // time-outs, the probe.
  void IdleTick();

  // --- Ports. ---
  // After the port selection opened or closed a port: forget the unit.
  void ResetAfterPortChange(bool inOpen, bool outOpen);
  // After a port was opened or closed: starts the channel probe when both
  // are open and no channel is learned.
  void OnPortsOpened();

  // --- Modes. ---
  // Sends messages that need the unit in Single (1) or Performance (2) mode.
  void SwitchUnitMode(int mode, std::vector<std::vector<uint8_t>> messages, const std::string& reason);
  // A message from MIDI IN; true when it was consumed as a mode announcement.
  bool OnModeAnnouncement(int kind);
  void SwitchModeByProgramChange(int mode, const std::string& reason);

  // --- Queue. ---
  void QueueSend(std::vector<uint8_t> message, int32_t delayMs);
  void QueueBatch(std::vector<std::vector<uint8_t>> messages);
  void SendSysTune(const std::string& reason, bool force);

  // --- Live edits (hardware_link_edits.cpp). ---
  // A voice parameter of the Single voice changed (from the host or editor).
  void SendVoiceParam(int index);
  // An accepted Performance edit; neededProjection: the Performance needed
  // the projection onto the unit's voices before the edit.
  void SendPerformanceEdit(const PerformanceCommand& command, bool neededProjection);
  void SendPcedToEditBuffer(const std::string& reason);
  void SendVoiceToEditBuffer(const std::string& reason);
  // "octave", "full", "chord" or "program".
  void SendTable(const std::string& table, const std::string& reason);
  // Host SysEx after the dispatcher applied it: passed on to the unit when
  // it is a TX81Z message the unit takes.
  void ForwardHostSysEx(const uint8_t* data, int size);

  // Kelvorin::SysExOut watches the own system changes and counts its log
  // lines here.
  void NoteOwnSystemChange(const uint8_t* data, int size);
  bool TakeSysExOutLogSlot(bool& last);

  // --- Imports (hardware_link_import.cpp). ---
  // A read of the unit's Performance edit buffer (folder empty) or of its
  // performance memory into the folder; replies in every case, true when
  // the job was started.
  bool StartPerformanceImport(int channel, const std::filesystem::path& folder);
  void ImportTick();
  // The editor's cancel: taken in stages 0 and 1 only.
  bool CancelPerformanceRead();
  // The job's send path: both ports open, marked as an own send.
  bool SendHook(const std::vector<uint8_t>& message);
  void CheckVoiceImportTimeout();
  bool VoiceImportPending(const std::string& kind) const {
    return pendingVoiceImport != nullptr && pendingVoiceImport->kind == kind;
  }
  // After the dispatcher stored a voice bank while a voice import waits.
  void WriteImportedVoices(const std::string& kind);
  bool ImportJobActive() const { return importJob != nullptr || importRunning; }
  bool PerformanceImportRunning() const { return ImportJobActive(); }
  void OnImportReply(const uint8_t* data, int size, int64_t nowMs) {
    if (importJob && size > 0) importJob->OnReply(data, static_cast<size_t>(size), nowMs);
  }
  // An import, a transfer, a switch, queued or deferred sends, the probe, or
  // an unknown unit mode.
  bool Busy() const;

  // --- Transfers (hardware_link_transfer.cpp). ---
  void StartTransfer(std::unique_ptr<HardwareTransferJob> job);
  void TransferTick();
  // After the dispatcher stored a voice bank (18) or performance memory (6).
  void ContinuePerformanceSend(int kind);
  void SendPerformance(const PendingPerformanceSend& p);
  void CheckPerformanceSendTimeout();
  bool TransferJobActive() const { return transferJob != nullptr; }

  bool SwitchPending() const { return pendingModeSwitch != nullptr; }
  const PendingModeSwitch* PendingSwitch() const { return pendingModeSwitch.get(); }
  const std::deque<QueuedSysEx>& SendQueue() const { return sendQueue; }

  // What the link knows of the unit and its windows (the receive dispatcher
  // reads and writes some of these when the unit answers the probe).
  std::unique_ptr<PendingModeSwitch> pendingModeSwitch;
  int32_t unitMode = kUnitModeUnknown;
  int64_t announceQuietUntilMs = 0;
  bool noMidiInNoticeLogged = false;
  int32_t unitMemoryProtect = -1;
  int64_t sysChangeUntilMs = 0;
  uint32_t deferredSends = 0;
  int64_t deferredDueMs = 0;
  bool tuneOnLinkOpen = false;
  int32_t unitMasterTune = -100;
  uint32_t ownSendMask = 0;
  int64_t ownSendUntilMs = 0;
  std::deque<QueuedSysEx> sendQueue;
  int64_t nextQueueSendMs = 0;
  int32_t learnedChannel = -1;
  bool probeAwaitingReply = false;
  int32_t probeChannel = -1;
  int32_t probeTries = 0;
  int64_t probeNextMs = 0;
  int32_t sysExOutLogCount = 0;
  // The echo of a Performance transfer's PCED.
  int64_t pcedEchoUntilMs = 0;
  std::array<uint8_t, 110> lastSentPced{};
  // Log-once flags of the host SysEx forwarding.
  bool forwardFirstLogged = false;
  // Jobs; each absent while idle.
  std::unique_ptr<HardwareImportJob> importJob;
  std::filesystem::path importFolder;
  std::unique_ptr<PendingVoiceImport> pendingVoiceImport;
  std::unique_ptr<HardwareTransferJob> transferJob;
  std::unique_ptr<PendingPerformanceSend> pendingPerformanceSend;
  // Holds the link quiet as an import job does, without one (tests).
  bool importRunning = false;
  // The last edit-buffer send asked for ("voice:" or "pced:" and its
  // reason) and how many were asked, whether or not a port was open: what
  // the editor's actions asked of the unit.
  std::string lastEditBufferRequest;
  int editBufferRequests = 0;

private:
  void Defer(uint32_t bit);
  void SendPcedParam(int number, int value);
  int64_t Now() { return host_->Now(); }

  HardwareLinkHost* host_ = nullptr;
};

}  // namespace vzor
