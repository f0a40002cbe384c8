// SysEx exports of the current voice, the current Performance and a bank of
// library voices, and SysEx file imports into the library, through the
// editor's preset actions. Fixtures come from our own encoders.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "preset_editor_fixture.h"
#include "sysex_dumps.h"
#include "presets/builtin_performances.h"
#include "presets/preset_library.h"
#include "sysex/performance_file.h"
#include "sysex/sysex_file.h"
#include "sysex/sysex_messages.h"
#include "sysex/tx81z_records.h"

namespace vzor {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::Editor;
using test::Bytes;
using test::BankNames;
using test::BankImage;
using test::ClearSwitches;
using test::Concat;
using test::InitVoice;
using test::Pmem;
using test::PmemImage;
using test::Vced;
using test::Vmem;
using test::VoiceWith;

// The error_code overload makes a missing folder an empty set instead of an exception. Subfolders
// are listed as well as files.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) out.insert(entry.path().filename().string());
  return out;
}

// Each test gets its own Editor, and the dump files lie in a folder beside the library so that
// they do not show up in the listings of the target folders.
struct Importer {
  Editor e;
  fs::path Root() const { return e.home / "Documents/Kelvorin"; }
  fs::path Dumps() const { return Root() / "dumps"; }
  // Writes the bytes to a real file, sends the request as the page would and returns the one 203
  // reply. With no reply the result is a null json, so the caller's checks fail instead of reading
  // past the end.
  json Import(const std::string& file, const Bytes& bytes, const std::string& what, const fs::path& folder,
              const fs::path& performanceFolder = {}) {
    fs::create_directories(Dumps());
    testsupport::WriteAll(Dumps() / file, std::string(bytes.begin(), bytes.end()));
    json request = {{"operation", "importSysExFile"}, {"path", (Dumps() / file).string()},
                    {"folder", folder.string()}};
    // An empty argument leaves its key out of the request, which is how the tests reach the
    // import's default choice and its folder dialogs.
    if (!what.empty()) request["what"] = what;
    if (!performanceFolder.empty()) request["performanceFolder"] = performanceFolder.string();
    // Dropping earlier recordings makes the reply count, and a later count of 204 messages, belong
    // to this import alone.
    e.p.host().ClearRecordings();
    e.p.plug().HandlePresetAction(request.dump());
    auto replies = e.Messages(203);
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? json() : replies[0];
  }
};

TEST(SysExImport, NothingToImportMessages) {
  Importer im;
  const fs::path into = im.e.Voices() / "Imp";
  uint8_t vbank[kVmemBankBytes], pbank[kPmemBankBytes];
  BankImage(BankNames(), vbank);
  PmemImage(3, pbank);
  Bytes badChecksum = Vmem(BankNames());
  // The checksum is the last byte before the closing F7. Flipping its lowest bit keeps it a valid
  // 7-bit data byte, so the message still parses and fails on the checksum alone.
  badChecksum[badChecksum.size() - 2] ^= 0x01;
  const std::string noSysEx =
      "No SysEx messages were found in the file (Kelvorin reads .syx / .mid SysEx dumps and headerless TX81Z bank data)";
  struct Case {
    const char* name;
    Bytes bytes;
    std::string what;
    std::string message;
  };
  // The cases differ in how far the import gets: no message at all, a valid dump of the kind not
  // asked for, a damaged dump, headerless banks of the wrong kind, and a complete message that is
  // no TX81Z dump and is still counted as 1.
  const Case cases[] = {
      {"text.syx", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, "", noSysEx},
      {"empty.syx", Bytes{}, "voices", noSysEx},
      {"pmem.syx", Pmem(3), "voices", "No TX81Z voice dumps (VCED / ACED / VMEM) were found in the file"},
      {"vmem.syx", Vmem(BankNames()), "performances", "No TX81Z Performance dumps (PCED / PMEM) were found in the file"},
      {"bad.syx", badChecksum, "", "The TX81Z data in the file failed its checksum"},
      {"bank.bin", Bytes(vbank, vbank + sizeof vbank), "performances",
       "The file holds headerless TX81Z voice data, not Performances"},
      {"pmem.bin", Bytes(pbank, pbank + sizeof pbank), "voices",
       "The file holds headerless TX81Z Performance data, not voices"},
      {"other.syx", Bytes{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7}, "",
       "No TX81Z voice or Performance dumps were found in the file (1 SysEx messages)"},
  };
  for (const Case& c : cases) {
    const json reply = im.Import(c.name, c.bytes, c.what, into);
    EXPECT_EQ(reply["status"], "error") << c.name;
    EXPECT_EQ(reply["message"], c.message) << c.name;
  }
  // A refused import must not leave an empty target folder behind.
  EXPECT_FALSE(fs::exists(into));
  // Above 64 MiB the file is not read at all.
  fs::create_directories(im.Dumps());
  const fs::path huge = im.Dumps() / "huge.syx";
  { std::FILE* f = std::fopen(huge.c_str(), "wb"); ASSERT_TRUE(f); std::fclose(f); }
  // Growing the file by resizing avoids writing 70 MiB of data: 70 << 20 is 73,400,320 bytes,
  // above the 67,108,864 of the limit.
  fs::resize_file(huge, 70u << 20);
  const json reply = im.e.One({{"operation", "importSysExFile"}, {"path", huge.string()}, {"folder", into.string()}});
  EXPECT_EQ(reply["message"], "Failed to read file: " + huge.string());
}

