// Loading and saving voices and Performances, Single and Performance mode,
// and the restore point, through the editor's preset actions.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "plugin/param_ids.h"
#include "preset_editor_fixture.h"
#include "presets/builtin_performances.h"
#include "presets/preset_library.h"
#include "sysex/performance_file.h"

namespace vzor {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::Editor;

// Sends the editor's JSON requests to a plug-in with its own library folders and checks the reply,
// the parameters, the Performance model, the files on disk and the request recorded for the edit
// buffer. Editor::One clears the recordings, sends one request and expects exactly one reply, so
// Messages afterwards sees what that request caused. Tests for refused requests take a PluginState
// before and compare it after. The model is shared state behind StateMutex, so tests lock it in
// short scopes that end before the next request.
const char* kVoiceText =
    R"({"format": "com.kelvorin.voice", "kind": "voice", "name": "", "voice": {"op1.output_level": 50}})";

// A complete, valid Performance document. It serves both as a good .klp file and as a file of the
// wrong kind under a .klv name. The built-in must exist, since the result of the lookup is used
// unchecked.
std::string InitSingleText() {
  return PresetLibrary::FindBuiltinPerformance(std::string(kInitSingleReference))->document.dump();
}

// Everything an operation may change, to compare before and after.
struct PluginState {
  std::vector<double> params;
  bool active = false, dormant = false, dirty = false;
  std::string performancePath, voicePath, voiceName, bankState;
  uint64_t generation = 0;
  bool operator==(const PluginState&) const = default;
};

// Must not be called with StateMutex held: it locks the mutex itself, and a std::mutex can't be
// locked twice by one thread. The inner scope releases it before the accessors further down are
// called.
PluginState StateOf(Kelvorin& k) {
  PluginState s;
  for (int i = 0; i < k.NParams(); ++i) s.params.push_back(k.GetParam(i)->GetNormalized());
  {
    std::lock_guard<std::mutex> lock(k.StateMutex());
    const PerformanceModel& m = k.Model();
    s.active = m.performanceActive;
    s.dormant = m.performanceDormant;
    s.dirty = m.performanceDirty;
    s.performancePath = m.performancePath;
    s.generation = m.performanceGeneration;
  }
  s.voicePath = k.CurrentVoicePath();
  s.voiceName = k.CurrentVoiceName();
  s.bankState = k.BankStateText();
  return s;
}

// Takes StateMutex itself, so the caller must not hold it.
bool Active(Kelvorin& k) {
  std::lock_guard<std::mutex> lock(k.StateMutex());
  return k.Model().performanceActive;
}

// JSON objects hand out their keys in text order, where "10" comes before "2"; sorting by number
// makes the result comparable with KeyRange. A key that isn't a number makes std::stoi throw and
// fails the test.
std::vector<std::string> Keys(const json& values) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : values.items()) keys.push_back(key);
  std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); });
  return keys;
}

// Both ends are included, so KeyRange(0, 103) gives 104 keys. A last below the first gives none.
std::vector<std::string> KeyRange(int first, int last) {
  std::vector<std::string> keys;
  for (int i = first; i <= last; ++i) keys.push_back(std::to_string(i));
  return keys;
}

