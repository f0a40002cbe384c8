// The editor's operations on a linked TX81Z, as the page sends them, against
// the simulated unit in simulated time: what they refuse, what reaches the
// unit and in which order, and when the page hears back.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/file_io.h"
#include "engine/voice_params.h"
#include "import_rig.h"
#include "performance/performance_state.h"
#include "presets/preset_library.h"
#include "support/page_messages.h"
#include "support/scripted_file_dialogs.h"
#include "sysex/sysex_messages.h"
#include "sysex/tx81z_records.h"

namespace vzor {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::Bytes;
using test::Labels;
using LinesMark = testsupport::LogMark;

// The tag by which Replies picks the operation replies out of everything sent to the page.
constexpr int kReplyTag = 203;

// A linked rig with the editor open and scripted dialogs; Act sends one
// request as the page does.
class OpsRig : public test::ImportRig {
public:
  OpsRig() { host().host().OpenEditor(false); }
  // The replies the request got at once.
  std::vector<json> Act(const json& request) {
    // The position is taken before the request goes in, so replies sent during the call are
    // counted and older ones are not.
    from_ = host().host().Scripts().size();
    k().HandlePresetAction(request.dump());
    return Replies();
  }
  // Every reply since the last Act.
  std::vector<json> Replies() { return testsupport::PageMessages(host().host(), kReplyTag, from_); }
  // Counts from the last Act and includes replies given at once. An import that first answers "ok"
  // therefore needs a count of 2 for its final reply.
  bool RunUntilReplies(size_t count, int64_t maxMs) {
    return RunUntil([&] { return Replies().size() >= count; }, maxMs);
  }
  void ClosePort(const char* direction) {
    k().MidiPortSelect(json({{"direction", direction}, {"name", ""}}).dump());
  }

