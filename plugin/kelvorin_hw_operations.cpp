// The editor's operations on a linked TX81Z: tables, the Single voice, a
// SysEx file and the whole Performance sent to the unit, dump requests,
// imports of the unit's memories into library folders, and the cancel of a
// running Performance read. They check the link's state, build the messages
// and start one of the link's jobs; the idle pass drives the jobs and sends
// the deferred and second replies.
//
// UI thread only; the state mutex is held only while the Performance or a
// table is copied, never while anything is sent.

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/json_access.h"
#include "common/log.h"
#include "editor/action_reply.h"
#include "editor/choose_folder.h"
#include "engine/voice_params.h"
#include "hardware/hardware_link.h"
#include "plugin/kelvorin.h"
#include "presets/preset_library.h"
#include "sysex/hardware_encoding.h"
#include "sysex/sysex_file.h"
#include "sysex/sysex_messages.h"
#include "sysex/tx81z_records.h"
#include "sysex/unit_names.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Kind = vzor::Tx81zMessageKind;

// Added to Now() when a request has gone out, it gives the deadline of a pending Performance send
// or voice import: a request sent at 10000 ms waits until 16000 ms.
constexpr int64_t kUnitAnswerWaitMs = 6000;
constexpr const char* kTransferRunning = "A transfer to the TX81Z is still in progress";
constexpr const char* kRequestNotSent =
    "Sending the dump request to the MIDI OUT port failed. Check the MIDI OUT selection.";
constexpr const char* kBlankUnitName = "          ";

// A usable "channel" of the request (0 to 15), else the link's.
int RequestChannel(const json& request, vzor::HardwareLink& link) {
  // The local is used only when the read succeeds. A "channel" of 3 gives 3; 16, or none at all,
  // gives the link's own channel.
  int32_t channel = 0;
  return vzor::JsonIntInRange(request, "channel", 0, 15, channel) ? channel : link.Channel();
}

// An integer slot of the request; absent or not an integer gives the
// default. An integer beyond 32 bits becomes an invalid slot for the encoder
// to refuse: cut to 32 bits it could name a valid slot the user never chose.
int32_t RequestSlot(const json& request, const char* key) {
  int32_t slot = 0;
  // The range is the whole of int32_t, so a negative or too high slot passes through unchanged and
  // is left to the encoder. What fails here is a missing member, one of another type, or an
  // integer that does not fit.
  if (vzor::JsonIntInRange(request, key, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                           slot)) {
    return slot;
  }
  // Tells the failures apart. 4294967296 cut to 32 bits would be 0, a valid slot, so it becomes
  // -1; a missing member or the text "5" gives the default 0.
  const auto member = request.find(key);
  return member != request.end() && member->is_number_integer() ? -1 : 0;
}

// The bulks the unit refuses while its Memory Protect is on.
bool RefusedUnderMemoryProtect(Kind kind) {
  // A kind that is not listed gives false, so a file made up of such messages goes out with no
  // protect change ahead of it. A new bulk kind that the unit refuses has to be added here.
  switch (kind) {
    case Kind::PmemBulk:
    case Kind::ProgramTableBulk:
    case Kind::EffectBulk:
    case Kind::SysSetupBulk:
    case Kind::OctaveTuningBulk:
    case Kind::FullTuningBulk:
    case Kind::VmemBulk: return true;
    default: return false;
  }
}

// One row per dump the page can ask for by name: the builder makes the request for a channel, and
// the mark goes to MarkOwnSend once the request is out.
struct DumpRequestKind {
  const char* name;
  vzor::SysExMessage (*build)(int channel);
  uint32_t ownSendMark;
};

// BuildMicroTuneRequest takes a second argument, which the table's function pointer has no room
// for. These two fix it: false for the octave table, true for the full one.
vzor::SysExMessage MicroTuneOctaveRequest(int channel) { return vzor::BuildMicroTuneRequest(channel, false); }
vzor::SysExMessage MicroTuneFullRequest(int channel) { return vzor::BuildMicroTuneRequest(channel, true); }

// "pced" is no single request: it runs the link's Performance read.
constexpr DumpRequestKind kDumpRequests[] = {
    {"vmem", vzor::BuildVmemRequest, vzor::HardwareLink::kOwnSend},
    {"pmem", vzor::BuildPmemRequest, vzor::HardwareLink::kOwnSend},
    {"vced", vzor::BuildAcedRequest, vzor::HardwareLink::kOwnVoiceRequest},
    {"microTuneOctave", MicroTuneOctaveRequest, vzor::HardwareLink::kOwnSend},
    {"microTuneFull", MicroTuneFullRequest, vzor::HardwareLink::kOwnSend},
    {"programTable", vzor::BuildProgramTableRequest, vzor::HardwareLink::kOwnSend},
    {"effect", vzor::BuildEffectRequest, vzor::HardwareLink::kOwnSend},
};

}  // namespace

