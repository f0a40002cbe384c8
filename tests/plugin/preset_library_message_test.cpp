// The PresetLibrary message (tag 204) as the editor receives it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/base64.h"
#include "plugin_fixture.h"
#include "presets/factory_presets.h"
#include "presets/preset_library.h"
#include "support/log_mark.h"

namespace vzor {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::LogMark;
using test::PluginHost;

// Puts preset files into a library of the test's own, has the plug-in send its listing and checks
// the JSON that reaches the editor. LibraryHost supplies the folders and the open editor, Put
// fills the library, and List decodes the message from the recorded script. The factory table and
// its sync mark are reached through static calls and outlast a host, so a test that needs factory
// presets sets its table after building the host and before listing.
const std::string kVoice = "{\"format\": \"com.kelvorin.voice\", \"kind\": \"voice\"}";

// A plug-in whose library lies in a home of its own.
struct LibraryHost {
  testsupport::TempDir home;
  testsupport::ScopedEnv env;
  PluginHost p;
  // The home folder is redirected after the plug-in is built but before the editor opens.
  // Resetting the sync mark keeps a listing made by an earlier test in the same process from
  // counting here.
  LibraryHost() {
    env.Set("HOME", home.path().string());
    env.Set("XDG_CONFIG_HOME", (home / "config").string());
    env.Set("XDG_DATA_HOME", (home / "data").string());
    FactoryPresets::SetTableForTesting({});
    FactoryPresets::ResetSyncForTesting();
    p.host().OpenEditor(false);
  }
  fs::path Root() const { return home / "Documents/Kelvorin"; }
  // The default text is a voice document even for a .klp path. That is enough for tests that look
  // at names and order, since the listing expected there doesn't depend on the contents.
  void Put(const std::string& relative, const std::string& text = kVoice) {
    fs::create_directories((Root() / relative).parent_path());
    testsupport::WriteAll(Root() / relative, text);
  }
  // Lists and returns the message sent.
  json List() {
    // Clearing first makes the first matching script below the one this call sent.
    p.host().ClearRecordings();
    p.plug().SendPresetLibrary();
    for (const std::string& script : p.host().Scripts()) {
      if (script.rfind("SAMFD(204, ", 0) != 0) continue;
      const size_t open = script.find('\'');
      // The payload is Base64 between the first and the last single quote of the script.
      std::vector<uint8_t> bytes;
      EXPECT_TRUE(kit::Base64Decode(script.substr(open + 1, script.rfind('\'') - open - 1), bytes));
      return json::parse(bytes.begin(), bytes.end());
    }
    ADD_FAILURE() << "no PresetLibrary message";
    return {};
  }
};

// Keeps the order of the entries, so comparing the result checks the sorting as well as the
// contents.
std::vector<std::string> Paths(const json& entries) {
  std::vector<std::string> out;
  for (const json& e : entries) out.push_back(e["path"]);
  return out;
}

// In the order the listing must give them; tests also use the positions, such as 4 for Init SPLIT.
const std::vector<std::string> kBuiltins = {"- Initialize/Init DUAL.klp", "- Initialize/Init MONO8.klp",
                                            "- Initialize/Init POLY4.klp", "- Initialize/Init SINGLE.klp",
                                            "- Initialize/Init SPLIT.klp"};

TEST(PresetLibraryMessage, EmptyLibraryHoldsTheBuiltins) {
  LibraryHost h;
  const json message = h.List();
  EXPECT_EQ(message["presetRoot"], h.Root().string());
  EXPECT_EQ(message["voices"], json::array({{{"name", "Init"}, {"path", "builtin:init"}, {"isBuiltin", true}}}));
  EXPECT_EQ(Paths(message["performances"]), kBuiltins);
  EXPECT_EQ(message["performances"][0], json({{"name", "Init DUAL"}, {"path", kBuiltins[0]}, {"isBuiltin", true}}));
  EXPECT_FALSE(message.contains("accessError"));
  // Listing also fills the navigation caches, with the built-in entries included.
  EXPECT_EQ(h.p.plug().VoiceNavCache().size(), 1u);
  EXPECT_EQ(h.p.plug().PerformanceNavCache().back().path, kBuiltins[4]);
}

TEST(PresetLibraryMessage, SortedByteWiseWithReservedFolderAndFactoryFlags) {
  LibraryHost h;
  FactoryPresets::SetTableForTesting({{"Voices/Bass/F.klv", kVoice}, {"Voices/Bass/Moved.klv", kVoice}});
  h.Put("Voices/a/y.klv");
  h.Put("Voices/B/x.klv.klv");
  h.Put("Voices/B/x.klv");
  h.Put("Voices/Other/Moved.klv");
  // The two folders differ only in case, so this needs a case-sensitive file system. The exact
  // spelling "- Initialize" is reserved and its file stays out of the listing; the other is an
  // ordinary folder.
  h.Put("Performances/- Initialize/x.klp");
  h.Put("Performances/- initialize/x.klp");
  h.Put("Voices/Bass/Moved.klv");
  fs::remove(h.Root() / "Voices/Bass/Moved.klv");  // the user moved it, after the first sync
  const json message = h.List();
  const json& voices = message["voices"];
  // 'B' (0x42) sorts before 'a' (0x61), and "B/" before "Ba" because '/' is 0x2F. No file lay at
  // Bass/F.klv before the listing; it comes from the factory table.
  EXPECT_EQ(Paths(voices), (std::vector<std::string>{"B/x.klv", "B/x.klv.klv", "Bass/F.klv", "Bass/Moved.klv",
                                                     "Other/Moved.klv", "a/y.klv", "builtin:init"}));
  EXPECT_EQ(voices[2], json({{"name", "F"}, {"path", "Bass/F.klv"}, {"isFactory", true}}));
  // The factory mark goes by the whole path: this file shares its name with a factory voice but
  // lies in another folder.
  EXPECT_FALSE(voices[4].contains("isFactory"));
  // The built-ins follow the user's files instead of being sorted among them; by bytes "- I" would
  // come before "- i".
  std::vector<std::string> performances = {"- initialize/x.klp"};
  performances.insert(performances.end(), kBuiltins.begin(), kBuiltins.end());
  EXPECT_EQ(Paths(message["performances"]), performances);
}

TEST(PresetLibraryMessage, TagsOnceTheEditorAskedForThem) {
  LibraryHost h;
  h.Put("Voices/Tagged.klv", "{\"format\": \"com.kelvorin.voice\", \"kind\": \"voice\", \"meta\": {\"tags\": [\"Bass\"]}}");
  h.Put("Voices/Empty.klv", "{\"format\": \"com.kelvorin.voice\", \"kind\": \"voice\", \"meta\": {\"tags\": []}}");
  h.Put("Voices/Plain.klv");
  h.Put("Performances/P.klp", "{\"format\": 2, \"data\": [], \"meta\": {\"tags\": [\"Pad\"]}}");
  const json untagged = h.List();  // kept: a range over a temporary's member would dangle
  for (const json& e : untagged["voices"]) EXPECT_FALSE(e.contains("tags")) << e;
  h.p.plug().IncludeTagsInListings();
  json message = h.List();
  // An empty tag list is passed on as an empty array, while a file without tags, such as Plain.klv
  // at index 1, gets no "tags" key.
  EXPECT_EQ(message["voices"][0], json({{"name", "Empty"}, {"path", "Empty.klv"}, {"tags", json::array()}}));
  EXPECT_FALSE(message["voices"][1].contains("tags"));
  EXPECT_EQ(message["voices"][2]["tags"], json({"Bass"}));
  EXPECT_EQ(message["performances"][0]["tags"], json({"Pad"}));
  // The next listing answers from the cache.
  const uint64_t reads = PresetLibrary::PresetFileReads();
  message = h.List();
  EXPECT_EQ(PresetLibrary::PresetFileReads(), reads);
  EXPECT_EQ(message["voices"][2]["tags"], json({"Bass"}));
}

TEST(PresetLibraryMessage, UnusableRootIsReportedAndSyncWaitsForIt) {
  LibraryHost h;
  fs::create_directories(h.Root().parent_path());
  testsupport::WriteAll(h.Root(), "not a folder");
  LogMark mark;
  // Two rounds show that a failed listing is reported and logged again each time, and that the
  // built-ins are still offered.
  for (int i = 0; i < 2; ++i) {
    const json message = h.List();
    EXPECT_EQ(message["accessError"], true);
    EXPECT_EQ(message["accessErrorDetail"], "Not a directory");
    EXPECT_EQ(Paths(message["performances"]), kBuiltins);
    EXPECT_EQ(message["voices"].size(), 1u);
  }
  EXPECT_EQ(mark.CountStartingWith("PresetLibrary access error: Not a directory (20) root=" + h.Root().string()), 2u);
  EXPECT_FALSE(FactoryPresets::SyncDone());
  fs::remove(h.Root());
  // With the blocking file gone the root doesn't exist at all, which is no error, and the sync
  // held back until now takes place.
  EXPECT_FALSE(h.List().contains("accessError"));
  EXPECT_TRUE(FactoryPresets::SyncDone());
}

}  // namespace
}  // namespace vzor