  // Answers file dialogs from a queue. A dialog with nothing queued ends as cancelled, and
  // Dialogs() records the ones that were opened.
  testsupport::ScriptedFileDialogs dialogs;

private:
  size_t from_ = 0;
};

// A Performance with two sounding parts, which a send reports as "x2". The second part's voice is
// changed so that it differs from the default. The name must be exactly ten characters, since
// memcpy adds neither padding nor a terminator.
PerformanceState TwoParts() {
  PerformanceState s;
  s.pced.parts[0].maxNotes = 4;
  s.pced.parts[1].maxNotes = 2;
  s.partVoices[1][0] = 17;
  std::memcpy(s.pced.name, "SENT PERF ", 10);
  return s;
}

// The library of the test's private home (set by the first plug-in made).
LibraryRoots Roots() {
  // Called for its effect and needed first: it sets up the private home in which the library roots
  // are then looked up.
  test::PrivateFolders();
  return PresetLibrary::Roots();
}
fs::path Library() { return Roots().root; }

fs::path WriteFile(const fs::path& file, const Bytes& bytes) {
  fs::create_directories(file.parent_path());
  // The stream is a temporary, so the file is closed when this statement ends and can be read as
  // soon as the path is returned.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return file;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes kForeign = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};  // an identity request

// A voice bank of valid records named "FILE 1" .. "FILE 32".
std::vector<uint8_t> FileBank() {
  std::vector<uint8_t> bank(kVmemBankBytes);
  // Record j starts at j * 128, so "FILE 1" lies at 0 and "FILE 32" at 3968. The varying first
  // parameter makes neighbouring records differ in more than their names.
  for (int j = 0; j < 32; ++j) {
    VoiceParams voice;
    InitVoiceParams(voice);
    voice[0] = j % 8;
    EncodeVmemRecord(voice, "FILE " + std::to_string(j + 1), bank.data() + j * 128);
  }
  return bank;
}

// The bank must be exactly kVmemBankBytes long, because it is copied into a fixed array of that
// size for BuildVmemBulk.
Bytes VmemBulkOf(const std::vector<uint8_t>& bank, int channel) {
  uint8_t image[kVmemBankBytes];
  std::copy(bank.begin(), bank.end(), image);
  return BuildVmemBulk(channel, image);
}

void ExpectReply(const json& reply, const std::string& operation, const std::string& status,
                 const std::string& message) {
  // value() with a default turns a missing key into an empty string, so a reply without a message
  // compares equal to "".
  EXPECT_EQ(reply.value("operation", ""), operation) << reply;
  EXPECT_EQ(reply.value("status", ""), status) << reply;
  EXPECT_EQ(reply.value("message", ""), message) << reply;  // left out when empty
}

TEST(HardwareOperations, RefusalsAnswerOnceAndSendNothing) {
  // Installs a transfer whose only message is due in 60 s. The link counts as busy, yet nothing
  // leaves it during the 100 ms that a case runs.
  const auto busyTransfer = [](OpsRig& r) {
    r.link().transferJob = MakeHardwareTransferJob();
    r.link().transferJob->messages.push_back(kForeign);
    r.link().transferJob->nextSendMs = r.now + 60000;  // not during the case
  };
  const auto active = [](OpsRig& r) { r.Activate(TwoParts()); };
  const fs::path files = Library() / "refusals";
  const std::string text = WriteFile(files / "notes.syx", {'h', 'e', 'l', 'l', 'o', '\n'}).string();
  // Two messages, to match the count of 2 in the expected refusal.
  const std::string foreign = WriteFile(files / "foreign.syx", Concat({kForeign, kForeign})).string();
  const std::string missing = (files / "gone.syx").string();
  std::vector<uint8_t> ignored;
  std::string missingMessage;
  // Reads the missing file once here to obtain the exact error text, which the "unreadable choice"
  // case then expects in the reply.
  ASSERT_FALSE(ReadFileBytes(missing, ignored, missingMessage));
  const fs::path huge = files / "huge.syx";
  // The file starts with F0 and is then stretched to 70 MiB, so it is refused at reading and not
  // for lacking the start of a SysEx message.
  std::ofstream(huge).put('\xF0');
  fs::resize_file(huge, 70u << 20);
  // An ordinary file inside the voices folder: its path is accepted as part of the library, but no
  // folder can be created there.
  const fs::path notAFolder = WriteFile(Roots().voices / "not-a-folder", {1});

  struct Case {
    const char* what;
    json request;
    std::function<void(OpsRig&)> setup;
    std::string message;
    std::optional<std::string> pick = std::nullopt;
  };
  const std::string running = "A transfer to the TX81Z is still in progress";
  const std::string notSent = "Sending the dump request to the MIDI OUT port failed. Check the MIDI OUT selection.";
  const auto failSends = [](OpsRig& r) { r.loopback().Fail(&testsupport::LoopbackMidi::Failures::send, "gone"); };
  const std::vector<Case> cases = {
      {"no octave table", {{"operation", "dumpTableToHardware"}, {"table", "octave"}}, active,
       "This table has not been received or edited yet"},
      {"no Performance", {{"operation", "dumpTableToHardware"}, {"table", "program"}}, nullptr, "No Performance is active"},
      {"table while a transfer runs", {{"operation", "dumpTableToHardware"}, {"table", "program"}},
       [&](OpsRig& r) { active(r), busyTransfer(r); }, running},
      {"voice while a transfer runs", {{"operation", "dumpVoiceToHardware"}}, busyTransfer, running},
      {"file while a transfer runs", {{"operation", "dumpSysExFileToHardware"}}, busyTransfer, running},
      {"Performance while a transfer runs", {{"operation", "sendPerformanceToHardware"}},
       [&](OpsRig& r) { active(r), busyTransfer(r); }, running},
      {"Performance while a send waits", {{"operation", "sendPerformanceToHardware"}},
       [&](OpsRig& r) {
         active(r);
         r.link().pendingPerformanceSend = MakePendingPerformanceSend(0, true, 0, 0);
         // The deadline lies far beyond the 100 ms run, so the waiting send cannot time out and
         // add a reply of its own.
         r.link().pendingPerformanceSend->deadlineMs = r.now + 6000;
       },
       running},
      {"Performance without one", {{"operation", "sendPerformanceToHardware"}}, nullptr, "No Performance is active"},
      {"start slot 32", {{"operation", "sendPerformanceToHardware"}, {"startSlot", 32}}, active,
       "Invalid I bank start slot"},
      // Cut to 32 bits it would be slot 0.
      {"start slot 2^32", {{"operation", "sendPerformanceToHardware"}, {"startSlot", 4294967296LL}}, active,
       "Invalid I bank start slot"},
      {"pmem slot 2^32+1", {{"operation", "sendPerformanceToHardware"}, {"pmemSlot", 4294967297ULL}}, active,
       "Invalid performance memory slot"},
      {"unknown dump", {{"operation", "requestHardwareDump"}, {"kind", "bogus"}}, nullptr, "Unknown dump kind"},
      {"unknown import", {{"operation", "importFromHardware"}, {"kind", "bogus"}}, nullptr, "Unknown import kind"},
      {"voice import waiting", {{"operation", "importFromHardware"}, {"kind", "vmem"}},
       [](OpsRig& r) { r.link().pendingVoiceImport = MakePendingVoiceImport({}, r.now + 6000); },
       "An import from the TX81Z is still waiting"},
      {"dump request not sent", {{"operation", "requestHardwareDump"}, {"kind", "vmem"}}, failSends, notSent},
      {"voice import request not sent",
       {{"operation", "importFromHardware"}, {"kind", "vmem"}, {"folder", (Roots().voices / "TX").string()}},
       failSends, notSent},
      {"Performance request not sent", {{"operation", "sendPerformanceToHardware"}},
       [&](OpsRig& r) { active(r), failSends(r); }, notSent},
      {"read with MIDI IN closed", {{"operation", "requestHardwareDump"}, {"kind", "pced"}},
       [](OpsRig& r) { r.ClosePort("in"); },
       "Select the TX81Z's direct MIDI IN and OUT ports to read Performance voices."},
      {"read while the link is busy", {{"operation", "requestHardwareDump"}, {"kind", "pced"}},
       [](OpsRig& r) { r.link().deferredSends = HardwareLink::kDeferOctave; },
       "Wait for the current TX81Z connection or transfer to finish, then try again."},
      {"plain text", {{"operation", "dumpSysExFileToHardware"}, {"path", text}}, nullptr,
       "No SysEx messages were found in the file"},
      {"foreign SysEx only", {{"operation", "dumpSysExFileToHardware"}, {"path", foreign}}, nullptr,
       "The file holds 2 SysEx message(s), but none for a TX81Z"},
      {"unreadable choice", {{"operation", "dumpSysExFileToHardware"}}, nullptr, missingMessage, missing},
      {"70 MiB", {{"operation", "dumpSysExFileToHardware"}, {"path", huge.string()}}, nullptr,
       "Failed to read file: " + huge.string()},
      {"a file for a folder", {{"operation", "importFromHardware"}, {"kind", "vmem"}, {"folder", notAFolder.string()}},
       nullptr, "The chosen folder could not be created"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new rig for each case, so that a failing port or a planted job does not carry over into
    // the next.
    OpsRig rig;
    if (c.setup) c.setup(rig);
    if (c.pick) rig.dialogs.Queue(*c.pick);
    // Comes after the setup, because activating a Performance may itself send. What is left to
    // check at the end is the request's own output.
    rig.Take();
    const auto replies = rig.Act(c.request);
    rig.RunFor(100);
    // Counted again after 100 ms: the refusal must come at once, and no second reply may follow
    // it.
    ASSERT_EQ(rig.Replies().size(), 1u);
    EXPECT_EQ(replies.size(), 1u);
    ExpectReply(replies[0], c.request["operation"], "error", c.message);
    EXPECT_TRUE(rig.TakeBytes().empty());
  }
}

TEST(HardwareOperations, ClosedDialogsAndARunningImportRefuseQuietly) {
  for (const char* operation : {"dumpSysExFileToHardware", "importFromHardware"}) {
    OpsRig rig;
    // No choice is queued, so the dialog closes empty. That is answered as "cancelled" without a
    // message, not as an error.
    const auto replies = rig.Act({{"operation", operation}, {"kind", "vmem"}});
    ASSERT_EQ(replies.size(), 1u);
    ExpectReply(replies[0], operation, "cancelled", "");
    EXPECT_EQ(rig.dialogs.Dialogs().size(), 1u);
  }
  OpsRig rig;
  rig.Activate(TwoParts());
  rig.link().importRunning = true;
  for (const char* operation : {"dumpTableToHardware", "dumpVoiceToHardware", "dumpSysExFileToHardware",
                                "sendPerformanceToHardware", "requestHardwareDump", "importFromHardware"}) {
    // Kind and table are given to all six operations, so none can be refused for a missing
    // argument before the running import is noticed.
    const auto replies = rig.Act({{"operation", operation}, {"kind", "vmem"}, {"table", "program"}});
    ASSERT_EQ(replies.size(), 1u) << operation;
    ExpectReply(replies[0], operation, "error", "A Performance import from the TX81Z is in progress.");
  }
  // The refusal has to come before a dialog opens, or the user would choose a file for nothing.
  EXPECT_TRUE(rig.dialogs.Dialogs().empty());
  EXPECT_TRUE(rig.TakeBytes().empty());
}

TEST(HardwareOperations, AFileGoesWholeBehindAMemoryProtectChangeAndIsAnsweredAfterItsLastMessage) {
  OpsRig rig;
  const std::vector<uint8_t> bank = FileBank();
  const fs::path file = WriteFile(Library() / "Dumps" / "Bank A.syx", Concat({VmemBulkOf(bank, 0), kForeign}));
  const auto first = rig.Act({{"operation", "dumpSysExFileToHardware"}, {"path", file.string()}});
  // An accepted transfer gives no immediate reply. Its one answer comes when the job has finished.
  EXPECT_TRUE(first.empty());
  EXPECT_TRUE(rig.dialogs.Dialogs().empty());
  ASSERT_TRUE(rig.RunUntilReplies(1, 10000));
  const auto sent = rig.Take();
  // The foreign message is sent along, since the file also holds one for the unit; a file with
  // foreign messages alone is refused. The protect change in front makes the count of 2 in the
  // file a reply of 3.
  EXPECT_EQ(Labels(sent), (std::vector<std::string>{"sys8=0", "bulk:VMEM", "other"}));
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2].bytes, kForeign);
  EXPECT_GT(rig.now, sent[2].at);  // answered after the last message went out
  EXPECT_EQ(rig.sim.iBank, bank);
  EXPECT_EQ(rig.Replies(), (std::vector<json>{{{"operation", "dumpSysExFileToHardware"},
                                               {"status", "ok"},
                                               {"transport", "port"},
                                               {"portName", "TX81Z Out"},
                                               {"sourceName", "Bank A"},
                                               {"memoryProtectOff", true},
                                               {"sysexMessages", 3}}}));
}

TEST(HardwareOperations, ATableGoesBehindAMemoryProtectChangeUnlessTheUnitSaidItIsOff) {
  struct Case {
    int unitProtect;
    bool protectOff;
  };
  // -1 means that the unit has not said, 1 that protection is on and 0 that it is off. Unknown is
  // treated like on, so the protect change is left out for 0 alone.
  for (const Case c : {Case{-1, true}, Case{1, true}, Case{0, false}}) {
    SCOPED_TRACE(c.unitProtect);
    OpsRig rig;
    rig.Activate(TwoParts());
    rig.link().unitMemoryProtect = c.unitProtect;
    LinesMark mark;
    EXPECT_TRUE(rig.Act({{"operation", "dumpTableToHardware"}, {"table", "program"}}).empty());
    ASSERT_TRUE(rig.RunUntilReplies(1, 5000));
    const std::vector<std::string> labels =
        c.protectOff ? std::vector<std::string>{"sys8=0", "bulk:8976S1"} : std::vector<std::string>{"bulk:8976S1"};
    EXPECT_EQ(Labels(rig.Take()), labels);
    const json reply = rig.Replies().at(0);
    ExpectReply(reply, "dumpTableToHardware", "ok", "");
    EXPECT_EQ(reply["table"], "program");
    EXPECT_EQ(reply["memoryProtectOff"], c.protectOff);
    // The protect message is part of the count: 2 with it, 1 without.
    EXPECT_EQ(reply["sysexMessages"], labels.size());
    EXPECT_EQ(mark.Count(std::string("SysEx: dumping the program table to the TX81Z") +
                         (c.protectOff ? " (memory protect off first)" : "")),
              1);
  }
}

TEST(HardwareOperations, TheSingleVoiceGoesOnTheRequestedChannelUnderItsUnitName) {
  OpsRig rig;
  rig.sim.basicChannel = 16;  // omni: it takes channel 5
  EXPECT_TRUE(rig.Act({{"operation", "dumpVoiceToHardware"}, {"name", "Brass Pad 2"}, {"channel", 5}}).empty());
  ASSERT_TRUE(rig.RunUntilReplies(1, 5000));
  const auto sent = rig.TakeBytes();
  ASSERT_EQ(sent.size(), 3u);
  std::vector<std::string> labels;
  for (const Bytes& m : sent) labels.push_back(test::Label(m));
  // The extra voice parameters go before the voice itself, and the operator mask follows as a
  // separate parameter change.
  EXPECT_EQ(labels, (std::vector<std::string>{"bulk:8976AE", "bulk:VCED", "other"}));
  for (const Bytes& m : sent) EXPECT_EQ(m[2] & 0x0F, 5);
  EXPECT_EQ(sent[2][3], 0x12);  // VCED parameter 93, the operator mask
  EXPECT_EQ(sent[2][4], 93);
  // The unit's name field has ten characters and "Brass Pad 2" has eleven. The space before the
  // digit is dropped so that the 2 survives, while the editor keeps the full name.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rig.sim.vced) + 77, 10), "Brass Pad2");
  EXPECT_EQ(rig.k().CurrentVoiceName(), "Brass Pad 2");
  const json reply = rig.Replies().at(0);
  ExpectReply(reply, "dumpVoiceToHardware", "ok", "");
  EXPECT_EQ(reply["channel"], 5);
  EXPECT_EQ(reply["sysexMessages"], 3);
}

TEST(HardwareOperations, APerformanceSendReadsTheUnitFirstAndAnswersFromTheLink) {
  OpsRig rig;
  rig.FillBanks();
  rig.Activate(TwoParts());
  LinesMark mark;
  // Channel 16 is no channel of the unit: the link's (0) is used.
  EXPECT_TRUE(rig.Act({{"operation", "sendPerformanceToHardware"}, {"channel", 16}, {"storePmem", false}}).empty());
  // The log counts channels from 1, so the link's channel 0 appears as "ch 1".
  EXPECT_EQ(mark.Count("Performance: send to TX81Z (ch 1, I01.. x2, PF 0) -> reading the unit's I bank first"), 1);
  ASSERT_TRUE(rig.RunUntilReplies(1, 15000));
  // A voice bank bulk replaces all 32 voices, so the unit's bank is read first to keep the slots
  // that the two parts do not use. Protection goes off before the bank is written, and the
  // Performance that refers to those voices goes last.
  EXPECT_EQ(Labels(rig.Take()), (std::vector<std::string>{"req:VMEM", "sys8=0", "bulk:VMEM", "bulk:8976PE"}));
  const json reply = rig.Replies().at(0);
  ExpectReply(reply, "sendPerformanceToHardware", "ok", "");
  EXPECT_EQ(reply["channel"], 0);
  // With storePmem false no memory slot is written, which the reply shows as -1.
  EXPECT_EQ(reply["pmemSlot"], -1);
  EXPECT_EQ(std::memcmp(rig.sim.pced + 100, "SENT PERF ", 10), 0);

  OpsRig silent;
  silent.Activate(TwoParts());
  silent.sim.faults.silent = true;
  EXPECT_TRUE(silent.Act({{"operation", "sendPerformanceToHardware"}, {"storePmem", true}, {"pmemSlot", 3}}).empty());
  // 5980 ms and then 40 more bracket the 6 s wait for the bank: silent just before it, answered
  // just after.
  silent.RunFor(5980);
  EXPECT_TRUE(silent.Replies().empty());
  silent.RunFor(40);
  ASSERT_EQ(silent.Replies().size(), 1u);
  EXPECT_EQ(silent.Replies()[0]["status"], "error");
  // rfind with position 0 matches at the start of the string only, so this is a prefix test and
  // leaves the rest of the message open.
  EXPECT_EQ(silent.Replies()[0]["message"].get<std::string>().rfind(
                "The TX81Z did not send its internal voice bank, so nothing was written.", 0),
            0u);
  // Neither the protect change nor a bulk went out, so a failed read leaves the unit as it was.
  EXPECT_EQ(Labels(silent.Take()), std::vector<std::string>{"req:VMEM"});
}

TEST(HardwareOperations, EachDumpKindSendsItsRequestAndMarksTheOwnSend) {
  struct Case {
    const char* kind;
    const char* label;
    uint32_t mark;
  };
  const Case cases[] = {{"vmem", "req:VMEM", 1},         {"pmem", "req:8976PM", 1},   {"vced", "req:8976AE", 2},
                        {"microTuneOctave", "req:MCRTE0", 1}, {"microTuneFull", "req:MCRTE1", 1},
                        {"programTable", "req:8976S1", 1}, {"effect", "req:8976S2", 1}};
  OpsRig rig;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The rig is shared by the cases, so the mask is cleared to keep one case's mark out of the
    // next.
    rig.link().ownSendMask = 0;
    const auto replies = rig.Act({{"operation", "requestHardwareDump"}, {"kind", c.kind}, {"channel", 7}});
    // This "ok" means that the request was sent. It is given before anything has come back from
    // the unit.
    EXPECT_EQ(replies, (std::vector<json>{{{"operation", "requestHardwareDump"},
                                           {"status", "ok"},
                                           {"kind", c.kind},
                                           {"transport", "port"},
                                           {"portName", "TX81Z Out"},
                                           {"inPort", "TX81Z In"}}}));
    const auto sent = rig.TakeBytes();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(test::Label(sent[0]), c.label);
    // 0x20 for a dump request with channel 7 in the low nibble.
    EXPECT_EQ(sent[0][2], 0x27);
    // The whole mask is compared: the voice request sets 2 where the other kinds set 1, so its
    // answer can be told from other dumps.
    EXPECT_EQ(rig.link().ownSendMask, c.mark);
  }
}