// Uses the same test as SysExOut, so the reply names the route a message takes at this moment.
// With MIDI OUT closed the transport is "host" and portName is empty. The input's name is added
// for requests whose answer has to come back.
void Kelvorin::AddHardwareTransport(json& reply, bool withInPort) {
  const bool viaPort = hardware_.midiPorts.IsOutOpen();
  reply["transport"] = viaPort ? "port" : "host";
  reply["portName"] = linkHost_.MidiOutName();
  if (withInPort) reply["inPort"] = linkHost_.MidiInName();
}

void Kelvorin::CancelHardwarePerformanceReadAction() {
  // The job's end answers, as "requestHardwareDump" or
  // "importFromHardwareComplete"; the cancel itself answers nothing.
  if (Link().CancelPerformanceRead()) {
    vzor::Logger::Instance().Printf("HardwareLink: the editor cancelled the Performance read");
  }
}

// Only failures are answered from here. The "ok" reply is built in advance and travels inside the
// job, so the page does not hear of success before the link has dealt with the transfer.
void Kelvorin::DumpTableToHardwareAction(const std::string& operation, const json& request) {
  vzor::HardwareLink& link = Link();
  if (link.TransferJobActive()) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", kTransferRunning));
    return;
  }
  const std::string table = vzor::JsonStringOr(request, "table", "");
  const int channel = link.Channel();
  std::vector<uint8_t> bulk;
  {
    // Callers hold the state mutex around BuildTableSysEx. LinkHost::TableSysEx does the same with
    // its own lock, so it must not be called from inside this block: a std::mutex cannot be locked
    // twice by one thread.
    std::lock_guard<std::mutex> lock(library_.stateMutex);
    bulk = BuildTableSysEx(table, channel);
  }
  // An empty bulk is the sign that there is nothing to send; the table's name alone decides which
  // reason the user reads.
  if (bulk.empty()) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error",
                                 table == "program" ? "No Performance is active"
                                                    : "This table has not been received or edited yet"));
    return;
  }
  auto job = vzor::MakeHardwareTransferJob();
  // Memory Protect counts as on until the unit said otherwise over the port.
  const bool protectOff = !(link.unitMemoryProtect == 0 && hardware_.midiPorts.IsOutOpen());
  // Has to stand ahead of the bulk, which the unit would refuse with its protection still on. It
  // is left out only if the unit reported 0 and the MIDI OUT port is open now.
  if (protectOff) job->messages.push_back(vzor::BuildMemoryProtectChange(channel, false));
  job->messages.push_back(std::move(bulk));
  job->operation = operation;
  job->storeVmem = false;
  json reply = vzor::MakeActionReply(operation, "ok");
  reply["table"] = table;
  AddHardwareTransport(reply, false);
  reply["memoryProtectOff"] = protectOff;
  job->reply = std::move(reply);
  vzor::Logger::Instance().Printf("SysEx: dumping the %s table to the TX81Z%s", table.c_str(),
                                  protectOff ? " (memory protect off first)" : "");
  // Gives the job away, so its messages and its reply must be complete by this point.
  link.StartTransfer(std::move(job));
}

// Sends the voice as the parameters hold it now, not a stored preset. Neither of the two bulks is
// among the kinds in RefusedUnderMemoryProtect, so no protect change goes first.
void Kelvorin::DumpVoiceToHardwareAction(const std::string& operation, const json& request) {
  vzor::HardwareLink& link = Link();
  if (link.TransferJobActive()) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", kTransferRunning));
    return;
  }
  const int channel = RequestChannel(request, link);
  vzor::VoiceParams voice{};
  linkHost_.CaptureVoice(voice);
  const std::string name = vzor::JsonStringOr(request, "name", "Init");
  // The library keeps the name as the page sent it, or "Init" without one; the form made for the
  // unit below goes only into the encoded voice.
  library_.currentVoiceName = name;
  const std::string unitName = vzor::Tx81zVoiceName(name, kBlankUnitName);
  uint8_t vced[vzor::kVcedBytes];
  uint8_t aced[vzor::kAcedBytes];
  vzor::EncodeVcedAced(voice, unitName, vced, aced);

  auto job = vzor::MakeHardwareTransferJob();
  // The job keeps this order: the ACED bulk, the VCED bulk, then the operator mask as a change of
  // its own, taken from the same captured voice so that all three agree.
  job->messages.push_back(vzor::BuildAcedBulk(channel, aced));
  job->messages.push_back(vzor::BuildVcedBulk(channel, vced));
  job->messages.push_back(vzor::BuildOperatorMaskChange(channel, vzor::OperatorEnableMask(voice)));
  job->operation = operation;
  job->storeVmem = false;
  json reply = vzor::MakeActionReply(operation, "ok");
  AddHardwareTransport(reply, false);
  reply["channel"] = channel;
  job->reply = std::move(reply);
  // Channels count from 0 in the code and from 1 in the log: channel 0 is logged as ch 1.
  vzor::Logger::Instance().Printf("SysEx: dumping the Single voice to the TX81Z edit buffer (ch %d)", channel + 1);
  link.StartTransfer(std::move(job));
}