TEST(PresetLoading, LoadVoiceBuiltinInitUnderBothLockSettings) {
  Editor e;
  // The "bank" member has nothing to do with the voice and must survive the load, while "patch" is
  // replaced as a whole.
  e.p.plug().SetBankStateText(R"({"patch": {"path": "old.klv"}, "bank": 1})");
  // Starting in Performance mode is what makes the later check for Single mode mean something.
  e.One({{"operation", "selectPerformance"}});
  ASSERT_TRUE(Active(e.p.plug()));
  const json reply = e.One({{"operation", "loadVoice"}, {"path", "builtin:init"}});
  EXPECT_EQ(reply["fileRef"], json({{"name", "Init"}, {"path", "builtin:init"}, {"isBuiltin", true}}));
  // Without the lock the reply carries 104 + 1 + 45 = 150 values; 104 and 105 are not among them.
  // With FX Chain Lock on, further down, only the first 104 remain.
  std::vector<std::string> expected = KeyRange(0, 103);
  expected.push_back("106");
  for (const std::string& k : KeyRange(107, 151)) expected.push_back(k);
  EXPECT_EQ(Keys(reply["values"]), expected);
  EXPECT_FALSE(Active(e.p.plug()));
  EXPECT_EQ(e.p.plug().CurrentVoicePath(), "builtin:init");
  EXPECT_EQ(json::parse(e.p.plug().BankStateText()),
            json({{"patch", {{"name", "Init"}, {"path", "builtin:init"}, {"isBuiltin", true}}}, {"bank", 1}}));
  EXPECT_EQ(e.p.plug().Link().lastEditBufferRequest, "voice:Init voice loaded");

  // FX Chain Lock: only the voice, but still the dip and Single mode.
  e.p.SetFromUi(kParamFxChainLock, 1.0);
  e.One({{"operation", "selectPerformance"}});
  e.p.Render(64 * 40);  // the activation's dip runs out
  const json locked = e.One({{"operation", "loadVoice"}, {"path", "builtin:init"}});
  EXPECT_EQ(Keys(locked["values"]), KeyRange(0, 103));
  EXPECT_FALSE(Active(e.p.plug()));
  // Nothing is rendered between the load and this check, so the count is that of a dip just begun.
  // Had the activation's dip not run out first, this could not tell the two apart.
  EXPECT_EQ(e.p.plug().Output().DipCounts().remaining, 1920);
}

TEST(PresetLoading, LoadVoiceFromAFile) {
  Editor e;
  fs::create_directories(e.Voices() / "Bass");
  testsupport::WriteAll(e.Voices() / "Bass/Fat.klv", kVoiceText);
  e.p.SetFromUi(kParamFxFirst + 1, 0.7 * e.p.plug().GetParam(kParamFxFirst + 1)->GetMax());
  e.p.SetFromUi(kParamPatchVolume, -6.0);
  // Read back from the parameter instead of reusing the number set, so any rounding by the
  // parameter itself doesn't matter to the later comparison.
  const double fx = e.p.plug().GetParam(kParamFxFirst + 1)->Value();
  const json reply = e.One({{"operation", "loadVoice"}, {"path", "Bass//Fat.klv"}});
  ASSERT_EQ(reply["status"], "ok") << reply;
  // The reference is answered and kept in its normal form.
  EXPECT_EQ(reply["fileRef"], json({{"name", "Fat"}, {"path", "Bass/Fat.klv"}}));
  EXPECT_EQ(e.p.plug().CurrentVoicePath(), "Bass/Fat.klv");
  EXPECT_EQ(e.p.plug().CurrentVoiceName(), "Fat");  // the document's name is empty
  // Parameter 7 takes the file's op1.output_level.
  EXPECT_DOUBLE_EQ(e.p.plug().GetParam(7)->Value(), 50.0);
  // No effects in the file: they stay; the patch volume goes to its default.
  EXPECT_DOUBLE_EQ(e.p.plug().GetParam(kParamFxFirst + 1)->Value(), fx);
  EXPECT_DOUBLE_EQ(e.p.plug().PatchVolumeDb(), e.p.plug().PatchVolumeDefaultDb());
  // The document's name is empty, so the text has no name in front of "voice loaded", unlike "Init
  // voice loaded" for the built-in. The file's name, used for the current voice, doesn't appear
  // here.
  EXPECT_EQ(e.p.plug().Link().lastEditBufferRequest, "voice:voice loaded");
}