TEST(HardwareOperations, AVoiceBankImportWritesThirtyTwoFilesIntoALibraryFolder) {
  OpsRig rig;
  rig.FillBanks();
  const fs::path folder = Roots().voices / "From TX";
  // Removes what an earlier run may have left, since the files are counted below.
  fs::remove_all(folder);
  const auto first = rig.Act({{"operation", "importFromHardware"}, {"kind", "vmem"}, {"folder", folder.string()}});
  // The first reply only confirms that the request went out. The result follows under the name
  // importFromHardwareComplete once the bank has arrived.
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]["status"], "ok");
  EXPECT_EQ(first[0]["inPort"], "TX81Z In");
  EXPECT_TRUE(rig.dialogs.Dialogs().empty());
  ASSERT_TRUE(rig.RunUntilReplies(2, 5000));
  const json done = rig.Replies()[1];
  ExpectReply(done, "importFromHardwareComplete", "ok", "");
  EXPECT_EQ(done["written"], 32);
  EXPECT_EQ(done["unresolvedVoices"], 0);
  EXPECT_EQ(done["folder"], folder.string());
  EXPECT_TRUE(fs::exists(folder / "I01 BANK 1.klv"));
  EXPECT_TRUE(fs::exists(folder / "I32 BANK 32.klv"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 32);

  // A file that cannot be written makes the import an error that counts it;
  // the other files are written.
  fs::remove(folder / "I05 BANK 5.klv");
  // A folder with the file's name makes this one write fail.
  fs::create_directory(folder / "I05 BANK 5.klv");
  // I06 comes after the blocked I05. That it exists again at the end shows the import went on past
  // the failure.
  fs::remove(folder / "I06 BANK 6.klv");
  rig.Act({{"operation", "importFromHardware"}, {"kind", "vmem"}, {"folder", folder.string()}});
  ASSERT_TRUE(rig.RunUntilReplies(2, 5000));
  const json part = rig.Replies()[1];
  ExpectReply(part, "importFromHardwareComplete", "error",
              "1 of 32 files could not be written: Failed to open file for writing: " +
                  (folder / "I05 BANK 5.klv").string() + " (Is a directory)");
  EXPECT_EQ(part["written"], 31);
  EXPECT_TRUE(fs::is_regular_file(folder / "I06 BANK 6.klv"));

  // A folder the page names outside the library, or relatively, is the
  // user's to choose; the choice may lie anywhere.
  const fs::path elsewhere = fs::temp_directory_path() / ("kelvorin-ops-" + std::to_string(::getpid()));
  // A relative path, an absolute one outside the library, and one that starts in the library but
  // leaves it through "..". All three must lead to the folder dialog.
  for (const std::string& named : {std::string("From TX"), elsewhere.string(), Library().string() + "/../x"}) {
    SCOPED_TRACE(named);
    OpsRig picking;
    picking.dialogs.Queue(elsewhere.string());
    // The unit stays silent, so the import is still pending when its chosen folder is examined.
    picking.sim.faults.silent = true;
    const auto replies = picking.Act({{"operation", "importFromHardware"}, {"kind", "vmem"}, {"folder", named}});
    ASSERT_EQ(picking.dialogs.Dialogs().size(), 1u);
    EXPECT_TRUE(picking.dialogs.Dialogs()[0].folder);
    EXPECT_EQ(picking.dialogs.Dialogs()[0].title, "Choose the folder for the TX81Z voices I01-I32");
    EXPECT_EQ(fs::path(picking.dialogs.Dialogs()[0].startFolder), Roots().voices);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["status"], "ok");
    ASSERT_TRUE(picking.link().pendingVoiceImport);
    // The folder is the one picked in the dialog, not the one named in the request.
    EXPECT_EQ(picking.link().pendingVoiceImport->folder, elsewhere);
    // The unit never answers: the wait ends at 6 s.
    ASSERT_TRUE(picking.RunUntilReplies(2, 6100));
    ExpectReply(picking.Replies()[1], "importFromHardwareComplete", "error",
                "Nothing arrived from the TX81Z. Check the MIDI IN / OUT selection, the device number and that "
                "Exclusive is on in the unit's SYS setup.");
  }
  EXPECT_FALSE(fs::exists(Library() / "x"));
  fs::remove_all(elsewhere);
}