void Kelvorin::DumpSysExFileToHardwareAction(const std::string& operation, const json& request) {
  vzor::HardwareLink& link = Link();
  if (link.TransferJobActive()) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", kTransferRunning));
    return;
  }
  // The page sends no path; one naming a file outside the library would let
  // page text send any file of the user's to a MIDI port.
  fs::path file;
  std::vector<uint8_t> bytes;
  if (!ReadRequestedSysExFile(operation, request, file, bytes)) return;
  std::vector<vzor::SysExMessage> messages = vzor::SplitSysExFile(bytes.data(), bytes.size());
  bytes.clear();
  if (messages.empty()) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", "No SysEx messages were found in the file"));
    return;
  }
  // One pass answers two questions: whether at least one message is for a TX81Z, and whether at
  // least one needs Memory Protect off. A file with one VMEM bulk and one foreign message sets
  // both, and its job then holds three messages.
  bool anyForUnit = false;
  bool protectOff = false;
  for (const vzor::SysExMessage& m : messages) {
    const Kind kind = vzor::ClassifySysEx(m.data(), m.size()).kind;
    anyForUnit = anyForUnit || kind != Kind::NotTx81z;
    protectOff = protectOff || RefusedUnderMemoryProtect(kind);
  }
  if (!anyForUnit) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error",
                                 "The file holds " + std::to_string(messages.size()) +
                                     " SysEx message(s), but none for a TX81Z"));
    return;
  }
  const int channel = link.Channel();
  auto job = vzor::MakeHardwareTransferJob();
  // Unlike the table dump, this does not look at what the unit last reported: one refusable bulk
  // is enough. The change goes out on the link's channel, whatever channel the file's messages
  // carry.
  if (protectOff) job->messages.push_back(vzor::BuildMemoryProtectChange(channel, false));
  // Every message of the file goes, TX81Z or not: it is the user's file.
  for (vzor::SysExMessage& m : messages) job->messages.push_back(std::move(m));
  job->operation = operation;
  job->storeVmem = false;
  json reply = vzor::MakeActionReply(operation, "ok");
  AddHardwareTransport(reply, false);
  reply["sourceName"] = vzor::DisplayNameFromPath(file);
  reply["memoryProtectOff"] = protectOff;
  job->reply = std::move(reply);
  // The count is the job's, so it includes the protect change: a file of two messages can be
  // logged as three.
  vzor::Logger::Instance().Printf("SysEx: dumping '%s' to the TX81Z (%d messages%s)", file.filename().c_str(),
                                  static_cast<int>(job->messages.size()),
                                  protectOff ? ", memory protect off first" : "");
  link.StartTransfer(std::move(job));
}

void Kelvorin::SendPerformanceToHardwareAction(const std::string& operation, const json& request) {
  vzor::HardwareLink& link = Link();
  const int32_t startSlot = RequestSlot(request, "startSlot");
  const bool storePmem = vzor::JsonBoolOr(request, "storePmem", true);
  const int32_t pmemSlot = RequestSlot(request, "pmemSlot");
  int32_t channel = 0;
  if (!vzor::JsonIntInRange(request, "channel", 0, 15, channel)) channel = link.Channel();

  auto performance = std::make_unique<vzor::PerformanceState>();
  std::array<std::string, vzor::kPartCount> unitNames;
  std::vector<uint8_t> iBank;
  // Everything the encoder needs is copied in this one call, so the encoding below works without
  // the state mutex. iBank comes back empty if no voice bank has been received.
  if (!linkHost_.CopyPerformanceForUnit(*performance, unitNames, iBank)) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", "No Performance is active"));
    return;
  }
  // A send that still waits for the unit's banks is not yet a transfer job, so it needs its own
  // test; without it a second click would replace the pending record.
  if (link.TransferJobActive() || link.pendingPerformanceSend) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", kTransferRunning));
    return;
  }
  // Only the plan is wanted here: the transfer is encoded again once the
  // unit's own banks have arrived.
  auto encoding = std::make_unique<vzor::HardwareEncoding>();
  std::string error;
  const vzor::HardwareEncodingOptions options{startSlot, storePmem, pmemSlot};
  // A trial run: a bad slot, such as the -1 from RequestSlot, is refused now and not after the
  // wait for the unit. The bank is passed only at its exact size, so an empty one becomes a null
  // pointer.
  if (!vzor::EncodePerformanceForHardware(*performance, unitNames, options,
                                          iBank.size() == vzor::kVmemBankBytes ? iBank.data() : nullptr, *encoding,
                                          error)) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", error));
    return;
  }
  // Sent before the pending record is made. If sending fails nothing is left waiting, and the next
  // attempt is not turned away as still in progress.
  if (!SysExOut(vzor::BuildVmemRequest(channel))) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", kRequestNotSent));
    return;
  }
  link.MarkOwnSend(vzor::HardwareLink::kOwnSend);
  link.pendingPerformanceSend = vzor::MakePendingPerformanceSend(startSlot, storePmem, pmemSlot, channel);
  link.pendingPerformanceSend->deadlineMs = Now() + kUnitAnswerWaitMs;
  // Slots are logged from 1: startSlot 4 with 8 slots used reads "I05.. x8". PF 0 means that no
  // performance memory is to be stored.
  vzor::Logger::Instance().Printf(
      "Performance: send to TX81Z (ch %d, I%02d.. x%d, PF %d) -> reading the unit's I bank first%s", channel + 1,
      startSlot + 1, encoding->slotsUsed, storePmem ? pmemSlot + 1 : 0, storePmem ? ", then its performance memory" : "");
}