TEST(SysExImport, BankSlotsReplaceTheirEarlierFiles) {
  Importer im;
  const fs::path into = im.e.Voices() / "Unit";
  std::vector<std::string> names = BankNames();
  json reply = im.Import("bank.syx", Vmem(names), "voices", into);
  ASSERT_EQ(reply["status"], "ok") << reply;
  EXPECT_EQ(reply["voicesWritten"], 32);
  EXPECT_EQ(reply["format"], "sysex");
  EXPECT_EQ(reply["sourceName"], "bank");
  EXPECT_EQ(reply["voiceFolder"], into.string());
  EXPECT_EQ(reply["performanceFolder"], "");
  EXPECT_EQ(reply["outsideLibrary"], false);
  EXPECT_EQ(Names(into).size(), 32u);
  EXPECT_TRUE(Names(into).count("I05 Voice 5.klv"));
  EXPECT_TRUE(Names(into).count("I32 Voice 32.klv"));
  // A Performance with the same slot prefix as voice 5. Replacing a slot must match on the voice
  // extension too, or this file would vanish with the old voice.
  testsupport::WriteAll(into / "I05 Perf.klp", "{}");

  // Slot 5 is index 4. The name is padded to ten characters, and the file name expected below has
  // lost the padding.
  names[4] = "Renamed   ";
  reply = im.Import("bank.syx", Vmem(names), "voices", into);
  EXPECT_EQ(reply["voicesWritten"], 32);
  std::set<std::string> now = Names(into);
  EXPECT_FALSE(now.count("I05 Voice 5.klv"));
  EXPECT_TRUE(now.count("I05 Renamed.klv"));
  EXPECT_TRUE(now.count("I05 Perf.klp"));
  EXPECT_TRUE(now.count("I06 Voice 6.klv"));
  // 32 voices and the planted Performance; a slot that kept both its old and new voice would make
  // it 34.
  EXPECT_EQ(now.size(), 33u);

  // Slot 5's new name taken by a folder: its old file stays.
  names[4] = "Taken     ";
  fs::create_directory(into / "I05 Taken.klv");
  reply = im.Import("bank.syx", Vmem(names), "voices", into);
  // The directory blocks the write of slot 5, so 31 of 32 succeed. The old file may go only after
  // its replacement is written, otherwise the slot would end up with no voice.
  EXPECT_EQ(reply["voicesWritten"], 31);
  EXPECT_TRUE(Names(into).count("I05 Renamed.klv"));
  // The library follows the reply.
  EXPECT_EQ(im.e.Messages(204).size(), 1u);
}