TEST(HardwareOperations, ACancelledReadAnswersOnceFromItsJobAndTheCancelNotAtAll) {
  struct Case {
    json request;
    const char* finalOperation;
  };
  const Case cases[] = {
      {{{"operation", "requestHardwareDump"}, {"kind", "pced"}}, "requestHardwareDump"},
      {{{"operation", "importFromHardware"}, {"kind", "pmem"},
        {"folder", (Roots().performances / "From TX").string()}},
       "importFromHardwareComplete"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.finalOperation);
    OpsRig rig;
    // Taken before the read starts, because reading stored Performances disturbs the unit and the
    // final comparison must show that it was put back.
    const test::UnitSnapshot before(rig.sim);
    const auto first = rig.Act(c.request);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]["status"], "ok");
    EXPECT_EQ(first[0]["reading"], true);
    // Lets the read get under way, so that the cancel meets a running job.
    rig.RunFor(300);
    ASSERT_TRUE(rig.link().ImportJobActive());
    // The cancel request gets no reply of its own. This Act also restarts the reply count, so the
    // single reply checked below is the job's final one.
    EXPECT_TRUE(rig.Act({{"operation", "cancelHardwarePerformanceRead"}}).empty());
    // The job does not end at the moment of the cancel. It is given up to 10 s to finish before
    // the unit is compared with the snapshot.
    ASSERT_TRUE(rig.RunUntil([&] { return !rig.link().ImportJobActive(); }, 10000));
    rig.RunFor(500);
    const auto replies = rig.Replies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["operation"], c.finalOperation);
    EXPECT_EQ(replies[0]["status"], "cancelled");
    EXPECT_EQ(replies[0]["reading"], false);
    EXPECT_EQ(test::UnitSnapshot(rig.sim), before);
  }
  OpsRig idle;
  // With no read running, the cancel does nothing: no reply and no message to the unit.
  EXPECT_TRUE(idle.Act({{"operation", "cancelHardwarePerformanceRead"}}).empty());
  idle.RunFor(100);
  EXPECT_TRUE(idle.Replies().empty());
  EXPECT_TRUE(idle.TakeBytes().empty());
}

