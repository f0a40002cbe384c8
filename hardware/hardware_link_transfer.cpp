// The link's paced transfers to the unit, and the Performance send that
// reads the unit's banks first and then sends the new bank, the PCED and
// the performance memory as one transfer.

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/log.h"
#include "editor/action_reply.h"
#include "hardware/hardware_link.h"
#include "sysex/hardware_encoding.h"
#include "sysex/sysex_messages.h"

namespace vzor {

namespace {

// Sends messages to the unit one at a time, each after the cable time of the one before, and
// prepares the Performance send that uses this path. ContinuePerformanceSend moves a pending send
// on as the unit's banks arrive, and SendPerformance then encodes the Performance, builds the
// messages and the reply and hands the job to StartTransfer. TransferTick carries the job to its
// end or aborts it at the first failed send. CheckPerformanceSendTimeout drops a pending send
// whose bank never came.
constexpr const char* kSendPerformance = "sendPerformanceToHardware";
constexpr int64_t kBankWaitMs = 6000;
constexpr int64_t kPcedEchoMs = 6000;

}  // namespace

std::unique_ptr<HardwareTransferJob> MakeHardwareTransferJob() { return std::make_unique<HardwareTransferJob>(); }

std::unique_ptr<PendingPerformanceSend> MakePendingPerformanceSend(int32_t startSlot, bool storePmem, int32_t pmemSlot,
                                                                   int32_t channel) {
  auto p = std::make_unique<PendingPerformanceSend>();
  p->startSlot = startSlot;
  p->storePmem = storePmem;
  p->pmemSlot = pmemSlot;
  p->channel = channel;
  return p;
}

void HardwareLink::StartTransfer(std::unique_ptr<HardwareTransferJob> job) {
  // Closes the echo window of an earlier transfer, whose PCED is no longer the last one sent.
  pcedEchoUntilMs = 0;
  // What waited on the link goes first: a pending switch's messages (the
  // switch stays, empty, and presses PLAY again afterwards) and the queue.
  std::vector<std::vector<uint8_t>> prefix;
  if (pendingModeSwitch) {
    for (auto& m : pendingModeSwitch->messages) prefix.push_back(std::move(m));
    pendingModeSwitch->messages.clear();
  }
  // The queued delayMs values are dropped here: inside a transfer each message gets the automatic
  // margin.
  for (auto& q : sendQueue) prefix.push_back(std::move(q.bytes));
  sendQueue.clear();
  // Marks where the job's own messages begin. TransferTick needs it to leave the earlier ones out
  // of the PCED echo and of the reported count.
  job->prefixCount = prefix.size();
  job->messages.insert(job->messages.begin(), std::make_move_iterator(prefix.begin()),
                       std::make_move_iterator(prefix.end()));
  transferJob = std::move(job);
  // The first message can go out within this call, and a failed send can already end the job here.
  TransferTick();
}

void HardwareLink::TransferTick() {
  // An import holds the transfer back without dropping it; sending goes on at the same index
  // afterwards.
  if (ImportJobActive() || !transferJob || Now() < transferJob->nextSendMs) return;
  HardwareTransferJob& job = *transferJob;
  const int64_t start = Now();
  if (job.nextIndex < job.messages.size()) {
    const std::vector<uint8_t>& message = job.messages[job.nextIndex];
    if (!host_->SysExOut(message)) {
      // nextIndex equals the number of messages already handed over, and both numbers include what
      // was put in front of the job.
      const std::string text = "Sending to the MIDI OUT port failed after " + std::to_string(job.nextIndex) + " of " +
                               std::to_string(job.messages.size()) + " messages. Check the MIDI OUT selection.";
      Logger::Instance().Printf("Performance: TX81Z transfer aborted (%s)", text.c_str());
      // Copied first: job refers to the object that the reset destroys.
      const std::string operation = job.operation;
      transferJob.reset();
      pcedEchoUntilMs = 0;
      host_->SendReply(MakeActionReply(operation, "error", text));
      return;
    }
    const int64_t now = Now();
    // A PCED from the messages put in front belongs to an earlier request and must not replace the
    // one whose echo is expected.
    if (job.operation == kSendPerformance && job.nextIndex >= job.prefixCount) {
      const SysExClassification c = ClassifySysEx(message.data(), message.size());
      if (c.kind == Tx81zMessageKind::PcedBulk && c.checksumOk) {
        // Kept so that the PCED coming back from the unit can be compared with what was sent;
        // pcedEchoUntilMs limits how long that counts.
        std::copy(c.data, c.data + lastSentPced.size(), lastSentPced.begin());
        pcedEchoUntilMs = now + kPcedEchoMs;
      }
    }
    ++job.nextIndex;
    // The negative delay selects the automatic margin: 1000 bytes take 320 ms of cable time plus
    // 80 ms, 2000 bytes take 640 ms plus 1000 ms.
    job.nextSendMs = TransferDeadline(start, now, static_cast<int64_t>(message.size()), -1);
    // One message per call. The completion below is therefore reached only on a later call, after
    // the deadline of the last message has passed.
    return;
  }
  const bool stored = job.storeVmem;
  // The banks are stored on this side only after every message was handed over, so an aborted
  // transfer leaves the stored copies as they were. Null tells the host that the performance
  // memory was not part of it.
  if (stored) host_->StoreSentBanks(job.vmemImage.data(), job.storePmem ? job.pmemImage.data() : nullptr);
  nlohmann::json reply = job.reply.is_object() ? job.reply : MakeActionReply(job.operation, "ok", "");
  // Counts the job's own messages only: 6 in all with 2 in front gives 4.
  const int count = static_cast<int>(job.messages.size() - job.prefixCount);
  reply["sysexMessages"] = count;
  transferJob.reset();
  Logger::Instance().Printf("SysEx: TX81Z transfer complete (%d messages)", count);
  host_->SendReply(reply);
  if (stored) host_->SendLibrary();
}

void HardwareLink::ContinuePerformanceSend(int kind) {
  if (!pendingPerformanceSend) return;
  PendingPerformanceSend& p = *pendingPerformanceSend;
  if (p.stage == 0) {
    // Stage 0 waits for the voice bank alone; a bulk of another kind leaves the send pending.
    if (kind != static_cast<int>(Tx81zMessageKind::VmemBulk)) return;
    if (!p.storePmem) {
      // p refers into the pending object, so it is copied before the reset. Clearing the member
      // first also means that a failure in SendPerformance leaves nothing pending.
      const PendingPerformanceSend copy = p;
      pendingPerformanceSend.reset();
      SendPerformance(copy);
      return;
    }
    if (!host_->SysExOut(BuildPmemRequest(p.channel))) {
      pendingPerformanceSend.reset();
      host_->SendReply(MakeActionReply(
          kSendPerformance, "error", "Sending the dump request to the MIDI OUT port failed. Check the MIDI OUT selection."));
      return;
    }
    MarkOwnSend(kOwnSend);
    p.stage = 1;
    // The second dump gets a full wait of its own, counted from its request.
    p.deadlineMs = Now() + kBankWaitMs;
    Logger::Instance().Printf("Performance: send to TX81Z -> I bank received; reading the unit's performance memory");
    return;
  }
  // In stage 1 only the performance memory moves the send on.
  if (kind != static_cast<int>(Tx81zMessageKind::PmemBulk)) return;
  const PendingPerformanceSend copy = p;
  pendingPerformanceSend.reset();
  SendPerformance(copy);
}

void HardwareLink::SendPerformance(const PendingPerformanceSend& p) {
  const auto fail = [this](const std::string& text) { host_->SendReply(MakeActionReply(kSendPerformance, "error", text)); };
  auto perf = std::make_unique<PerformanceState>();
  std::array<std::string, kPartCount> names;
  std::vector<uint8_t> iBank;
  if (!host_->CopyPerformanceForUnit(*perf, names, iBank)) return fail("No Performance is active");
  const std::vector<uint8_t> pmemBank = host_->PerformanceBankRaw();
  // Both bulks replace a whole bank on the unit, so the send starts from complete copies of what
  // the unit holds; otherwise the contents of slots this Performance does not use would be lost.
  if (iBank.size() != kVmemBankBytes || (p.storePmem && pmemBank.size() != kPmemBankBytes)) {
    return fail(std::string("The TX81Z ") + (iBank.size() != kVmemBankBytes ? "internal voice bank" : "performance memory") +
                " could not be stored on this side, so nothing was written.");
  }
  auto encoding = std::make_unique<HardwareEncoding>();
  std::string error;
  const HardwareEncodingOptions options{p.startSlot, p.storePmem, p.pmemSlot};
  if (!EncodePerformanceForHardware(*perf, names, options, iBank.data(), *encoding, error)) return fail(error);

  auto job = MakeHardwareTransferJob();
  std::fill(job->pmemImage.begin(), job->pmemImage.end(), 0);
  if (p.storePmem) {
    std::copy(pmemBank.begin(), pmemBank.end(), job->pmemImage.begin());
    // Only the record of the target slot is replaced; slot 3 starts three records into the image.
    // The offset is used unchecked, so pmemSlot must lie within the bank.
    std::memcpy(job->pmemImage.data() + static_cast<size_t>(p.pmemSlot) * kPmemRecordBytes, encoding->pmemBytes,
                kPmemRecordBytes);
  }
  // StartTransfer would overwrite the running job, and its reply would never be sent.
  if (transferJob) return fail("A transfer to the TX81Z is still in progress");

  // Memory Protect counts as on until the unit said otherwise.
  const bool protectOff = unitMemoryProtect != 0;
  // Goes ahead of the bulks, because the unit refuses bank writes while its memory is protected.
  if (protectOff) job->messages.push_back(BuildMemoryProtectChange(p.channel, false));
  // The job keeps its own copy of the image for StoreSentBanks, since encoding is gone by the time
  // the transfer ends.
  std::copy(std::begin(encoding->vmemImage), std::end(encoding->vmemImage), job->vmemImage.begin());
  // The voices go before the PCED, which refers to them by slot, so the unit already holds them
  // when the Performance arrives.
  job->messages.push_back(BuildVmemBulk(p.channel, encoding->vmemImage));
  job->messages.push_back(BuildPcedBulk(p.channel, encoding->pcedBytes));
  if (p.storePmem) {
    uint8_t image[kPmemBankBytes];
    std::copy(job->pmemImage.begin(), job->pmemImage.end(), image);
    job->messages.push_back(BuildPmemBulk(p.channel, image));
  }
  job->operation = kSendPerformance;
  job->storePmem = p.storePmem;

  const bool viaPort = host_->MidiOutOpen();
  nlohmann::json reply = MakeActionReply(kSendPerformance, "ok", "");
  reply["transport"] = viaPort ? "port" : "host";
  reply["portName"] = viaPort ? host_->MidiOutName() : std::string();
  reply["channel"] = p.channel;
  reply["startSlot"] = p.startSlot;
  reply["slotsUsed"] = encoding->slotsUsed;
  // -1 tells the editor that no performance memory slot was written.
  reply["pmemSlot"] = p.storePmem ? p.pmemSlot : -1;
  reply["memoryProtectOff"] = protectOff;
  nlohmann::json parts = nlohmann::json::array();
  for (int c = 0; c < kPartCount; ++c) {
    const HardwarePartPlan& plan = encoding->parts[c];
    // Parts without notes are left out, so a position in this array is not a part number: with
    // parts 0 and 3 in use there are two entries, and the "part" field tells them apart.
    if (plan.maxNotes <= 0) continue;
    parts.push_back({{"part", c},
                     {"slot", plan.slot},
                     {"sharedSlot", plan.sharesSlot},
                     {"name", std::string(plan.unitName.data(), plan.unitName.size())},
                     {"lfoOwn", plan.ownLfo},
                     {"lfoSent", plan.lfoSelect},
                     {"lfoApproximated", plan.lfoApproximated},
                     {"pan", plan.pan},
                     {"output", plan.output},
                     {"panRounded", plan.panApproximated},
                     {"receiveChannelSent", plan.receiveChannel},
                     {"receiveChannelChanged", plan.receiveChannelForcedOmni},
                     {"maxNotes", plan.maxNotes},
                     {"maxNotesSent", plan.maxNotesOnUnit},
                     {"maxNotesReduced", plan.maxNotesChanged}});
  }
  reply["parts"] = std::move(parts);
  // The job holds the finished reply, and the editor gets it only when the last message is
  // through; TransferTick adds the message count.
  job->reply = std::move(reply);
  // The log counts from 1 where the code counts from 0: channel 0 shows as ch 1 and slot 4 as I05.
  // PF 0 means that no performance memory is written.
  Logger::Instance().Printf("Performance: sending to TX81Z via %s (ch %d, I%02d.. x%d, PF %d, %d messages%s)",
                            viaPort ? "port" : "host", p.channel + 1, p.startSlot + 1, encoding->slotsUsed,
                            p.storePmem ? p.pmemSlot + 1 : 0, static_cast<int>(job->messages.size()),
                            protectOff ? ", memory protect off first" : "");
  StartTransfer(std::move(job));
}

void HardwareLink::CheckPerformanceSendTimeout() {
  if (!pendingPerformanceSend || Now() < pendingPerformanceSend->deadlineMs) return;
  // Read before the reset, because the stage tells which of the two banks failed to arrive.
  const bool bank = pendingPerformanceSend->stage == 0;
  pendingPerformanceSend.reset();
  Logger::Instance().Printf("Performance: send to TX81Z aborted (the unit's %s did not arrive)",
                            bank ? "I bank" : "performance memory");
  host_->SendReply(MakeActionReply(kSendPerformance, "error",
                                   std::string("The TX81Z did not send its ") +
                                       (bank ? "internal voice bank" : "performance memory") +
                                       ", so nothing was written. Check the MIDI IN / OUT selection and that Exclusive "
                                       "is on in the unit's SYS setup."));
}

}  // namespace vzor
