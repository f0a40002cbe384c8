#pragma once
// The link to a real TX81Z. Placeholder of the hardware link issues: it
// records the voice parameters it was asked to send, so that what the
// plug-in echoes to the unit can be checked before the link exists, and it
// keeps what the link knows of the unit as far as the port selection resets
// it. The calls have their final signatures.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "performance/performance_command.h"

namespace vzor {

class HardwareLink {
public:
  static constexpr int kRecorded = 64;

  // A voice value or Master Tune of the Single voice changed (UI thread).
  void SendVoiceParam(int index) {
    const int n = sentCount_.load(std::memory_order_relaxed);
    if (n < kRecorded) sent_[static_cast<size_t>(n)] = index;
    sentCount_.store(n + 1, std::memory_order_relaxed);
  }

  // An accepted editor edit of the Performance (UI thread); whether the
  // Performance needed the projection onto the unit's voices before it.
  void SendPerformanceEdit(const PerformanceCommand& command, bool neededProjection) {
    const int n = editCount_.load(std::memory_order_relaxed);
    if (n < kRecorded) edits_[static_cast<size_t>(n)] = {command.kind, command.part, command.param, command.value, neededProjection};
    editCount_.store(n + 1, std::memory_order_relaxed);
  }
  struct RecordedEdit {
    int kind, part, param, value;
    bool neededProjection;
  };
  int EditCount() const { return editCount_.load(std::memory_order_relaxed); }
  const RecordedEdit& Edit(int i) const { return edits_[static_cast<size_t>(i)]; }

  int SentCount() const { return sentCount_.load(std::memory_order_relaxed); }
  int Sent(int i) const { return sent_[static_cast<size_t>(i)]; }

  // After the link's ports were opened or closed (UI thread): forget what was
  // known of the unit; with only MIDI OUT open the Master Tune goes out now,
  // with both open once the channel probe has ended.
  void ResetAfterPortChange(bool inOpen, bool outOpen, int64_t nowMs) {
    learnedChannel = -1;
    unitMemoryProtect = -1;
    unitMasterTune = -100;
    unitMode = 0;
    pendingSwitch = false;
    announceQuietUntilMs = nowMs + 1500;
    noMidiInNoticeLogged = false;
    if (!outOpen) tuneOnLinkOpen = false;
    else if (inOpen) tuneOnLinkOpen = true;
    else SendSysTune("MIDI OUT opened", false);
  }
  // Sends the Master Tune parameter to the unit (UI thread).
  void SendSysTune(const std::string& reason, bool force) {
    (void)force;
    ++sysTuneCount;
    lastSysTuneReason = reason;
  }
  // After a port was opened or closed: starts the channel probe when both
  // ports are open and no channel is learned (UI thread).
  void OnPortsOpened() { ++portsOpenedCount; }
  // The Single voice, or the active Performance, to the unit's edit buffer,
  // with the reason for the log line (UI thread). Recorded until the link
  // sends them.
  void SendVoiceToEditBuffer(const std::string& reason) { editBufferSends.push_back("voice:" + reason); }
  void SendPcedToEditBuffer(const std::string& reason) { editBufferSends.push_back("pced:" + reason); }
  // A Performance import from the unit, with its restoration, is running.
  bool PerformanceImportRunning() const { return importRunning; }

  // Hooks of the receive dispatcher (UI thread). Until the link's import,
  // mode switching and Performance send exist they hold no job, consume
  // nothing and wait for nothing.
  // An import job waits for the unit's replies.
  bool ImportJobActive() const { return false; }
  // A reply for the running import job.
  void OnImportReply(const uint8_t* data, int size, int64_t nowMs) { (void)data, (void)size, (void)nowMs; }
  // A message from MIDI IN offered to the mode-switch logic (kind: the
  // classifier's); true when it was the unit announcing its mode.
  bool OnModeAnnouncement(const uint8_t* data, int size, int kind) {
    (void)data, (void)size, (void)kind;
    return false;
  }
  // A bulk arrived that a waiting Performance send may continue on.
  void ContinuePerformanceSend(int kind) { (void)kind; }
  // A voice import of that kind ("vmem") waits for the bank.
  bool VoiceImportPending(const std::string& kind) const {
    (void)kind;
    return false;
  }
  void WriteImportedVoices(const std::string& kind) { (void)kind; }
  // Switches the unit to Single (1) or Performance (2) mode.
  void SwitchUnitMode(int mode, const std::string& reason) {
    (void)mode;
    lastModeSwitchReason = reason;
  }

  // What the link knows of the unit.
  int learnedChannel = -1;
  int unitMemoryProtect = -1;
  int unitMasterTune = -100;
  int unitMode = 0;
  bool pendingSwitch = false;
  // The channel probe and the windows after the link's own sends.
  bool probeAwaitingReply = false;
  int probeChannel = -1;
  int64_t ownSendUntilMs = 0;
  // The echo of a Performance transfer's PCED.
  int64_t pcedEchoUntilMs = 0;
  std::array<uint8_t, 110> lastSentPced{};
  int64_t announceQuietUntilMs = 0;
  bool noMidiInNoticeLogged = false;
  bool tuneOnLinkOpen = false;
  // Placeholder records of what was asked.
  bool importRunning = false;
  int sysTuneCount = 0;
  std::string lastSysTuneReason;
  int portsOpenedCount = 0;
  std::string lastModeSwitchReason;
  std::vector<std::string> editBufferSends;

private:
  std::array<int, kRecorded> sent_{};
  std::atomic<int> sentCount_{0};
  std::array<RecordedEdit, kRecorded> edits_{};
  std::atomic<int> editCount_{0};
};

}  // namespace vzor