TEST(SysExImport, SingleDumpsOfOneNameAreCountedOrNumbered) {
  Importer im;
  const fs::path into = im.e.Voices() / "Singles";
  // Same name and same values: the second dump is counted as a duplicate and writes no file.
  json reply = im.Import("same.syx", Concat({Vced(VoiceWith(60), "Brass"), Vced(VoiceWith(60), "Brass")}), "voices",
                         into);
  EXPECT_EQ(reply["voicesWritten"], 1);
  EXPECT_EQ(reply["duplicateVoices"], 1);
  EXPECT_EQ(Names(into), (std::set<std::string>{"Brass.klv"}));
  // Start from an empty folder again, so that the numbering below comes from the two dumps and not
  // from the Brass.klv of the first import.
  fs::remove_all(into);
  // Levels 60 and 61 make the voices differ under one name, so both are kept and the second gets a
  // number.
  reply = im.Import("diff.syx", Concat({Vced(VoiceWith(60), "Brass"), Vced(VoiceWith(61), "Brass")}), "voices", into);
  EXPECT_EQ(reply["voicesWritten"], 2);
  EXPECT_EQ(reply["duplicateVoices"], 0);
  EXPECT_EQ(Names(into), (std::set<std::string>{"Brass (2).klv", "Brass.klv"}));
}

TEST(SysExImport, NamesFromTheFileStayInsideTheChosenFolder) {
  Importer im;
  const fs::path into = im.e.Voices() / "Names";
  const std::set<std::string> parentBefore = Names(im.e.Voices());
  Bytes file;
  // Parent steps, separators of both kinds, trailing dots and control characters. The level is the
  // name's length plus 40, for example 47 for "../../x"; names of equal length share a level and
  // differ by name alone.
  for (const char* name : {"../../x", "..", "a/b\\c", "ok.. ", "\x01\x02"}) {
    const Bytes m = Vced(VoiceWith(static_cast<int>(std::strlen(name)) + 40), name);
    file.insert(file.end(), m.begin(), m.end());
  }
  const json reply = im.Import("names.syx", file, "voices", into);
  ASSERT_EQ(reply["status"], "ok") << reply;
  for (const std::string& n : Names(into)) {
    EXPECT_EQ(n.find('/'), std::string::npos) << n;
    EXPECT_EQ(n.find('\\'), std::string::npos) << n;
    EXPECT_TRUE(fs::is_regular_file(into / n)) << n;
  }
  // Had two cleaned names collided and overwritten each other, fewer files would exist than the
  // reply reports.
  EXPECT_EQ(static_cast<int>(Names(into).size()), reply["voicesWritten"].get<int>());
  // Apart from the new folder itself, the voices folder must be unchanged. The checks after it
  // look higher up, where the Documents folder may hold nothing but Kelvorin.
  std::set<std::string> parentAfter = Names(im.e.Voices());
  parentAfter.erase("Names");
  EXPECT_EQ(parentAfter, parentBefore);
  EXPECT_TRUE(Names(im.Root().parent_path()).count("Kelvorin"));
  EXPECT_EQ(Names(im.Root().parent_path()).size(), 1u);
}

TEST(SysExImport, PerformancesNeedTheirPartVoices) {
  Importer im;
  const fs::path into = im.e.Performances() / "Unit";
  // Voice 40 is in a preset bank: no Performance, one unresolved part each.
  json reply = im.Import("pmem40.syx", Pmem(40), "performances", into);
  ASSERT_EQ(reply["status"], "ok") << reply;
  EXPECT_EQ(reply["performancesWritten"], 0);
  EXPECT_EQ(reply["unresolvedVoices"], 24);
  // Voice 3 from the file's own bank.
  reply = im.Import("both.syx", Concat({Vmem(BankNames()), Pmem(3)}), "", im.e.Voices() / "Unit", into);
  EXPECT_EQ(reply["voicesWritten"], 32);
  EXPECT_EQ(reply["performancesWritten"], 24);
  EXPECT_EQ(reply["unresolvedVoices"], 0);
  EXPECT_EQ(reply["performanceFolder"], into.string());
  ASSERT_TRUE(Names(into).count("PF24 PERF 24.klp"));
  json document;
  std::string error;
  ASSERT_TRUE(ReadJsonFile(into / "PF01 PERF 1.klp", document, error));
  PerformanceState s;
  ASSERT_TRUE(ReadPerformanceJson(document, s));
  // Voice numbers count from zero, so number 3 is the fourth voice, built with level 50 + 3.
  EXPECT_EQ(s.partVoices[0][kOpOutputLevel], 53);  // slot 3 of the bank
  EXPECT_TRUE(document.contains("effects"));
  EXPECT_TRUE(document.contains("patch"));
}