// All cases run on one Editor and are compared with the same starting state, so a case that does
// change something makes the later ones fail too. The first failure reported is the one to look
// at.
TEST(PresetLoading, FailedLoadsChangeNothing) {
  Editor e;
  testsupport::TempDir elsewhere;
  fs::create_directories(e.Voices());
  fs::create_directories(e.Performances());
  testsupport::WriteAll(elsewhere / "x.klv", kVoiceText);
  // Links inside the library that lead out of it. The files behind them exist and are valid, so
  // the refusal comes from where they lie and not from a missing or broken file.
  fs::create_symlink(elsewhere.path(), e.Voices() / "Out");
  fs::create_symlink(elsewhere.path(), e.Performances() / "Out");
  testsupport::WriteAll(elsewhere / "x.klp", InitSingleText());
  testsupport::WriteAll(e.Voices() / "Bad.klv", "{\"format\": ");
  // Valid documents of the wrong kind: a Performance under a voice name, and a voice under a
  // Performance name below. They parse, and are refused for their contents.
  testsupport::WriteAll(e.Voices() / "Perf.klv", InitSingleText());
  testsupport::WriteAll(e.Performances() / "Voice.klp", kVoiceText);
  testsupport::WriteAll(e.Performances() / "Bad.klp", "[1,");
  // 20 MiB of spaces. The expected message is the one for reading, not for parsing, so the load
  // must give up before the JSON parser sees the text.
  testsupport::WriteAll(e.Voices() / "Huge.klv", std::string(20u << 20, ' '));
  e.p.plug().SetBankStateText(R"({"patch": {"path": "kept.klv"}})");
  e.One({{"operation", "loadVoice"}, {"path", "builtin:init"}});
  // An edit on top of the loaded voice, so that a failed load which fell back to the initial voice
  // would show in the comparison.
  e.p.SetFromUi(3, 5.0);

  struct Case {
    const char* operation;
    const char* path;
    std::string message;
  };
  // File errors name the full path, which depends on the temporary home and has to be put together
  // at run time.
  const std::string voices = e.Voices().string() + "/";
  const std::string performances = e.Performances().string() + "/";
  const Case cases[] = {
      {"loadVoice", "../x.klv", "Invalid patch path"},
      {"loadVoice", "/elsewhere/x.klv", "Invalid patch path"},
      {"loadVoice", "Out/x.klv", "Invalid patch path"},
      {"loadVoice", "Bad.klv", "Failed to parse JSON: " + voices + "Bad.klv"},
      {"loadVoice", "Gone.klv", "Failed to open file: " + voices + "Gone.klv"},
      {"loadVoice", "Huge.klv", "Failed to read file: " + voices + "Huge.klv"},
      {"loadVoice", "Perf.klv", "Not a Kelvorin voice file (.klv)"},
      {"loadPerformance", "../x.klp", "Invalid performance path"},
      {"loadPerformance", "Out/x.klp", "Invalid performance path"},
      {"loadPerformance", "Bad.klp", "Failed to parse JSON: " + performances + "Bad.klp"},
      {"loadPerformance", "Gone.klp", "Failed to open file: " + performances + "Gone.klp"},
      {"loadPerformance", "Voice.klp", "Invalid or incomplete Performance state"},
  };
  const PluginState before = StateOf(e.p.plug());
  // Edit buffer requests aren't part of PluginState, so they are counted apart: a failed load must
  // not send anything either.
  const int sends = e.p.plug().Link().editBufferRequests;
  for (const Case& c : cases) {
    EXPECT_EQ(e.One({{"operation", c.operation}, {"path", c.path}}),
              json({{"operation", c.operation}, {"status", "error"}, {"message", c.message}}));
    EXPECT_TRUE(StateOf(e.p.plug()) == before) << c.operation << " " << c.path;
  }
  EXPECT_EQ(e.p.plug().Link().editBufferRequests, sends);
}

TEST(PresetLoading, LoadPerformanceBuiltinAndFile) {
  Editor e;
  fs::create_directories(e.Performances() / "Mine");
  testsupport::WriteAll(e.Performances() / "Mine/P.klp", InitSingleText());
  // "builtin:init" is an alias: the reply and the model both carry the path of Init SINGLE as the
  // library lists it.
  const json builtin = e.One({{"operation", "loadPerformance"}, {"path", "builtin:init"}});
  EXPECT_EQ(builtin["fileRef"],
            json({{"name", "Init SINGLE"}, {"path", "- Initialize/Init SINGLE.klp"}, {"isBuiltin", true}}));
  {
    std::lock_guard<std::mutex> lock(e.p.plug().StateMutex());
    EXPECT_EQ(e.p.plug().Model().performancePath, "- Initialize/Init SINGLE.klp");
  }
  const json file = e.One({{"operation", "loadPerformance"}, {"path", "Mine/P.klp"}});
  EXPECT_EQ(file["fileRef"], json({{"name", "P"}, {"path", "Mine/P.klp"}}));
  std::lock_guard<std::mutex> lock(e.p.plug().StateMutex());
  EXPECT_TRUE(e.p.plug().Model().performanceActive);
  // The model keeps the full path for a file, although the reply gives the path relative to the
  // library. For a built-in, as above, it keeps the relative one.
  EXPECT_EQ(e.p.plug().Model().performancePath, (e.Performances() / "Mine/P.klp").string());
  EXPECT_EQ(e.p.plug().Link().lastEditBufferRequest, "pced:Performance loaded");
}