TEST(HardwareOperations, AFailingMidiOutEndsTheTransferWithTheCountAndNoOk) {
  OpsRig rig;
  EXPECT_TRUE(rig.Act({{"operation", "dumpVoiceToHardware"}}).empty());
  // The first of the three messages leaves within Act, before any tick. The failure set next
  // therefore hits the second, which gives "after 1 of 3".
  EXPECT_EQ(rig.TakeBytes().size(), 1u);  // the first went out at once
  rig.loopback().Fail(&testsupport::LoopbackMidi::Failures::send, "the cable is gone");
  rig.RunFor(1000);
  const auto replies = rig.Replies();
  ASSERT_EQ(replies.size(), 1u);
  ExpectReply(replies[0], "dumpVoiceToHardware", "error",
              "Sending to the MIDI OUT port failed after 1 of 3 messages. Check the MIDI OUT selection.");
  // The job is dropped at the first failure, so no later tick can send the rest or report an "ok".
  EXPECT_FALSE(rig.link().TransferJobActive());
}

TEST(HardwareOperations, WithMidiOutClosedTheSendsGoToTheHost) {
  OpsRig rig;
  rig.ClosePort("out");
  // With an open port this 0 would leave out the protect change. Through the host it must still be
  // sent, which the label list and memoryProtectOff confirm.
  rig.link().unitMemoryProtect = 0;  // known off, but only a port's answer counts
  rig.Activate(TwoParts());
  EXPECT_TRUE(rig.Act({{"operation", "dumpTableToHardware"}, {"table", "program"}}).empty());
  ASSERT_TRUE(rig.RunUntil(
      [&] {
        // Messages for the host leave while audio blocks are rendered, so the wait has to render
        // as well as advance the time.
        rig.host().Render(64);
        return !rig.Replies().empty();
      },
      5000));
  // One more block, to pass on whatever was still queued when the reply appeared.
  rig.host().Render(64);
  const json reply = rig.Replies()[0];
  ExpectReply(reply, "dumpTableToHardware", "ok", "");
  EXPECT_EQ(reply["transport"], "host");
  EXPECT_EQ(reply["portName"], "");
  EXPECT_EQ(reply["memoryProtectOff"], true);
  std::vector<std::string> labels;
  for (const auto& record : rig.host().host().SysExOut()) labels.push_back(test::Label(record.bytes));
  EXPECT_EQ(labels, (std::vector<std::string>{"sys8=0", "bulk:8976S1"}));
  EXPECT_TRUE(rig.TakeBytes().empty());
}

}  // namespace
}  // namespace vzor
