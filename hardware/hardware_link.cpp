/*
 * Finds the unit's receive channel, follows its Single or Performance mode and paces the messages
 * sent to it. IdleTick steps the work, and a part that must wait keeps a due time instead of
 * blocking. SwitchUnitMode queues its messages at once or holds them in pendingModeSwitch until
 * OnModeAnnouncement sees the wanted mode; QueueTick then drains sendQueue. Time windows tell
 * bulks caused by our own sends from changes made at the unit. The probe, mode switch and queue
 * stand still during an import job.
 */
#include "hardware/hardware_link.h"

#include <utility>

#include "common/log.h"
#include "sysex/sysex_messages.h"

namespace vzor {

namespace {

constexpr int kRemotePlay = 0x44;
constexpr int kRemoteSwitch43 = 0x43;
constexpr int kSysParamProgramChangeSwitch = 3;
constexpr int kSysParamMasterTune = 0;
constexpr int kPf01 = 160;
constexpr int kI01 = 0;
constexpr int64_t kSysChangeWindowMs = 3000;
constexpr int kSysExOutLoggedSends = 64;

using Kind = Tx81zMessageKind;

}  // namespace

const char* UnitModeName(int mode) {
  return mode == kUnitModeSingle ? "single" : mode == kUnitModePerformance ? "performance" : "unknown";
}

int64_t TransferDeadline(int64_t startMs, int64_t nowMs, int64_t byteCount, int32_t delayMs) {
  // The cable carries 3125 bytes a second, 8/25 ms each; adding 24 rounds the division up. 101
  // bytes take 832 / 25 = 33 ms, where the exact time is 32.32.
  const int64_t cable = startMs + (8 * byteCount + 24) / 25;
  const int64_t base = cable > nowMs ? cable : nowMs;
  if (delayMs >= 0) return base + delayMs;
  // A negative delayMs picks the pause by size. Those 101 bytes, started at 0 and handed over by
  // 5, end at 33 + 80 = 113.
  return base + (byteCount <= 1000 ? 80 : 1000);
}

int HardwareLink::Channel() {
  if (learnedChannel >= 0) return learnedChannel;
  const int basic = host_->EmulatedBasicChannel();
  return basic < 16 ? basic : 0;
}

void HardwareLink::MarkOwnSend(uint32_t bits) {
  ownSendMask |= bits;
  ownSendUntilMs = Now() + kOwnSendWindowMs;
}

void HardwareLink::IdleTick() {
  ImportTick();
  TransferTick();
  ModeSwitchTick();
  if (!ImportJobActive()) {
    QueueTick();
    DeferredTick();
  }
  CheckVoiceImportTimeout();
  CheckPerformanceSendTimeout();
  ProbeChannelTick();
  ProbeExpiryTick();
}

// --- Ports and the channel probe. ---

void HardwareLink::ResetAfterPortChange(bool inOpen, bool outOpen) {
  learnedChannel = -1;
  unitMemoryProtect = -1;
  unitMasterTune = -100;
  // With both ports open the tune waits for the probe, so that it can go out on the unit's own
  // channel. With MIDI OUT alone no probe can be answered, so it goes at once on the plugin's
  // channel.
  if (!outOpen) tuneOnLinkOpen = false;
  else if (inOpen) tuneOnLinkOpen = true;
  else SendSysTune("MIDI OUT opened", false);
  unitMode = kUnitModeUnknown;
  pendingModeSwitch.reset();
  announceQuietUntilMs = Now() + 1500;
  noMidiInNoticeLogged = false;
  host_->RequestUiRefresh();
}

void HardwareLink::OnPortsOpened() {
  pcedEchoUntilMs = 0;
  if (!host_->MidiInOpen() || !host_->MidiOutOpen() || learnedChannel != -1) return;
  probeChannel = Channel();
  probeTries = 0;
  probeNextMs = 0;
  Logger::Instance().Printf("HardwareLink: ports open, probing the TX81Z's basic receive channel with a SYS setup request");
  ProbeChannelTick();
}

void HardwareLink::ProbeChannelTick() {
  if (ImportJobActive() || probeChannel == -1) return;
  if (learnedChannel >= 0 || !host_->MidiOutOpen() || !host_->MidiInOpen()) {
    probeChannel = -1;
    return;
  }
  const int64_t now = Now();
  if (now < probeNextMs) return;
  if (probeTries >= kProbeRequests) {
    probeChannel = -1;
    Logger::Instance().Printf(
        "HardwareLink: no SYS setup came back on any channel; parameter changes go out on the plugin's basic channel");
    if (tuneOnLinkOpen) {
      tuneOnLinkOpen = false;
      SendSysTune("link opened (channel unknown)", true);
    }
    return;
  }
  const int c = probeChannel;
  // The search wraps round: starting from 14 it asks 14, 15, 0, 1 and so on, until kProbeRequests
  // requests are used up.
  probeChannel = (c + 1) % 16;
  ++probeTries;
  probeNextMs = now + kProbeIntervalMs;
  if (host_->SysExOut(BuildLmRequest(c, kHeaderSysSetup))) {
    probeAwaitingReply = true;
    MarkOwnSend(kOwnSend);
  } else {
    probeChannel = -1;
  }
}

void HardwareLink::ProbeExpiryTick() {
  // A late answer is taken until the own-send window of the last request ends.
  if (probeAwaitingReply && probeChannel == -1 && Now() >= ownSendUntilMs) probeAwaitingReply = false;
}

// --- Modes. ---

void HardwareLink::SwitchUnitMode(int mode, std::vector<std::vector<uint8_t>> messages, const std::string& reason) {
  if (ImportJobActive() || !host_->MidiOutOpen()) return;
  if (mode == unitMode && !pendingModeSwitch) {
    QueueBatch(std::move(messages));
    return;
  }
  if (host_->MidiInOpen()) {
    // A switch under way is reused: target, messages and reason are replaced, but phase and
    // presses carry on, so a PLAY key already down still gets its release.
    if (!pendingModeSwitch) pendingModeSwitch = std::make_unique<PendingModeSwitch>();
    pendingModeSwitch->targetMode = mode;
    pendingModeSwitch->messages = std::move(messages);
    pendingModeSwitch->reason = reason;
    Logger::Instance().Printf("HardwareLink: %s -> the TX81Z is in %s mode, pressing PLAY until it is in %s mode",
                              reason.c_str(), UnitModeName(unitMode), UnitModeName(mode));
    ModeSwitchTick();
    return;
  }
  if (!noMidiInNoticeLogged) {
    noMidiInNoticeLogged = true;
    Logger::Instance().Printf(
        "HardwareLink: no MIDI IN port: the unit's mode is switched with Program Change 128 (PGM CHANGE SW -> com, "
        "table entry 128 -> PF1 / I01)");
  }
  // The backlog is cleared before the sequence, not between it and its
  // messages: a batch clearing the sequence would leave unitMode claiming a
  // switch that never went out.
  if (sendQueue.size() > static_cast<size_t>(kMaxQueueBeforeBatch)) sendQueue.clear();
  SwitchModeByProgramChange(mode, reason);
  for (auto& m : messages) QueueSend(std::move(m), -1);
}

void HardwareLink::ModeSwitchTick() {
  if (ImportJobActive() || !pendingModeSwitch || TransferJobActive()) return;
  const int64_t now = Now();
  if (now < pendingModeSwitch->dueMs) return;
  if (!host_->MidiOutOpen()) {
    pendingModeSwitch.reset();
    return;
  }
  PendingModeSwitch& s = *pendingModeSwitch;
  const int n = Channel();
  // One press cycle is key down, key up 60 ms later, 700 ms to listen for the announcement and 150
  // ms before the next press, 910 ms in all. OnModeAnnouncement may cut it short.
  switch (s.phase) {
    case 0:
      if (s.presses < kMaxPlayPresses) {
        ++s.presses;
        host_->SysExOut(BuildRemoteSwitch(n, kRemotePlay, true));
        s.phase = 1;
        s.dueMs = now + 60;
      } else {
        Logger::Instance().Printf("HardwareLink: %s -> no mode announcement after 6 PLAY presses; falling back to Program Change",
                                  s.reason.c_str());
        std::unique_ptr<PendingModeSwitch> taken = std::move(pendingModeSwitch);
        announceQuietUntilMs = now + 400;
        // Cleared once before the sequence, as SwitchUnitMode does.
        if (sendQueue.size() > static_cast<size_t>(kMaxQueueBeforeBatch)) sendQueue.clear();
        SwitchModeByProgramChange(taken->targetMode, taken->reason);
        for (auto& m : taken->messages) QueueSend(std::move(m), -1);
      }
      return;
    case 1:
      host_->SysExOut(BuildRemoteSwitch(n, kRemotePlay, false));
      s.phase = 2;
      s.dueMs = now + 700;
      return;
    default:
      s.phase = 0;
      s.dueMs = now + 150;
      return;
  }
}

// Tells what a bulk from the unit says about its mode: PCED means Performance, ACED or VCED means
// Single. True means the bulk was only an announcement and is used up; false leaves it to the
// caller as data.
bool HardwareLink::OnModeAnnouncement(int kind) {
  const Kind k = static_cast<Kind>(kind);
  if (k != Kind::PcedBulk && k != Kind::VcedBulk && k != Kind::AcedBulk) return false;
  const int announced = k == Kind::PcedBulk ? kUnitModePerformance : kUnitModeSingle;
  const int64_t now = Now();
  if (now < ownSendUntilMs && (ownSendMask & kOwnVoiceRequest) && k != Kind::PcedBulk) {
    // The answer to our own voice edit buffer request: ACED first, then VCED.
    if (k == Kind::VcedBulk) ownSendMask &= ~kOwnVoiceRequest;
    return false;
  }
  if (pendingModeSwitch) {
    unitMode = announced;
    Logger::Instance().Printf("HardwareLink: the TX81Z announced %s mode (press %d)", UnitModeName(announced),
                              pendingModeSwitch->presses);
    if (announced == pendingModeSwitch->targetMode) {
      Logger::Instance().Printf("HardwareLink: %s -> the TX81Z announced %s mode; sending the edit buffer",
                                pendingModeSwitch->reason.c_str(), UnitModeName(announced));
      std::unique_ptr<PendingModeSwitch> taken = std::move(pendingModeSwitch);
      // The rest of the same announcement, such as the VCED after an ACED, falls in these 400 ms
      // and is swallowed below instead of being applied as a voice.
      announceQuietUntilMs = now + 400;
      QueueBatch(std::move(taken->messages));
      host_->RequestUiRefresh();
    } else if (pendingModeSwitch->phase == 2) {
      // The unit is in the wrong mode, so the next press need not wait out the 700 ms. In phase 1
      // the release is still due, so that phase is left alone.
      pendingModeSwitch->phase = 0;
      pendingModeSwitch->dueMs = now + 150;
    }
    return true;
  }
  if (now < announceQuietUntilMs) return true;
  // A PCED, or a voice bulk outside the window set by NoteOwnSystemChange, counts as a change made
  // at the unit; false passes the bulk on.
  if (k == Kind::PcedBulk || now >= sysChangeUntilMs) {
    if (unitMode != announced) {
      unitMode = announced;
      host_->RequestUiRefresh();
      Logger::Instance().Printf("HardwareLink: the TX81Z switched itself to %s mode", UnitModeName(announced));
    }
    return false;
  }
  // A voice bulk soon after our own system change: the change moved the unit
  // to Single mode; it is not a voice to apply.
  const bool active = host_->PerformanceActive();
  if (unitMode != kUnitModeSingle) {
    // Set before SwitchUnitMode is called, so that it finds a mode other than its target and
    // presses PLAY instead of just queueing.
    unitMode = kUnitModeSingle;
    host_->RequestUiRefresh();
    Logger::Instance().Printf("HardwareLink: our SYS / tuning change moved the TX81Z to single mode%s",
                              active ? "; pressing PLAY to get back to performance mode" : "");
    if (active) SwitchUnitMode(kUnitModePerformance, {}, "our SYS change moved the unit");
  }
  return true;
}

void HardwareLink::SwitchModeByProgramChange(int mode, const std::string& reason) {
  const int n = Channel();
  Logger::Instance().Printf("HardwareLink: %s -> Program Change 128 puts the TX81Z into %s mode", reason.c_str(),
                            UnitModeName(mode));
  // The order matters: the switch and entry 128 must be set before the program change uses them.
  // The given pauses add up to 1720 ms, besides the time on the cable.
  QueueSend(BuildSysParamChange(n, kSysParamProgramChangeSwitch, 1), 150);
  QueueSend(BuildProgramTableEntryChange(n, kProgram128Index, mode == kUnitModePerformance ? kPf01 : kI01), 150);
  QueueSend(BuildRemoteSwitch(n, kRemoteSwitch43, true), 60);
  QueueSend(BuildRemoteSwitch(n, kRemoteSwitch43, false), 300);
  QueueSend(BuildRemoteSwitch(n, kRemotePlay, true), 60);
  QueueSend(BuildRemoteSwitch(n, kRemotePlay, false), 500);
  QueueSend({static_cast<uint8_t>(0xC0 | (n & 0x0F)), 0x7F}, 500);
  unitMode = mode;
  host_->RequestUiRefresh();
}

// --- The send queue. ---

void HardwareLink::QueueSend(std::vector<uint8_t> message, int32_t delayMs) {
  sendQueue.push_back({std::move(message), delayMs});
}

void HardwareLink::QueueBatch(std::vector<std::vector<uint8_t>> messages) {
  // A long backlog is dropped whole in favour of the newer batch. The test comes before the
  // pushes, so a large batch does not lose its own messages.
  if (sendQueue.size() > static_cast<size_t>(kMaxQueueBeforeBatch)) sendQueue.clear();
  for (auto& m : messages) QueueSend(std::move(m), -1);
}

void HardwareLink::QueueTick() {
  if (ImportJobActive() || sendQueue.empty() || TransferJobActive()) return;
  if (Now() < nextQueueSendMs) return;
  if (!host_->MidiOutOpen()) {
    sendQueue.clear();
    return;
  }
  // One message goes out per call. It is off the queue before the send, so a failed one is not
  // tried again.
  QueuedSysEx front = std::move(sendQueue.front());
  sendQueue.pop_front();
  const int64_t start = Now();
  if (!host_->SysExOut(front.bytes)) {
    Logger::Instance().Printf("HardwareLink: sending to the MIDI OUT port failed, dropping %d queued message(s)",
                              static_cast<int>(sendQueue.size()));
    sendQueue.clear();
    return;
  }
  nextQueueSendMs = TransferDeadline(start, Now(), static_cast<int64_t>(front.bytes.size()), front.delayMs);
}

void HardwareLink::Defer(uint32_t bit) {
  deferredSends |= bit;
  // Each edit moves the one due time on, so edits at 0 and 100 ms, even of different tables, go
  // out together kDeferMs after the second.
  deferredDueMs = Now() + kDeferMs;
}

void HardwareLink::DeferredTick() {
  if (ImportJobActive() || TransferJobActive() || deferredSends == 0 || Now() < deferredDueMs) return;
  const uint32_t bits = deferredSends;
  // Cleared before the sends, so a Defer made while they run is kept for a later tick.
  deferredSends = 0;
  if (bits & kDeferOctave) SendTable("octave", "tuning edited");
  if (bits & kDeferFull) SendTable("full", "tuning edited");
  if (bits & kDeferProgram) SendTable("program", "program change table edited");
  if (bits & kDeferSysTune) SendSysTune("master tune edited", false);
  if (bits & kDeferPced) SendPcedToEditBuffer("max notes edited (hardware projection)");
}

void HardwareLink::SendSysTune(const std::string& reason, bool force) {
  if (ImportJobActive() || (host_->EchoGuard() && !force) || !host_->MidiOutOpen()) return;
  const double value = host_->ParamValue(105);
  // Halves away from zero.
  const int t = static_cast<int>(value < 0 ? value - 0.5 : value + 0.5);
  // The value is centred on 64 and held to 0..127: -2.5 rounds to -3 and goes out as 61, while 64
  // would give 128 and is held at 127.
  const int v = t + 64 < 0 ? 0 : t + 64 > 127 ? 127 : t + 64;
  Logger::Instance().Printf("HardwareLink: %s -> SYS TUNE %d (%+d) goes to the TX81Z", reason.c_str(), v, t);
  host_->SysExOut(BuildSysParamChange(Channel(), kSysParamMasterTune, v));
}

// --- What Kelvorin::SysExOut keeps here. ---

void HardwareLink::NoteOwnSystemChange(const uint8_t* data, int size) {
  // A SYS parameter, an octave or full-keyboard tuning note or a program
  // table entry: the unit may answer by switching to Single mode.
  if (size <= 7 || data[1] != 0x43 || data[2] < 0x10 || data[2] > 0x1F || data[3] != 0x10) return;
  const uint8_t what = data[4];
  if (what != 0x7B && what != 0x7D && what != 0x7E && what != 0x7F) return;
  // Opens or renews the 3000 ms in which OnModeAnnouncement takes a voice bulk as the effect of
  // our own change.
  sysChangeUntilMs = Now() + kSysChangeWindowMs;
  if (what == 0x7B && data[5] == 0x08) unitMemoryProtect = data[6] != 0 ? 1 : 0;
}

bool HardwareLink::TakeSysExOutLogSlot(bool& last) {
  if (sysExOutLogCount >= kSysExOutLoggedSends) return false;
  ++sysExOutLogCount;
  // True on the 64th send, the last to get a slot; from the 65th on the method returns false and
  // leaves last as it was.
  last = sysExOutLogCount == kSysExOutLoggedSends;
  return true;
}

}  // namespace vzor