TEST(PresetLoading, SaveVoice) {
  Editor e;
  fs::create_directories(e.Voices());
  const fs::path tagged = e.Voices() / "Tagged.klv";
  testsupport::WriteAll(tagged, R"({"format": "com.kelvorin.voice", "kind": "voice", "meta": {"tags": ["Pad"]}})");
  // 42.4 is written as 42: the file holds whole numbers for this value.
  e.p.SetFromUi(7, 42.4);
  const json reply = e.One({{"operation", "saveVoice"}, {"path", tagged.string()}});
  EXPECT_EQ(reply["fileRef"], json({{"name", "Tagged"}, {"path", "Tagged.klv"}}));
  const json saved = json::parse(testsupport::ReadAll(tagged));
  // The tags come from the file being overwritten; the save request carries none.
  EXPECT_EQ(saved["meta"], json({{"tags", {"Pad"}}}));
  EXPECT_EQ(saved["voice"]["op1.output_level"], 42);
  EXPECT_EQ(e.p.plug().CurrentVoicePath(), "Tagged.klv");
  EXPECT_TRUE(e.dialogs.shown.empty());
  EXPECT_EQ(e.Messages(204).size(), 1u);  // the library follows the reply

  // No path, or one outside the library: the dialog, whose choice may lie
  // anywhere and gets the voice extension.
  testsupport::TempDir elsewhere;
  // The first answer has the wrong extension, which is replaced and not added to. The empty one
  // stands for a cancelled dialog and is used by the next save without a path.
  e.dialogs.answers = {(elsewhere / "A Long Voice Name.txt").string(), ""};
  const json picked = e.One({{"operation", "saveVoice"}, {"path", "/tmp/x.klv"}, {"defaultName", "Lead"}});
  ASSERT_EQ(e.dialogs.shown.size(), 1u);
  EXPECT_EQ(e.dialogs.shown[0].kind, FileDialog::kVoice);
  EXPECT_EQ(e.dialogs.shown[0].mode, FileDialog::kSave);
  EXPECT_EQ(e.dialogs.shown[0].startFolder, e.Voices().string());
  EXPECT_EQ(e.dialogs.shown[0].name, "Lead.klv");
  const fs::path external = elsewhere / "A Long Voice Name.klv";
  EXPECT_EQ(picked["fileRef"], json({{"name", "A Long Voice Name"}, {"path", external.string()}, {"isExternal", true}}));
  // The name inside the document is cut to ten characters, spaces included, while the reply gives
  // the file's name in full.
  EXPECT_EQ(json::parse(testsupport::ReadAll(external))["name"], "A Long Voi");
  EXPECT_EQ(e.One({{"operation", "saveVoice"}}), json({{"operation", "saveVoice"}, {"status", "cancelled"}}));
  // Without a defaultName the dialog offers Init.klv, even though the save before it went under
  // another name.
  EXPECT_EQ(e.dialogs.shown[1].name, "Init.klv");

  // A folder where the file would go, named or reached by the extension.
  fs::create_directories(e.Voices() / "Dir.klv");
  const PluginState before = StateOf(e.p.plug());
  // The two requests reach the same folder by different ways and get different messages: the first
  // names it outright, the second becomes Dir.klv once the extension is added and fails on
  // opening.
  EXPECT_EQ(e.One({{"operation", "saveVoice"}, {"path", (e.Voices() / "Dir.klv").string()}})["message"],
            "The path names a folder, not a file: " + (e.Voices() / "Dir.klv").string());
  EXPECT_EQ(e.One({{"operation", "saveVoice"}, {"path", (e.Voices() / "Dir").string()}})["message"],
            "Failed to open file for writing: " + (e.Voices() / "Dir.klv").string() + " (Is a directory)");
  EXPECT_TRUE(StateOf(e.p.plug()) == before);

  // A name past the file system's limit is an error that names it; a path
  // that leaves the voice folder goes to the dialog, never to the file.
  for (const char* op : {"saveVoice", "savePerformance"}) {
    // 252 + 4 = 256 bytes, one too many.
    const fs::path longName = e.Voices() / (std::string(252, 'n') + ".klv");
    EXPECT_EQ(e.One({{"operation", op}, {"path", longName.string()}})["message"],
              "The name is too long: a file name holds at most 255 bytes, with its extension")
        << op;
  }
  // The limit applies after the extension is added: 251 + 4 = 255 bytes just fits.
  EXPECT_EQ(e.One({{"operation", "saveVoice"}, {"path", (e.Voices() / std::string(251, 'n')).string()}})["status"], "ok");
  // The path begins with the voice folder as text but leaves it through "..", so comparing the
  // beginnings alone would let it through. No answer is queued any more, which makes the dialog
  // report a cancel.
  const fs::path escaping = e.Voices() / ".." / "Performances" / "Name.klv";
  EXPECT_EQ(e.One({{"operation", "saveVoice"}, {"path", escaping.string()}})["status"], "cancelled");
  // The external save, the cancelled one and this one. The refusals in between must not have
  // opened a dialog.
  EXPECT_EQ(e.dialogs.shown.size(), 3u);
  EXPECT_FALSE(fs::exists(e.Performances() / "Name.klv"));
}