void Kelvorin::RequestHardwareDumpAction(const std::string& operation, const json& request) {
  vzor::HardwareLink& link = Link();
  const int channel = RequestChannel(request, link);
  const std::string kind = vzor::JsonStringOr(request, "kind", "");
  // Taken out before the table search, which would call it unknown. The empty folder is what sets
  // this call apart from the import into a library folder.
  if (kind == "pced") {
    link.StartPerformanceImport(channel, {});  // answers in every case
    return;
  }
  const DumpRequestKind* found = nullptr;
  for (const DumpRequestKind& k : kDumpRequests) {
    if (kind == k.name) found = &k;
  }
  if (!found) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", "Unknown dump kind"));
    return;
  }
  if (!SysExOut(found->build(channel))) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", kRequestNotSent));
    return;
  }
  // Marked only after the request is out, with the mark of its table row: "vced" has one of its
  // own, the others share the general one.
  link.MarkOwnSend(found->ownSendMark);
  json reply = vzor::MakeActionReply(operation, "ok");
  reply["kind"] = kind;
  AddHardwareTransport(reply, true);
  // This "ok" says that the request was handed to the port or queued for the host. The dump itself
  // arrives later, as incoming SysEx.
  SendPresetActionResult(reply);
}

void Kelvorin::ImportFromHardwareAction(const std::string& operation, const json& request) {
  vzor::HardwareLink& link = Link();
  const std::string kind = vzor::JsonStringOr(request, "kind", "");
  if (kind != "vmem" && kind != "pmem") {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", "Unknown import kind"));
    return;
  }
  // Tested before the folder dialog opens, so nobody picks a folder for an import that would then
  // be refused. It holds back a Performance import as well.
  if (link.pendingVoiceImport) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", "An import from the TX81Z is still waiting"));
    return;
  }
  const vzor::LibraryRoots roots = vzor::PresetLibrary::Roots();
  const bool voices = kind == "vmem";
  fs::path folder;
  const std::string chosen = vzor::ChooseFolderForAction(
      request, "folder",
      voices ? "Choose the folder for the TX81Z voices I01-I32" : "Choose the folder for the TX81Z Performances PF01-PF24",
      voices ? roots.voices : roots.performances, roots.root, DialogOwner(), folder);
  // The chooser's answer has three cases: empty means that folder is set, "cancelled" is passed on
  // as such, and other text counts as a failure.
  if (chosen == "cancelled") {
    SendPresetActionResult(vzor::MakeActionReply(operation, "cancelled"));
    return;
  }
  if (!chosen.empty()) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", "The chosen folder could not be created"));
    return;
  }
  const int channel = RequestChannel(request, link);
  if (!voices) {
    link.StartPerformanceImport(channel, folder);  // answers in every case
    return;
  }
  if (!SysExOut(vzor::BuildVmemRequest(channel))) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", kRequestNotSent));
    return;
  }
  link.MarkOwnSend(vzor::HardwareLink::kOwnSend);
  // The wait is counted from here, after the dialog has closed, so time spent choosing a folder
  // does not use it up.
  link.pendingVoiceImport = vzor::MakePendingVoiceImport(folder, Now() + kUnitAnswerWaitMs);
  json reply = vzor::MakeActionReply(operation, "ok");
  reply["kind"] = kind;
  AddHardwareTransport(reply, true);
  SendPresetActionResult(reply);
}
