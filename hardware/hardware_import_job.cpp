/*
 * Runs the import as a queue of timed messages and a stage counter. Tick sends the front step; one
 * that awaits an answer stays at the front until OnReply gets the matching bulk and TakeAnswer
 * stores or compares it. When the queue runs empty, NextStep moves on a stage and fills it again.
 * The state recorded in stage 0 is what the later stages write back and check, so the part reads
 * begin only after all of it has arrived.
 */
#include "hardware/hardware_import_job.h"

#include <algorithm>
#include <cstring>

#include "engine/voice_params.h"
#include "performance/program_change_table.h"
#include "sysex/sysex_messages.h"
#include "sysex/tx81z_records.h"
#include "sysex/unit_names.h"

namespace vzor {

namespace {

using Kind = Tx81zMessageKind;

constexpr int kSwitch43 = 0x43;
constexpr int kSwitchPlay = 0x44;
constexpr int kSysParamProgramSwitch = 3;
constexpr int32_t kPressMs = 60;
constexpr int32_t kReleaseMs = 500;
constexpr int32_t kProgramChangeMs = 500;
constexpr int32_t kRestorationStartMs = 500;
constexpr size_t kVoiceNameAt = 77;
constexpr int kPmemRecords = 24;

// The bulk kind that answers a request step; the edit-buffer steps take an
// ACED and then a VCED bulk and are handled apart.
Kind AwaitedKind(int32_t step) {
  switch (step) {
    case kAnswerSysSetup: case kCheckSysSetup: return Kind::SysSetupBulk;
    case kAnswerProgramTable: case kCheckProgramTable: return Kind::ProgramTableBulk;
    case kAnswerEffect: return Kind::EffectBulk;
    case kAnswerOctave: return Kind::OctaveTuningBulk;
    case kAnswerFull: return Kind::FullTuningBulk;
    case kAnswerPced: case kCheckPced: return Kind::PcedBulk;
    case kAnswerPmem: return Kind::PmemBulk;
    default: return Kind::VcedBulk;
  }
}

bool IsEditBufferStep(int32_t step) {
  return step == kAnswerEditBuffer || step == kAnswerPartVoice || step == kCheckEditBuffer;
}

// Entry 128 is the last of 128 two-byte entries, high part first, so it lies at bytes 254 and 255:
// 1 and 32 give 1 * 128 + 32 = 160.
int Entry128(const uint8_t* table) { return table[254] * 128 + table[255]; }

}  // namespace

HardwareImportJob::HardwareImportJob(int ch, bool pmem, bool wasPerformance)
    : channel(ch), readPmem(pmem), unitWasPerformance(wasPerformance) {
  const std::string_view headers[] = {kHeaderSysSetup, kHeaderProgramTable, kHeaderEffect, kHeaderOctaveTuning,
                                      kHeaderFullTuning, kHeaderPced, kHeaderAced};
  int32_t step = kAnswerSysSetup;
  // step++ pairs each header with its ImportAnswer number, so the header list must keep the enum's
  // order: kHeaderEffect comes third and gets 3, kAnswerEffect, and kHeaderAced comes seventh and
  // gets 7, kAnswerEditBuffer.
  for (std::string_view header : headers) Queue(BuildLmRequest(channel, header), step++, kAfterAnswerMs);
  if (readPmem) Queue(BuildLmRequest(channel, kHeaderPmem), kAnswerPmem, kAfterAnswerMs);
}

void HardwareImportJob::Queue(std::vector<uint8_t> message, int32_t step, int32_t delayMs) {
  steps.push_back({std::move(message), step, delayMs});
}

void HardwareImportJob::PressSwitch(int sw) {
  Queue(BuildRemoteSwitch(channel, sw, true), kAnswerNone, kPressMs);
  Queue(BuildRemoteSwitch(channel, sw, false), kAnswerNone, kReleaseMs);
}

void HardwareImportJob::Fail(const std::string& text, int64_t now) {
  if (error.empty()) error = text;
  if (restorationNeeded) {
    // A fault while the part voices are read: the unit was changed, so it
    // is put back before the job ends. Later faults leave it as it is.
    if (stage == 1) {
      StartRestoration(now);
      return;
    }
    // From stage 2 on the restoration itself is cut short: the first error stays and the notice is
    // added to it, while restorationConfirmed remains false.
    error += kRestorationText;
  }
  done = true;
}

void HardwareImportJob::Tick(int64_t now, const SendFn& send) {
  if (done) return;
  if (awaitingReply) {
    if (now < replyDeadlineMs) return;
    awaitingReply = false;
    Fail(kNoAnswer, now);
    return;
  }
  if (now < nextSendMs) return;
  if (steps.empty()) {
    NextStep(now);
    if (done || steps.empty() || now < nextSendMs) return;
  }
  const ImportStep& front = steps.front();
  // Set before the send, so even a first change that fails to go out leads to restoration.
  if (stage == 1) restorationNeeded = true;
  if (!send(front.bytes)) {
    // Fail can clear steps through StartRestoration, which leaves front dangling, so front must
    // not be used after this call.
    Fail(kSendFailed, now);
    return;
  }
  nextSendMs = now + front.delayMs;
  if (front.step > kAnswerNone) {
    // The step stays at the front until its answer arrives.
    awaitingReply = true;
    replyDeadlineMs = now + kReplyTimeoutMs;
    // An ACED kept from an earlier answer must not be paired with the next VCED.
    replyAced.clear();
  } else {
    steps.pop_front();
  }
}

void HardwareImportJob::OnReply(const uint8_t* data, size_t size, int64_t now) {
  if (done) return;
  const SysExClassification c = ClassifySysEx(data, size);
  if (!c.checksumOk) return;
  if (!awaitingReply) {
    // The unit announcing Performance mode after a PLAY press.
    if (stage == 3 && c.kind == Kind::PcedBulk) performanceAnnounced = true;
    return;
  }
  const int32_t s = steps.front().step;
  bool ok = false;
  if (IsEditBufferStep(s)) {
    // The edit buffer answers as an ACED bulk and then a VCED bulk.
    if (c.kind == Kind::AcedBulk) {
      replyAced.assign(c.data, c.data + kAcedBytes);
      return;
    }
    // A VCED is taken only after its ACED, so a lone voice bulk from the unit does not complete
    // the step.
    if (c.kind != Kind::VcedBulk || replyAced.empty()) return;
    ok = TakeAnswer(s, static_cast<int>(c.kind), replyAced.data(), c.data);
  } else {
    if (c.kind != AwaitedKind(s)) return;
    ok = TakeAnswer(s, static_cast<int>(c.kind), c.data, nullptr);
  }
  if (!ok) {
    awaitingReply = false;
    Fail(kBadData, now);
    return;
  }
  steps.pop_front();
  awaitingReply = false;
  // The pause now counts from the answer and replaces the one set at sending: a request sent at
  // 1000 and answered at 1400 lets the next step go at 1400 + 150 = 1550.
  nextSendMs = now + kAfterAnswerMs;
}

bool HardwareImportJob::TakeAnswer(int32_t step, int kind, const uint8_t* data, const uint8_t* vced) {
  (void)kind;
  switch (step) {
    case kAnswerSysSetup:
      foundProgramSwitch = data[3];
      return foundProgramSwitch < 3;
    case kAnswerProgramTable: {
      ProgramChangeTable table;
      if (!DecodeProgramTable(table, data, kProgramTableBytes)) return false;
      int32_t entries[128];
      ProgramTableToInts(table, entries);
      // An entry that comes back negative is replaced by its own index, so entry 5 becomes 5 and
      // the byte never holds a wrapped negative.
      for (int i = 0; i < 128; ++i) base.programTable[i] = static_cast<uint8_t>(entries[i] < 0 ? i : entries[i]);
      foundEntry128 = Entry128(data);
      return true;
    }
    case kAnswerEffect:
      return DecodeEffectData(data, kEffectDataSize, base.effect);
    case kAnswerOctave:
      return base.tuning.LoadOctave(data, kOctaveTableBytes);
    case kAnswerFull:
      return base.tuning.LoadFull(data, kFullTableBytes);
    case kAnswerPced: {
      PcedRecord record;
      uint8_t again[kPcedBytes];
      // foundPced holds the re-encoded record, not the received bytes. The kCheckPced step
      // re-encodes too, so bytes that decoding drops cannot make the comparison fail.
      if (!DecodePced(data, kPcedBytes, record) || !EncodePced(record, again)) return false;
      base.pced = record;
      foundPced.assign(again, again + kPcedBytes);
      return true;
    }
    case kAnswerEditBuffer:
      foundAced.assign(data, data + kAcedBytes);
      foundVced.assign(vced, vced + kVcedBytes);
      return true;
    case kAnswerPmem: {
      std::vector<PerformanceState> read;
      for (int i = 0; i < kPmemRecords; ++i) {
        // Each record starts as a copy of base, which has the effect, tuning and program table by
        // now because PMEM is requested last; only pced is then overwritten. The records join
        // performances only if all 24 decode.
        read.push_back(base);
        if (!DecodePmemRecord(data + i * kPmemRecordBytes, kPmemRecordBytes, read.back().pced)) return false;
      }
      performances.insert(performances.end(), read.begin(), read.end());
      return true;
    }
    case kAnswerPartVoice: {
      if (partReadsDone >= partReads.size()) return false;
      // The answer is matched to its part by order alone: NextStep fills partReads in the same
      // order as it queues the requests.
      const PartRead r = partReads[partReadsDone++];
      PerformanceState& perf = performances[r.performance];
      VoiceParamsFromVced(vced, data, perf.partVoices[r.part], nullptr);
      const std::string name = PrintableName(vced + kVoiceNameAt, kVoiceNameLength);
      char(&unitName)[11] = perf.sources[r.part].hardwareName;
      std::memset(unitName, 0, sizeof unitName);
      if (name.size() <= kVoiceNameLength) std::memcpy(unitName, name.data(), name.size());
      return true;
    }
    case kCheckSysSetup:
      return data[3] == foundProgramSwitch;
    case kCheckProgramTable:
      return Entry128(data) == foundEntry128;
    case kCheckPced: {
      PcedRecord record;
      uint8_t again[kPcedBytes];
      return DecodePced(data, kPcedBytes, record) && EncodePced(record, again) &&
             std::equal(again, again + kPcedBytes, foundPced.begin(), foundPced.end());
    }
    case kCheckEditBuffer:
      return std::equal(data, data + kAcedBytes, foundAced.begin(), foundAced.end()) &&
             std::equal(vced, vced + kVcedBytes, foundVced.begin(), foundVced.end());
    default:
      return false;
  }
}

void HardwareImportJob::NextStep(int64_t now) {
  switch (stage) {
    case 0: {
      if (!readPmem) performances.push_back(base);
      stage = 1;
      Queue(BuildSysParamChange(channel, kSysParamProgramSwitch, 1), kAnswerNone, kAfterAnswerMs);
      // Every part of every Performance is read, whatever its max notes.
      for (size_t i = 0; i < performances.size(); ++i) {
        PerformanceState& perf = performances[i];
        for (int c = 0; c < kPartCount; ++c) {
          const PerformancePart& part = perf.pced.parts[c];
          perf.pan[c] = static_cast<int8_t>(part.output == 1 ? -100 : part.output == 2 ? 100 : 0);
          partReads.push_back({i, static_cast<uint64_t>(c)});
          Queue(BuildProgramTableEntryChange(channel, kProgram128Index, part.voiceNumber), kAnswerNone, kAfterAnswerMs);
          PressSwitch(kSwitch43);
          PressSwitch(kSwitchPlay);
          // Program change 128 is sent as 0x7F, counted from 0; with channel = 2 the bytes are C2
          // 7F. Its 500 ms pause runs before the edit buffer is requested.
          Queue({static_cast<uint8_t>(0xC0 | (channel & 0x0F)), 0x7F}, kAnswerNone, kProgramChangeMs);
          Queue(BuildLmRequest(channel, kHeaderAced), kAnswerPartVoice, kAfterAnswerMs);
        }
      }
      return;
    }
    case 1:
      StartRestoration(now);
      return;
    case 2:
      stage = 3;
      if (!unitWasPerformance) {
        ConfirmRestoration();
      } else {
        PressSwitch(kSwitchPlay);
        ++playPresses;
      }
      return;
    case 3:
      // The 500 ms pause after the release has passed by now, which gave OnReply time to note a
      // PCED. Stage 2 made the first press, so with a limit of 3 at most two more follow here
      // before the job fails.
      if (performanceAnnounced) {
        ConfirmRestoration();
      } else if (playPresses >= kMaxPlayPresses) {
        Fail(kNoPerformanceMode, now);
      } else {
        PressSwitch(kSwitchPlay);
        ++playPresses;
      }
      return;
    default:
      restorationConfirmed = true;
      done = true;
      return;
  }
}

void HardwareImportJob::StartRestoration(int64_t now) {
  // Reached after the last part read or from Fail in the middle of them, so whatever is still
  // queued is thrown away first.
  steps.clear();
  nextSendMs = now + kRestorationStartMs;
  awaitingReply = false;
  stage = 2;
  Queue(BuildProgramTableEntryChange(channel, kProgram128Index, foundEntry128), kAnswerNone, kAfterAnswerMs);
  Queue(BuildSysParamChange(channel, kSysParamProgramSwitch, static_cast<int>(foundProgramSwitch)), kAnswerNone,
        kAfterAnswerMs);
  // The switch and entry 128 are checked within this stage, while the PCED and the edit buffer are
  // compared only in ConfirmRestoration, once the mode is settled.
  Queue(BuildLmRequest(channel, kHeaderSysSetup), kCheckSysSetup, kAfterAnswerMs);
  Queue(BuildLmRequest(channel, kHeaderProgramTable), kCheckProgramTable, kAfterAnswerMs);
  PressSwitch(kSwitch43);
  PressSwitch(kSwitchPlay);
  Queue(BuildLmBulk(channel, kHeaderAced, foundAced.data(), foundAced.size()), kAnswerNone, kAfterAnswerMs);
  uint8_t vced[kVcedBytes] = {};
  std::copy(foundVced.begin(), foundVced.end(), vced);
  Queue(BuildVcedBulk(channel, vced), kAnswerNone, kAfterAnswerMs);
  Queue(BuildLmBulk(channel, kHeaderPced, foundPced.data(), foundPced.size()), kAnswerNone, kAfterAnswerMs);
}

void HardwareImportJob::ConfirmRestoration() {
  stage = 4;
  if (unitWasPerformance) Queue(BuildLmBulk(channel, kHeaderPced, foundPced.data(), foundPced.size()), kAnswerNone, kAfterAnswerMs);
  Queue(BuildLmRequest(channel, kHeaderPced), kCheckPced, kAfterAnswerMs);
  // The voice edit buffer is compared only for a unit that did not start in Performance mode.
  if (!unitWasPerformance) Queue(BuildLmRequest(channel, kHeaderAced), kCheckEditBuffer, kAfterAnswerMs);
}

std::unique_ptr<PendingVoiceImport> MakePendingVoiceImport(const std::filesystem::path& folder, int64_t deadlineMs) {
  auto p = std::make_unique<PendingVoiceImport>();
  p->folder = folder;
  p->deadlineMs = deadlineMs;
  return p;
}

}  // namespace vzor
