// The link's reads from the unit: the Performance import job with its
// restoration, and the voice bank import waiting for the unit's bank.

#include <utility>

#include "common/log.h"
#include "editor/action_reply.h"
#include "hardware/hardware_link.h"

namespace vzor {

namespace {

// Reads Performances and voice banks from the unit and reports the outcome to the editor.
// StartPerformanceImport creates a job, ImportTick drives it through SendHook until it is done,
// then resets what the link knows of the unit and passes the result to the plug-in or the folder.
// A voice bank import has no job: pendingVoiceImport waits until WriteImportedVoices takes it or
// CheckVoiceImportTimeout drops it.
constexpr int64_t kAnnounceQuietAfterImportMs = 700;

const char* const kPortsClosed = "Select the TX81Z's direct MIDI IN and OUT ports to read Performance voices.";
const char* const kLinkBusy = "Wait for the current TX81Z connection or transfer to finish, then try again.";
const char* const kNothingArrived =
    "Nothing arrived from the TX81Z. Check the MIDI IN / OUT selection, the device number and that Exclusive is on "
    "in the unit's SYS setup.";

}  // namespace

bool HardwareLink::Busy() const {
  // An unknown mode counts as busy because an import must know which mode to put the unit back
  // into.
  return importJob || importRunning || pendingVoiceImport || transferJob || pendingPerformanceSend ||
         pendingModeSwitch || !sendQueue.empty() || deferredSends != 0 || probeAwaitingReply ||
         unitMode == kUnitModeUnknown;
}

bool HardwareLink::StartPerformanceImport(int channel, const std::filesystem::path& folder) {
  const std::string operation = folder.empty() ? "requestHardwareDump" : "importFromHardware";
  if (!host_->MidiInOpen() || !host_->MidiOutOpen()) {
    host_->SendReply(MakeActionReply(operation, "error", kPortsClosed));
    return false;
  }
  // Tested before importFolder is overwritten, since a running job still needs its own folder at
  // the end.
  if (Busy()) {
    host_->SendReply(MakeActionReply(operation, "error", kLinkBusy));
    return false;
  }
  importFolder = folder;
  // The last argument is the mode to restore. Busy has ruled out the unknown mode, so false means
  // Single here.
  importJob = std::make_unique<HardwareImportJob>(channel, !folder.empty(), unitMode == kUnitModePerformance);
  nlohmann::json reply = MakeActionReply(operation, "ok", "");
  reply["kind"] = folder.empty() ? "pced" : "pmem";
  reply["reading"] = true;
  reply["transport"] = "port";
  reply["portName"] = host_->MidiOutName();
  reply["inPort"] = host_->MidiInName();
  // Sent before the first tick, so the editor learns that reading began before that tick can
  // report an end.
  host_->SendReply(reply);
  ImportTick();
  return true;
}

bool HardwareLink::SendHook(const std::vector<uint8_t>& message) {
  if (!host_->MidiInOpen() || !host_->MidiOutOpen()) return false;
  // Marked before the send, so the own-send window is already open when the unit answers.
  MarkOwnSend(kOwnSend);
  return host_->SysExOut(message);
}

bool HardwareLink::CancelPerformanceRead() {
  if (!importJob || importJob->done || importJob->stage > 1) return false;
  importJob->cancelled = true;
  // The job is not removed here. ImportTick keeps ticking it until it is done and sends the final
  // reply, which leaves the job room to put the unit back first.
  importJob->Fail(HardwareImportJob::kCancelled, Now());
  return true;
}

void HardwareLink::ImportTick() {
  if (!importJob) return;
  const int64_t now = Now();
  importJob->Tick(now, [this](const std::vector<uint8_t>& m) { return SendHook(m); });
  if (!importJob->done) return;

  // Taken out of the member first: ImportJobActive is false from here on, also for whatever the
  // host calls below lead to.
  std::unique_ptr<HardwareImportJob> job = std::move(importJob);
  const std::filesystem::path folder = std::move(importFolder);
  // A moved-from path has no defined content, and an empty one has a meaning here, so it is
  // cleared explicitly.
  importFolder.clear();
  const bool pmem = !folder.empty();
  const std::string operation = pmem ? "importFromHardwareComplete" : "requestHardwareDump";

  // The unit's mode is known again only when it was put back as found.
  const bool unitAsFound = !job->restorationNeeded || job->restorationConfirmed;
  // After an unconfirmed restoration the mode becomes unknown, and Busy refuses further imports
  // until the link learns it again.
  unitMode = unitAsFound ? (job->unitWasPerformance ? kUnitModePerformance : kUnitModeSingle) : kUnitModeUnknown;
  // Only the mask is cleared; ownSendUntilMs runs on, so ForwardHostSysEx still holds back bulks
  // until the window ends.
  ownSendMask = 0;
  announceQuietUntilMs = now + kAnnounceQuietAfterImportMs;
  sysChangeUntilMs = 0;

  const bool ok = job->error.empty();
  nlohmann::json reply = MakeActionReply(operation, ok ? "ok" : "error", job->error);
  // A cancelled read counts as "cancelled" only if the unit is as it was found; otherwise the
  // reply keeps the error status.
  if (job->cancelled && unitAsFound) reply["status"] = "cancelled";
  reply["reading"] = false;
  reply["kind"] = pmem ? "pmem" : "pced";

  if (ok && !pmem && !job->performances.empty()) {
    host_->AdoptImportedPerformance(job->performances.front());
    Logger::Instance().Printf("HardwareLink: the TX81Z's Performance edit buffer was read with its part voices");
  }
  if (ok && pmem) {
    int written = 0;
    std::string reason;
    for (size_t i = 0; i < job->performances.size(); ++i) {
      if (!host_->WriteImportedPerformance(folder, static_cast<int>(i), job->performances[i], reason)) {
        // The first failure ends the loop and replaces the whole reply, which is why the kind is
        // set again below. A failure at index 5 reports 5 written files.
        reply = MakeActionReply(operation, "error", reason);
        reply["reading"] = false;
        break;
      }
      ++written;
    }
    reply["kind"] = "pmem";
    reply["written"] = written;
    reply["unresolvedVoices"] = 0;
    reply["folder"] = folder.string();
    Logger::Instance().Printf("HardwareLink: performance memory import wrote %d file(s) to '%s'", written,
                              folder.string().c_str());
    // Sent after a partial import too, since the files written before the failure are there.
    host_->SendLibrary();
  }
  if (!ok) Logger::Instance().Printf("HardwareLink: Performance import ended: %s", job->error.c_str());
  host_->RequestUiRefresh();
  host_->SendReply(reply);
}

void HardwareLink::CheckVoiceImportTimeout() {
  if (!pendingVoiceImport || Now() < pendingVoiceImport->deadlineMs) return;
  // Copied because the reset destroys the object that holds it.
  const std::string kind = pendingVoiceImport->kind;
  pendingVoiceImport.reset();
  Logger::Instance().Printf("SysEx: import from TX81Z (%s) timed out", kind.c_str());
  nlohmann::json reply = MakeActionReply("importFromHardwareComplete", "error", kNothingArrived);
  reply["kind"] = kind;
  host_->SendReply(reply);
}

void HardwareLink::WriteImportedVoices(const std::string& kind) {
  std::filesystem::path folder;
  if (pendingVoiceImport) folder = pendingVoiceImport->folder;
  pendingVoiceImport.reset();
  int failed = 0;
  std::string reason;
  const int written = kind == "vmem" ? host_->WriteReceivedVoiceBank(folder, failed, reason) : 0;
  // Part of a bank is no success: how many of how many, and why.
  nlohmann::json reply = MakeActionReply(
      "importFromHardwareComplete", failed > 0 ? "error" : "ok",
      failed > 0 ? std::to_string(failed) + " of " + std::to_string(written + failed) +
                       " files could not be written: " + reason
                 : std::string());
  reply["kind"] = kind;
  reply["written"] = written;
  reply["unresolvedVoices"] = 0;
  reply["folder"] = folder.string();
  host_->SendReply(reply);
  Logger::Instance().Printf("SysEx: import from TX81Z (%s) wrote %d file(s) to '%s'", kind.c_str(), written,
                            folder.string().c_str());
  host_->SendLibrary();
}

}  // namespace vzor