TEST(PresetLoading, SaveVoiceOnAFullDiskKeepsTheOldFile) {
  Editor e;
  fs::create_directories(e.Voices());
  const fs::path file = e.Voices() / "Old.klv";
  const std::string old = std::string(R"({"format": "com.kelvorin.voice", "kind": "voice", "name": "x"})");
  testsupport::WriteAll(file, old);
  const json request = {{"operation", "saveVoice"}, {"path", file.string()}};
  // Cleared before the fork, so the child finds its own reply alone among the recordings.
  e.p.host().ClearRecordings();
  // The write runs in a child whose file size limit is far below a voice
  // document; it reports the reply's message through its exit code.
  const pid_t child = fork();
  if (child == 0) {
    // A write past the limit raises SIGXFSZ, which would end the child by default. Ignored, it
    // lets the write fail with an error that the plug-in can report.
    std::signal(SIGXFSZ, SIG_IGN);
    // The hard limit is lowered as well, and an unprivileged process can't raise it again; this is
    // a reason to do it in a child and not in the test process.
    rlimit limit{64, 64};
    setrlimit(RLIMIT_FSIZE, &limit);
    e.p.plug().HandlePresetAction(request.dump());
    const auto replies = e.Messages(203);
    // Uses _exit so that no destructors or exit handlers run in the child; the parent still needs
    // the folders and alone reports the test's result.
    _exit(replies.size() == 1 && replies[0]["message"] == "Failed to write file: " + file.string() + " (File too large)" ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The old text must be complete, not cut short, so the failed write can't have gone into the
  // file itself.
  EXPECT_EQ(testsupport::ReadAll(file), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(e.Voices()), fs::directory_iterator()), 1);  // no temporary left
}

TEST(PresetLoading, SavePerformance) {
  Editor e;
  fs::create_directories(e.Performances());
  const std::string readOnly = "Initialize is read-only. Save in another folder.";
  // In Single mode the dormant Init SINGLE is saved.
  const fs::path file = e.Performances() / "- initialize" / "My Perf.klp";
  fs::create_directories(file.parent_path());
  const json saved = e.One({{"operation", "savePerformance"}, {"path", file.string()}});
  EXPECT_EQ(saved["fileRef"], json({{"name", "My Perf"}, {"path", "- initialize/My Perf.klp"}}));
  {
    std::lock_guard<std::mutex> lock(e.p.plug().StateMutex());
    const PerformanceModel& m = e.p.plug().Model();
    // The name field is read with a fixed length of ten: the seven characters of "My Perf" are
    // filled up with three spaces. Saving renames the Performance in the model as well as in the
    // file.
    EXPECT_EQ(std::string(m.dormantPerformance.pced.name, 10), "My Perf   ");
    EXPECT_EQ(m.performancePath, file.string());
    EXPECT_FALSE(m.performanceDirty);
  }
  auto state = std::make_unique<PerformanceState>();
  ASSERT_TRUE(ReadPerformanceJson(json::parse(testsupport::ReadAll(file)), *state));
  EXPECT_EQ(std::string(state->pced.name, 10), "My Perf   ");

  // Active and edited: saved clean under the file's name.
  e.One({{"operation", "selectPerformance"}});
  {
    std::lock_guard<std::mutex> lock(e.p.plug().StateMutex());
    // Edits are tracked in two places, this mark for the Performance and PerformanceEffectsEdited
    // for the effects. Both are set here, because a save has to clear both.
    e.p.plug().Model().performanceDirty = true;
  }
  e.p.SetFromUi(kParamFxFirst + 1, 0.5 * e.p.plug().GetParam(kParamFxFirst + 1)->GetMax());
  ASSERT_TRUE(e.p.plug().PerformanceEffectsEdited());
  const fs::path second = e.Performances() / "Second.klp";
  EXPECT_EQ(e.One({{"operation", "savePerformance"}, {"path", second.string()}})["status"], "ok");
  {
    std::lock_guard<std::mutex> lock(e.p.plug().StateMutex());
    EXPECT_FALSE(e.p.plug().Model().performanceDirty);
  }
  EXPECT_FALSE(e.p.plug().PerformanceEffectsEdited());
  // The effects in force went into the file.
  EXPECT_EQ(json::parse(testsupport::ReadAll(second))["effects"], e.p.plug().GetEffectsJson());

  // Refusals leave everything as it was.
  e.dialogs.answers = {(e.Performances() / "- Initialize/x.klp").string()};
  const PluginState before = StateOf(e.p.plug());
  EXPECT_EQ(e.One({{"operation", "savePerformance"}, {"path", "- Initialize/Init POLY4.klp"}})["message"], readOnly);
  EXPECT_EQ(e.One({{"operation", "savePerformance"}})["message"], readOnly);
  // The refusal comes before any folder is made.
  EXPECT_FALSE(fs::exists(e.Performances() / "- Initialize"));
  e.p.SetFromUi(kParamPolyphony, 0.0);  // 8 voices
  {
    std::lock_guard<std::mutex> lock(e.p.plug().StateMutex());
    // Puts the total at 8 + 1 = 9 against a limit of 8. The active Performance is changed because
    // that is the one saved in Performance mode.
    e.p.plug().Model().activePerformance.pced.parts[1].maxNotes = 1;  // 8 + 1
  }
  EXPECT_EQ(e.One({{"operation", "savePerformance"}, {"path", second.string()}})["message"],
            "The Performance assigns more voices than the Polyphony setting allows");
  {
    std::lock_guard<std::mutex> lock(e.p.plug().StateMutex());
    e.p.plug().Model().activePerformance.pced.parts[1].maxNotes = 0;
  }
  // PluginState holds every parameter, so the polyphony has to be back at its earlier value before
  // the comparison.
  e.p.SetFromUi(kParamPolyphony, e.p.plug().GetParam(kParamPolyphony)->GetDefault());
  EXPECT_TRUE(StateOf(e.p.plug()) == before);

  e.One({{"operation", "selectSingle"}});
  {
    std::lock_guard<std::mutex> lock(e.p.plug().StateMutex());
    // In Single mode the dormant Performance is what gets saved. Without one there is nothing to
    // write, and the request fails before touching Second.klp's owner state.
    e.p.plug().Model().performanceDormant = false;
  }
  EXPECT_EQ(e.One({{"operation", "savePerformance"}, {"path", second.string()}})["message"],
            "No valid Performance is loaded");
}

TEST(PresetLoading, SelectSingleAndPerformance) {
  Editor e;
  // Choosing the mode already in force succeeds but carries no values and sends nothing to the
  // edit buffer.
  EXPECT_EQ(e.One({{"operation", "selectSingle"}}),
            json({{"operation", "selectSingle"}, {"status", "ok"}, {"values", json::object()}}));
  EXPECT_EQ(e.p.plug().Link().editBufferRequests, 0);

  const json first = e.One({{"operation", "selectPerformance"}});
  EXPECT_FALSE(first["values"].empty());
  EXPECT_TRUE(Active(e.p.plug()));
  EXPECT_EQ(e.p.plug().Link().lastEditBufferRequest, "pced:Performance selected");
  const PluginState before = StateOf(e.p.plug());
  EXPECT_EQ(e.One({{"operation", "selectPerformance"}}),
            json({{"operation", "selectPerformance"}, {"status", "ok"}, {"values", json::object()}}));
  // The comparison includes the model's generation, so the repeated request must not even count as
  // a change.
  EXPECT_TRUE(StateOf(e.p.plug()) == before);

  const json single = e.One({{"operation", "selectSingle"}});
  EXPECT_FALSE(single["values"].empty());
  EXPECT_FALSE(Active(e.p.plug()));
  EXPECT_EQ(e.p.plug().Link().lastEditBufferRequest, "voice:Single selected");
}

TEST(PresetLoading, RestorePoint) {
  Editor e;
  fs::create_directories(e.Voices());
  testsupport::WriteAll(e.Voices() / "V.klv", kVoiceText);
  EXPECT_EQ(e.One({{"operation", "restoreSnapshot"}})["message"], "No restore point");

  e.One({{"operation", "loadVoice"}, {"path", "V.klv"}});
  e.p.SetFromUi(kParamPatchVolume, -3.0);
  // Capturing sends no reply, so Send is used here; One would fail for want of a message.
  EXPECT_TRUE(e.Send(json({{"operation", "captureSnapshot"}}).dump()).empty());
  e.One({{"operation", "loadPerformance"}, {"path", "builtin:init"}});
  // A refused restore keeps the restore point: it works two requests later, once a voice is loaded
  // again.
  EXPECT_EQ(e.One({{"operation", "restoreSnapshot"}})["message"], "The restore point belongs to the other mode");
  // Moves the voice, its name and its path away from the captured ones, so the checks below can't
  // pass without a real restore.
  e.One({{"operation", "loadVoice"}, {"path", "builtin:init"}});
  const json first = e.One({{"operation", "restoreSnapshot"}});
  EXPECT_EQ(first["presetKind"], "voice");
  EXPECT_DOUBLE_EQ(e.p.plug().GetParam(7)->Value(), 50.0);
  EXPECT_NEAR(e.p.plug().PatchVolumeDb(), -3.0, 1e-9);
  EXPECT_EQ(e.p.plug().CurrentVoiceName(), "V");
  EXPECT_EQ(e.p.plug().CurrentVoicePath(), "V.klv");
  EXPECT_EQ(e.p.plug().Link().lastEditBufferRequest, "voice:voice restored");
  // Restoring doesn't use up the point, and the second time gives the very same reply.
  EXPECT_EQ(e.One({{"operation", "restoreSnapshot"}}), first);

  // Captured with FX Chain Lock on: restored with it on, only the voice;
  // with it off, the captured effects and patch volume too.
  e.p.SetFromUi(kParamFxChainLock, 1.0);
  e.Send(json({{"operation", "captureSnapshot"}}).dump());
  // The lock in force at the time of the restore decides what is applied. The capture holds the
  // effects either way, as the next restore shows with 104 + 1 + 45 = 150 values.
  EXPECT_EQ(Keys(e.One({{"operation", "restoreSnapshot"}})["values"]), KeyRange(0, 103));
  e.p.SetFromUi(kParamFxChainLock, 0.0);
  EXPECT_EQ(e.One({{"operation", "restoreSnapshot"}})["values"].size(), 104u + 1u + 45u);

  // A Performance comes back with its path and dirty mark.
  e.One({{"operation", "loadPerformance"}, {"path", "- Initialize/Init DUAL.klp"}});
  {
    std::lock_guard<std::mutex> lock(e.p.plug().StateMutex());
    e.p.plug().Model().performanceDirty = true;
  }
  std::string capturedName;
  {
    std::lock_guard<std::mutex> lock(e.p.plug().StateMutex());
    capturedName = std::string(e.p.plug().Model().activePerformance.pced.name, 10);
  }
  // Replaces the voice captured earlier; there is one restore point, not one for each mode.
  e.Send(json({{"operation", "captureSnapshot"}}).dump());
  // Another Performance in between, so that path and name have something to come back from.
  e.One({{"operation", "loadPerformance"}, {"path", "- Initialize/Init MONO8.klp"}});
  const json performance = e.One({{"operation", "restoreSnapshot"}});
  EXPECT_EQ(performance["presetKind"], "performance");
  {
    std::lock_guard<std::mutex> lock(e.p.plug().StateMutex());
    EXPECT_EQ(e.p.plug().Model().performancePath, "- Initialize/Init DUAL.klp");
    EXPECT_TRUE(e.p.plug().Model().performanceDirty);
    EXPECT_EQ(std::string(e.p.plug().Model().activePerformance.pced.name, 10), capturedName);
  }
  EXPECT_EQ(e.p.plug().Link().lastEditBufferRequest, "pced:Performance restored");

  EXPECT_TRUE(e.Send(json({{"operation", "discardSnapshot"}}).dump()).empty());
  EXPECT_EQ(e.One({{"operation", "restoreSnapshot"}})["message"], "No restore point");
}

TEST(PresetLoading, StepPresetLoadsThroughTheOrdinaryRequests) {
  Editor e;
  fs::create_directories(e.Voices());
  for (const char* name : {"A.klv", "B.klv", "C.klv"}) testsupport::WriteAll(e.Voices() / name, kVoiceText);
  e.One({{"operation", "loadVoice"}, {"path", "A.klv"}});
  // Clears the recordings itself, since StepPreset is called directly and not through Send.
  auto step = [&](int steps) {
    e.p.host().ClearRecordings();
    e.p.plug().StepPreset(steps);
    return e.Messages(203);
  };
  auto replies = step(2);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0]["operation"], "loadVoice");
  // Two steps from A.klv land on C.klv with a single load; B.klv is passed over without a reply of
  // its own.
  EXPECT_EQ(replies[0]["fileRef"]["path"], "C.klv");

  // An older state's "builtin:init" stands for Init SINGLE.
  e.One({{"operation", "loadPerformance"}, {"path", "builtin:init"}});
  {
    std::lock_guard<std::mutex> lock(e.p.plug().StateMutex());
    // Written into the model by hand, because loading "builtin:init" now stores the full built-in
    // path.
    e.p.plug().Model().performancePath = "builtin:init";
  }
  replies = step(1);
  ASSERT_EQ(replies.size(), 1u);
  // Init SINGLE is fourth in the sorted list of built-ins, and one step further is Init SPLIT.
  EXPECT_EQ(replies[0]["fileRef"]["path"], "- Initialize/Init SPLIT.klp");

  e.p.plug().Link().importRunning = true;
  replies = step(1);
  ASSERT_EQ(replies.size(), 1u);
  // A step during an import still gets its one reply, which tells the user why nothing was loaded.
  EXPECT_EQ(replies[0]["message"], "A Performance import from the TX81Z is in progress.");
}