// The disk fills up between the voice documents and the larger Performance
// documents: the import runs in a child whose file size limit lies between
// the two, and reports its counts through its exit code.
TEST(SysExImport, AFullDiskLowersTheCountsAndKeepsEarlierFiles) {
  Importer im;
  const fs::path voices = im.e.Voices() / "Unit", performances = im.e.Performances() / "Unit";
  // This undisturbed import supplies the reference: the earlier files that must survive and the
  // two document sizes from which the limit is worked out.
  json reply = im.Import("both.syx", Concat({Vmem(BankNames()), Pmem(3)}), "", voices, performances);
  ASSERT_EQ(reply["performancesWritten"], 24) << reply;
  const std::string earlier = testsupport::ReadAll(performances / "PF01 PERF 1.klp");
  const uintmax_t voiceSize = fs::file_size(voices / "I01 Voice 1.klv");
  const uintmax_t performanceSize = earlier.size();
  // This gap guarantees that the limit below falls between the sizes. With 1000 and 3000 bytes it
  // is (1500 + 3000) / 2 = 2250, so a voice fits and a Performance does not.
  ASSERT_LT(voiceSize * 2, performanceSize);
  const std::set<std::string> performancesBefore = Names(performances);

  // The same slots under new Performance names: a write that fails must not
  // take the earlier file of its slot with it.
  const Bytes file = Concat({Vmem(BankNames()), Pmem(3, "NEW")});
  fs::create_directories(im.Dumps());
  testsupport::WriteAll(im.Dumps() / "full.syx", std::string(file.begin(), file.end()));
  const json request = {{"operation", "importSysExFile"}, {"path", (im.Dumps() / "full.syx").string()},
                        {"folder", voices.string()}, {"performanceFolder", performances.string()}};
  im.e.p.host().ClearRecordings();
  // A file size limit applies to the whole process, and a lowered hard limit cannot normally be
  // raised again, so the import runs in a child. Recordings are cleared before the fork so the
  // child sees just its own reply.
  const pid_t child = fork();
  if (child == 0) {
    // By default this signal ends the process when a write passes the limit. Ignored, the write
    // fails with an error the import can report as "File too large".
    std::signal(SIGXFSZ, SIG_IGN);
    const rlim_t size = static_cast<rlim_t>((voiceSize * 3 / 2 + performanceSize) / 2);
    rlimit limit{size, size};
    setrlimit(RLIMIT_FSIZE, &limit);
    im.e.p.plug().HandlePresetAction(request.dump());
    const auto replies = im.e.Messages(203);
    // Part of an import is no success: how many of how many, and why.
    const bool ok = replies.size() == 1 && replies[0]["status"] == "error" && replies[0]["voicesWritten"] == 32 &&
                    replies[0]["performancesWritten"] == 0 && replies[0]["writeFailures"] == 24 &&
                    replies[0]["message"].get<std::string>().starts_with("24 of 56 files could not be written: ") &&
                    replies[0]["message"].get<std::string>().ends_with(" (File too large)");
    // Leaves without running destructors or the test framework's exit code, so the child's copy of
    // the fixture is not torn down while the parent still works with the files. The 56 in the
    // message is 32 voices plus 24 Performances.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by a signal has no exit code of its own, so both conditions are needed.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(Names(performances), performancesBefore);  // no partial or temporary file, no loss
  EXPECT_EQ(testsupport::ReadAll(performances / "PF01 PERF 1.klp"), earlier);
  EXPECT_EQ(Names(voices).size(), 32u);
  // The voices were rewritten under their old names, so a matching count proves little; parsing
  // each file shows that none was cut short.
  for (const std::string& name : Names(voices)) {
    json document;
    std::string error;
    EXPECT_TRUE(ReadJsonFile(voices / name, document, error)) << name << ": " << error;
  }
}

// Files that cannot be written are counted, with the first one's reason, and
// the import is an error however many were written.
TEST(SysExImport, FilesThatCannotBeWrittenAreReported) {
  Importer im;
  const fs::path folder = im.e.Voices() / "Unit";
  // A directory under the expected file name makes opening it for writing fail, whatever rights
  // the test runs with. Two names block slots of the bank, the third blocks the single dump
  // imported later.
  for (const char* taken : {"I01 Voice 1.klv", "I07 Voice 7.klv", "Brass.klv"}) fs::create_directories(folder / taken);
  const std::string reason = "Failed to open file for writing: " + (folder / "I01 Voice 1.klv").string() +
                             " (Is a directory)";
  // Slots 1 and 7 fail, which leaves 30 written. The message and writeError both name slot 1, the
  // first to fail, and slot 7 shows up in the count alone.
  const json some = im.Import("bank.syx", Vmem(BankNames()), "voices", folder);
  EXPECT_EQ(some["status"], "error") << some;
  EXPECT_EQ(some["message"], "2 of 32 files could not be written: " + reason);
  EXPECT_EQ(some["voicesWritten"], 30);
  EXPECT_EQ(some["writeFailures"], 2);
  EXPECT_EQ(some["writeError"], reason);
  EXPECT_EQ(im.e.Messages(204).size(), 1u);  // the files written are listed
  // With a single voice nothing gets written, and the wording stays the same, "1 of 1".
  const json none = im.Import("v.syx", Vced(VoiceWith(60), "Brass"), "voices", folder);
  EXPECT_EQ(none["status"], "error") << none;
  EXPECT_EQ(none["message"], "1 of 1 files could not be written: Failed to open file for writing: " +
                                 (folder / "Brass.klv").string() + " (Is a directory)");
}

TEST(SysExImport, FoldersCancelledUncreatableAndOutside) {
  Importer im;
  fs::create_directories(im.Dumps());
  testsupport::WriteAll(im.Dumps() / "v.syx", "");
  const Bytes dump = Vced(VoiceWith(60), "Brass");
  testsupport::WriteAll(im.Dumps() / "v.syx", std::string(dump.begin(), dump.end()));
  // The file dialog and the folder dialog closed.
  EXPECT_EQ(im.e.One({{"operation", "importSysExFile"}})["status"], "cancelled");
  // One answer serves the file dialog, and the folder dialog then finds none, which counts as
  // closed.
  im.e.dialogs.answers = {(im.Dumps() / "v.syx").string()};
  const json cancelled = im.e.One({{"operation", "importSysExFile"}});
  EXPECT_EQ(cancelled["status"], "cancelled");
  EXPECT_TRUE(cancelled.value("message", "").empty());
  // One file dialog per request so far. The first request ended there, so just the second went on
  // to ask for a folder.
  ASSERT_EQ(im.e.dialogs.shown.size(), 2u);
  EXPECT_EQ(im.e.dialogs.shown[1].kind, FileDialog::kSysEx);
  EXPECT_EQ(fs::path(im.e.dialogs.shown[1].startFolder), im.Root());
  ASSERT_EQ(im.e.dialogs.folders.size(), 1u);
  EXPECT_EQ(fs::path(im.e.dialogs.folders[0].first), im.e.Voices());
  // The name in the prompt is the file's name without its extension.
  EXPECT_EQ(im.e.dialogs.folders[0].second, "Choose the folder for the voices from \"v\"");
  // Voices and Performances: the Performance folder is asked for second.
  const Bytes both = Concat({dump, Pmem(3)});
  testsupport::WriteAll(im.Dumps() / "both.syx", std::string(both.begin(), both.end()));
  // Two answers cover the file and the voice folder, so the request is cancelled at the
  // Performance folder.
  im.e.dialogs.answers = {(im.Dumps() / "both.syx").string(), (im.e.Voices() / "Both").string()};
  EXPECT_EQ(im.e.One({{"operation", "importSysExFile"}})["status"], "cancelled");
  // One folder prompt from the earlier request and two from this one; index 2 is the last of them.
  ASSERT_EQ(im.e.dialogs.folders.size(), 3u);
  EXPECT_EQ(fs::path(im.e.dialogs.folders[2].first), im.e.Performances());
  EXPECT_EQ(im.e.dialogs.folders[2].second, "Choose the folder for the Performances from \"both\"");
  // A file in the folder's place.
  testsupport::WriteAll(im.e.Voices() / "Blocked", "x");
  // A regular file named Blocked stands where the folder should be, so creating the folder fails
  // and the import reports that instead of a write failure.
  EXPECT_EQ(im.Import("v.syx", dump, "voices", im.e.Voices() / "Blocked")["message"],
            "The chosen folder could not be created");
  // A folder outside the library, chosen by the user.
  const fs::path outside = im.e.home / "Elsewhere";
  // The request names the outside folder, but the dialog's answer is what lets the import write
  // there, and the reply flags it as outside the library.
  im.e.dialogs.answers = {outside.string()};
  const json reply = im.Import("v.syx", dump, "voices", outside);  // the page's outside path opens the dialog
  EXPECT_EQ(reply["status"], "ok") << reply;
  EXPECT_EQ(reply["outsideLibrary"], true);
  EXPECT_TRUE(fs::exists(outside / "Brass.klv"));
}

TEST(SysExExport, VoiceAndPerformance) {
  Editor e;
  const fs::path root = e.home / "Documents/Kelvorin";
  // The answer ends in .syx while the export writes a MIDI file, so the reply must give the path
  // with the extension replaced.
  e.dialogs.answers = {(root / "Voice.syx").string()};
  json reply = e.One({{"operation", "exportSysExFile"}, {"what", "voice"}, {"name", "Lead"}});
  ASSERT_EQ(reply["status"], "ok") << reply;
  EXPECT_EQ(reply["filePath"], (root / "Voice.mid").string());
  EXPECT_EQ(reply["sysexMessages"], 3);
  EXPECT_EQ(e.dialogs.shown.back().kind, FileDialog::kStandardMidiFile);
  EXPECT_EQ(e.dialogs.shown.back().name, "Lead.mid");
  std::string text = testsupport::ReadAll(root / "Voice.mid");
  std::vector<SysExMessage> messages = SplitSysExFile(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(ClassifySysEx(messages[0].data(), messages[0].size()).kind, Tx81zMessageKind::AcedBulk);
  EXPECT_EQ(ClassifySysEx(messages[1].data(), messages[1].size()).kind, Tx81zMessageKind::VcedBulk);
  // Operator switches are not part of the dumps, so a third message carries them. Mask 15 has all
  // four bits set, one for each operator.
  EXPECT_EQ(messages[2], BuildOperatorMaskChange(0, 15));
  // The low four bits of the third byte hold the device channel, here 0, in the dumps and in the
  // parameter change alike.
  for (const SysExMessage& m : messages) EXPECT_EQ(m[2] & 0x0F, 0);

  EXPECT_EQ(e.One({{"operation", "exportSysExFile"}, {"what", "other"}})["message"], "Unknown export target");
  {
    // The model is changed directly, so the state mutex is held; the inner block releases it
    // before the next request is sent.
    std::lock_guard<std::mutex> lock(e.p.plug().StateMutex());
    e.p.plug().Model().performanceDormant = false;
  }
  EXPECT_EQ(e.One({{"operation", "exportSysExFile"}, {"what", "performance"}})["message"], "No Performance is loaded");
  // Going to the Performance and back leaves Single current with a parked Performance. The export
  // then succeeds and takes its suggested name from that Performance.
  e.One({{"operation", "selectPerformance"}});
  e.One({{"operation", "selectSingle"}});
  // An upper-case extension is brought to .mid and not doubled into Perf.MID.mid.
  e.dialogs.answers = {(root / "Perf.MID").string()};
  reply = e.One({{"operation", "exportSysExFile"}, {"what", "performance"}});
  ASSERT_EQ(reply["status"], "ok") << reply;
  EXPECT_EQ(reply["filePath"], (root / "Perf.mid").string());
  EXPECT_EQ(e.dialogs.shown.back().name, "Init SINGLE.mid");
  text = testsupport::ReadAll(root / "Perf.mid");
  messages = SplitSysExFile(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  ASSERT_EQ(messages.size(), 2u);
  // The voice bank comes before the Performance, whose parts refer to voices by number.
  EXPECT_EQ(ClassifySysEx(messages[0].data(), messages[0].size()).kind, Tx81zMessageKind::VmemBulk);
  EXPECT_EQ(ClassifySysEx(messages[1].data(), messages[1].size()).kind, Tx81zMessageKind::PcedBulk);
}

TEST(SysExExport, VoiceBank) {
  Editor e;
  const fs::path root = e.home / "Documents/Kelvorin";
  fs::create_directories(e.Voices() / "Sub");
  // Levels 60, 61 and 62 with names Lib 0 to Lib 2 identify the three voices after decoding.
  for (int i = 0; i < 3; ++i) {
    json voice = {{"op1.output_level", 60 + i}};
    testsupport::WriteAll(e.Voices() / "Sub" / ("V" + std::to_string(i) + ".klv"),
                          VoiceDocument::Build(voice, json::object(), 0.0, "Lib " + std::to_string(i), "1").dump());
  }
  // A Performance document under a voice extension: the export has to look at the content to
  // refuse it, as the name gives no hint.
  testsupport::WriteAll(e.Voices() / "Perf.klv", PresetLibrary::FindBuiltinPerformance("builtin:init")->document.dump());
  e.dialogs.answers = {(root / "Bank.syx").string()};
  json reply = e.One({{"operation", "exportVoiceBankFile"}, {"slots", {"Sub/V0.klv", "Sub/V1.klv", "Sub/V2.klv"}}});
  ASSERT_EQ(reply["status"], "ok") << reply;
  EXPECT_EQ(reply["voices"], 3);
  EXPECT_EQ(reply["what"], "bank");
  EXPECT_EQ(reply["sysexMessages"], 1);
  EXPECT_EQ(reply["filePath"], (root / "Bank.mid").string());
  EXPECT_EQ(e.dialogs.shown.back().name, "TX81Z Bank.mid");
  const std::string text = testsupport::ReadAll(root / "Bank.mid");
  const SysExFileContents c = DecodeSysExFile(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  // A bank has 32 places. Three are filled from the request, and the remaining 29 must decode as
  // the init voice.
  ASSERT_EQ(c.voices.size(), 32u);
  VoiceParams init = InitVoice();
  // The dump does not carry the switches, so they are cleared in the expected voice and in each
  // decoded one before the comparison.
  ClearSwitches(init);
  for (int i = 0; i < 32; ++i) {
    VoiceParams got = c.voices[static_cast<size_t>(i)].values;
    ClearSwitches(got);
    if (i < 3) {
      EXPECT_EQ(got[kOpOutputLevel], 60 + i);
      EXPECT_EQ(c.voices[static_cast<size_t>(i)].name, "Lib " + std::to_string(i));
    } else {
      EXPECT_EQ(got, init) << i;
    }
  }

  // The message is compared as a prefix, so a case can leave out the part that depends on the
  // system.
  struct Case {
    json slots;
    std::string message;
  };
  const fs::path missing = e.Voices() / "Nope.klv";
  // The prefix is the one-based place of the failing entry: Nope.klv at index 4 gives I05. The
  // last case steps out of the voices folder and is refused as a path.
  for (const Case& c2 : {Case{{"", "", "", "", "Nope.klv"}, "I05 "},
                         Case{{"", "Perf.klv"}, "I02 Not a Kelvorin voice file (.klv): Perf.klv"},
                         Case{{"../x.klv"}, "I01 Invalid voice path: ../x.klv"}}) {
    const json r = e.One({{"operation", "exportVoiceBankFile"}, {"slots", c2.slots}});
    EXPECT_EQ(r["status"], "error");
    EXPECT_EQ(r["message"].get<std::string>().rfind(c2.message, 0), 0u) << r;
  }
  (void)missing;
}

TEST(SysExRoundTrip, ExportedVoiceAndBankImportAgain) {
  Importer im;
  const fs::path root = im.Root();
  Kelvorin& k = im.e.p.plug();
  json values;
  // Makes level 77 the current voice, which the export below takes its data from.
  k.ApplyVoiceIntArray(VoiceWith(77), values);
  im.e.dialogs.answers = {(root / "One.mid").string()};
  // The request has no "what", so this also covers the default, an export of the current voice.
  ASSERT_EQ(im.e.One({{"operation", "exportSysExFile"}, {"name", "Round"}})["status"], "ok");
  im.e.dialogs.answers = {(root / "One.mid").string()};
  // No path is given, so the file comes from the dialog's answer; the target folder lies inside
  // the library and needs no second dialog.
  json reply = im.e.One({{"operation", "importSysExFile"}, {"folder", (im.e.Voices() / "Back").string()}});
  ASSERT_EQ(reply["voicesWritten"], 1) << reply;
  json document;
  std::string error;
  ASSERT_TRUE(ReadJsonFile(im.e.Voices() / "Back" / "Round.klv", document, error)) << error;
  VoiceParams back{}, sent = VoiceWith(77);
  VoiceDocument::ReadVoiceArray(back, document["voice"]);
  // Both sides lose their switches, so the comparison covers the values held in the dump itself.
  ClearSwitches(back);
  ClearSwitches(sent);
  EXPECT_EQ(back, sent);

  // A bank of 32 library voices comes back in slot order.
  fs::create_directories(im.e.Voices() / "Src");
  json slots = json::array();
  VoiceParams sources[32];
  for (int i = 0; i < 32; ++i) {
    const std::string name = "Bank " + std::to_string(i + 1);
    // Two values change with the slot, so a swapped or shifted voice cannot match. The remainder
    // keeps the attack rate at 0 to 31, equal to i here.
    const json voice = {{"op1.output_level", 60 + i}, {"op2.attack_rate", i % 32}};
    const json sourceDocument = VoiceDocument::Build(voice, json::object(), 0.0, name, "1");
    testsupport::WriteAll(im.e.Voices() / "Src" / (name + ".klv"), sourceDocument.dump());
    // Start from the init voice and lay the document's values over it, giving the full array that
    // should come back from the bank.
    sources[i] = InitVoice();
    VoiceDocument::ReadVoiceArray(sources[i], sourceDocument["voice"]);
    ClearSwitches(sources[i]);
    // The order of this array decides the bank slots: entry 0 becomes slot 1.
    slots.push_back("Src/" + name + ".klv");
  }
  im.e.dialogs.answers = {(root / "Bank.mid").string()};
  ASSERT_EQ(im.e.One({{"operation", "exportVoiceBankFile"}, {"slots", slots}})["voices"], 32);
  im.e.dialogs.answers = {(root / "Bank.mid").string()};
  reply = im.e.One({{"operation", "importSysExFile"}, {"folder", (im.e.Voices() / "BankBack").string()}});
  ASSERT_EQ(reply["voicesWritten"], 32) << reply;
  for (int i = 0; i < 32; ++i) {
    char prefix[8];
    // Slot numbers have two digits, so index 4 gives "I05 " and the file "I05 Bank 5.klv". The
    // name thus checks the slot and the voice name together.
    std::snprintf(prefix, sizeof prefix, "I%02d ", i + 1);
    const fs::path file = im.e.Voices() / "BankBack" / (prefix + std::string("Bank ") + std::to_string(i + 1) + ".klv");
    ASSERT_TRUE(ReadJsonFile(file, document, error)) << error;
    VoiceParams got{};
    VoiceDocument::ReadVoiceArray(got, document["voice"]);
    ClearSwitches(got);
    EXPECT_EQ(got, sources[i]) << i;
  }
}

}  // namespace
}  // namespace vzor