// Learned controllers, the audio block that hears them and the idle pass
// that sums their presses, as in use.
TEST(PresetLoading, IdlePassStepsWaitForAnOpenDialog) {
  Editor e;
  fs::create_directories(e.Voices());
  for (const char* name : {"A.klv", "B.klv", "C.klv", "D.klv"}) testsupport::WriteAll(e.Voices() / name, kVoiceText);
  e.One({{"operation", "loadVoice"}, {"path", "A.klv"}});
  Kelvorin& k = e.p.plug();
  k.LearnMap().SetActionCc(1, 20);  // next
  auto press = [&](int times) {
    for (int i = 0; i < times; ++i) {
      // The value falls to 0 before it rises to 100, so each round is a new press and not a held
      // button. Every value gets a block of its own, so the audio side handles them one after the
      // other.
      for (int value : {0, 100}) {
        e.p.host().AddMidi(kit::IMidiMsg(0, 0xB0, 20, static_cast<uint8_t>(value)));
        e.p.host().Process(64);
      }
    }
  };
  press(2);
  // The presses alone have loaded nothing yet; the replies checked below come from the idle pass.
  e.p.host().ClearRecordings();
  e.p.host().Idle(1);
  auto replies = e.Messages(203);
  // Both presses are summed into one step of two: one reply, from A.klv straight to C.klv.
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0]["operation"], "loadVoice");
  EXPECT_EQ(replies[0]["fileRef"]["path"], "C.klv");
  EXPECT_EQ(k.CurrentVoicePath(), "C.klv");

  // A press during a save dialog waits until the dialog has closed.
  e.dialogs.whileOpen = [&] {
    press(1);
    e.p.host().Idle(1);
    EXPECT_EQ(k.CurrentVoicePath(), "C.klv");
  };
  e.p.host().ClearRecordings();
  k.HandlePresetAction(json({{"operation", "saveVoice"}}).dump());
  e.dialogs.whileOpen = nullptr;
  replies = e.Messages(203);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0]["status"], "cancelled");
  e.p.host().Idle(1);
  replies = e.Messages(203);
  // The recordings weren't cleared after the save, so the cancelled reply is still at index 0 and
  // the load made by this idle pass is at index 1.
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[1]["fileRef"]["path"], "D.klv");
}

}  // namespace
}  // namespace vzor
