// The shape of the factory library the build generates, its generator's
// refusals, and its installation into an empty library.

#include <sys/wait.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "common/names.h"
#include "engine/voice_params.h"
#include "presets/factory_presets.h"
#include "presets/preset_library.h"
#include "private_folders.h"
#include "support/log_mark.h"
#include "support/temp_env.h"
#include "sysex/performance_file.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The one folder whose presets may carry tags; the table test holds every row with a "meta" member
// to it.
constexpr const char* kContributor = "- Kelvorin Sound Team";
// The permitted tags. A tagged preset must have exactly one of these.
const std::set<std::string> kTagNames{"Bass",          "Bowed String",  "Brass & Poly",   "Keyboard",
                                      "Lead",          "Mallet & Bell", "Pad & Strings",  "Plucked String",
                                      "SE & Percussions", "Seq & Arp"};

// Keeps everything between the first and the last slash: "Voices/Bass/Plain.klv" gives
// "Voices/Bass". The path needs two slashes; with a single one the length wraps around and the
// file name comes back as the folder.
std::string FolderOf(const std::string& path) {
  const size_t first = path.find('/');
  return path.substr(0, first) + "/" + path.substr(first + 1, path.rfind('/') - first - 1);
}

// Cuts at the last slash and the last dot, so "Bass/Plain.klv" gives "Plain" and a dot inside a
// name survives. The path must have an extension.
std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return path.substr(slash + 1, path.rfind('.') - slash - 1);
}

TEST(FactoryLibrary, TableHasTheFoldersCountsAndTagsOfTheLibrary) {
  const auto table = vzor::FactoryPresets::Table();
  // 14 Performances and 409 voices. The row positions checked in the loop rest on this size.
  ASSERT_EQ(table->size(), 423u);
  std::map<std::string, int> counts;
  int tagged = 0, taggedPerformances = 0;
  for (size_t i = 0; i < table->size(); ++i) {
    const auto& row = (*table)[i];
    SCOPED_TRACE(row.relativePath);
    const bool performance = row.relativePath.rfind("Performances/", 0) == 0;
    // The Performances come first, in rows 0 to 13, with the voices after them.
    EXPECT_EQ(performance, i < 14);
    EXPECT_EQ(row.relativePath.substr(row.relativePath.size() - 4), performance ? ".klp" : ".klv");
    ++counts[FolderOf(row.relativePath)];
    const json document = json::parse(row.document);
    ASSERT_EQ(row.document.back(), '\n');
    // Parsing and serializing again must give the same bytes, so key order, indentation and the
    // final newline of the generated text are all covered.
    EXPECT_EQ(vzor::SerializeJsonDocument(document), row.document);  // written as the program writes files
    if (document.contains("meta")) {
      ++tagged;
      taggedPerformances += performance ? 1 : 0;
      // Drops the "Voices/" or "Performances/" part of the folder, so one comparison serves both
      // kinds.
      EXPECT_EQ(FolderOf(row.relativePath).substr(FolderOf(row.relativePath).find('/') + 1), kContributor);
      const json& tags = document["meta"]["tags"];
      ASSERT_TRUE(tags.is_array() && tags.size() == 1);
      EXPECT_TRUE(kTagNames.count(tags[0].get<std::string>()));
    }
  }
  // The Performance folders add up to 14 and the voice folders to 409. Comparing whole maps also
  // catches a folder that is new or missing, not just a changed count.
  const std::map<std::string, int> expected{
      {"Performances/- Kelvorin Sound Team", 6}, {"Performances/Brass & Poly", 2}, {"Performances/Keyboard", 2},
      {"Performances/Pad & Strings", 4},         {"Voices/- Kelvorin Sound Team", 46}, {"Voices/Bass", 61},
      {"Voices/Bowed String", 10},               {"Voices/Brass & Poly", 32},        {"Voices/Keyboard", 50},
      {"Voices/Lead", 49},                       {"Voices/Mallet & Bell", 52},       {"Voices/Pad & Strings", 35},
      {"Voices/Plucked String", 27},             {"Voices/SE & Percussions", 26},    {"Voices/Woodwinds", 21}};
  EXPECT_EQ(counts, expected);
  // With 6 of the 49 being Performances, 43 of the 46 voices in the contributor's folder are
  // tagged.
  EXPECT_EQ(tagged, 49);
  EXPECT_EQ(taggedPerformances, 6);
  const auto sets = vzor::FactoryPresets::PathSets();
  EXPECT_EQ(sets->voices.size(), 409u);
  EXPECT_EQ(sets->performances.size(), 14u);
}

TEST(FactoryLibrary, VoicesAreCompleteDistinctAndNamedAsTheirFiles) {
  // Grouped by folder because voices that share a folder must differ by more than voices in
  // different folders, where one differing value is enough.
  std::map<std::string, std::vector<vzor::VoiceParams>> byFolder;
  std::set<vzor::VoiceParams> all;
  std::set<std::string> names;
  for (const auto& row : *vzor::FactoryPresets::Table()) {
    if (row.relativePath.rfind("Voices/", 0) != 0) continue;
    SCOPED_TRACE(row.relativePath);
    const json document = json::parse(row.document);
    ASSERT_TRUE(vzor::VoiceDocument::IsVoiceDocument(document));
    const std::string name = NameOf(row.relativePath);
    EXPECT_EQ(document["name"], name);
    // Ten characters is also the limit the generator enforces on its sources.
    EXPECT_TRUE(!name.empty() && name.size() <= 10);
    // A name that sanitizing would change could not equal its file name, so the name must already
    // be usable as a file name.
    EXPECT_EQ(vzor::SanitizeFileName(name, "Untitled"), name);
    // insert reports false for a name seen before, in whatever folder it was.
    EXPECT_TRUE(names.insert(name).second) << "name used twice";
    const json& voice = document["voice"];
    // The size catches surplus keys, while at() below throws when a parameter's key is absent.
    ASSERT_EQ(voice.size(), 104u);
    vzor::VoiceParams values;
    for (int i = 0; i < vzor::kVoiceParamCount; ++i) {
      const json& v = voice.at(vzor::VoiceParamJsonKey(i));
      // Has to come before get<int>, which would silently cut a fraction such as 3.5 down to 3.
      ASSERT_TRUE(v.is_number_integer()) << vzor::VoiceParamJsonKey(i);
      EXPECT_GE(v.get<int>(), vzor::VoiceParamMin(i)) << vzor::VoiceParamJsonKey(i);
      EXPECT_LE(v.get<int>(), vzor::VoiceParamMax(i)) << vzor::VoiceParamJsonKey(i);
      values[static_cast<size_t>(i)] = v.get<int>();
    }
    EXPECT_TRUE(all.insert(values).second) << "the same values as another factory voice";
    // Compares with the folder's earlier voices only. The current one is added after the loop, so
    // it is not compared with itself and each pair is checked once.
    for (const auto& other : byFolder[FolderOf(row.relativePath)]) {
      int differences = 0;
      for (int i = 0; i < vzor::kVoiceParamCount; ++i) differences += values[i] != other[i] ? 1 : 0;
      // Two voices in one folder need at least four parameters with different values, however
      // small each difference is.
      EXPECT_GE(differences, 4);
    }
    byFolder[FolderOf(row.relativePath)].push_back(values);
  }
  EXPECT_EQ(all.size(), 409u);
}

TEST(FactoryLibrary, PerformancesReadAndTheirPartsAreTheFactoryVoicesTheyName) {
  // Filled in a first pass over the table, because the Performances stand before the voices they
  // refer to.
  std::map<std::string, vzor::VoiceParams> voices;
  for (const auto& row : *vzor::FactoryPresets::Table()) {
    if (row.relativePath.rfind("Voices/", 0) != 0) continue;
    vzor::VoiceParams values;
    vzor::VoiceDocument::ReadVoiceArray(values, json::parse(row.document)["voice"]);
    // Drops the seven characters of "Voices/", leaving a key such as "Bass/Plain.klv", the form in
    // which a part's source path names its voice.
    voices[row.relativePath.substr(7)] = values;
  }
  std::set<std::string> names;
  for (const auto& row : *vzor::FactoryPresets::Table()) {
    if (row.relativePath.rfind("Performances/", 0) != 0) continue;
    SCOPED_TRACE(row.relativePath);
    const json document = json::parse(row.document);
    vzor::PerformanceState state;
    ASSERT_TRUE(vzor::ReadPerformanceJson(document, state));
    // Built with an explicit length, as the name field has a fixed size and need not end in a
    // terminator.
    const std::string name(state.pced.name, vzor::kPerformanceNameLength);
    // Only the leading characters are compared, since the stored name fills the whole field. A
    // file named "Stage" is checked against the first 5 characters.
    EXPECT_EQ(name.substr(0, NameOf(row.relativePath).size()), NameOf(row.relativePath));
    EXPECT_TRUE(names.insert(name).second);
    // The notes reserved by the parts together have to fit a polyphony of 16.
    EXPECT_TRUE(vzor::PartsFitPolyphony(state.pced, 16));
    EXPECT_TRUE(document.contains("effects") && document.contains("patch"));
    int used = 0;
    for (int k = 0; k < vzor::kPartCount; ++k) {
      // A part without notes does not sound, so its source need not name a factory voice.
      if (state.pced.parts[k].maxNotes == 0) continue;
      ++used;
      const json& source = document["layer"]["voices"][k];
      const std::string path = source.value("path", "");
      // Must stop the test here: the voices[path] below would otherwise insert a default voice for
      // an unknown path and compare against that.
      ASSERT_TRUE(voices.count(path)) << "part " << k + 1 << " plays " << path;
      // The values read into the part must equal those of the voice it names. This catches a
      // Performance left behind after its voice was changed.
      EXPECT_EQ(state.partVoices[k], voices[path]);
      EXPECT_EQ(source["edited"], false);
      EXPECT_EQ(source["hardwareName"], NameOf(path));
    }
    // Without this a Performance whose parts are all silent would pass, as the loop would have
    // skipped every check.
    EXPECT_GT(used, 0);
  }
}

// Gives the shared library fixture its own suite name for the installation test.
struct InstallFixture : presets_test::LibraryFixture {};

TEST_F(InstallFixture, AnEmptyLibraryGetsEveryPresetOnceAndKeepsTheUsersFiles) {
  // A user's own file at a factory path (untagged) is kept; it only gains
  // the tags of the row.
  const auto table = vzor::FactoryPresets::Table();
  // Takes the first voice row with tags, found by searching its text for the quoted key. The test
  // needs a tagged row, because only such a row has tags to hand on to the user's file.
  std::string taggedPath;
  for (const auto& row : *table) {
    if (row.relativePath.rfind("Voices/", 0) == 0 && row.document.find("\"meta\"") != std::string::npos) {
      taggedPath = row.relativePath;
      break;
    }
  }
  const std::string own = "{\n  \"format\": \"com.kelvorin.voice\",\n  \"kind\": \"voice\",\n  \"name\": \"Mine\"\n}\n";
  {
    // The library is empty at this point, so all 423 rows are copied and nothing is kept.
    vzor::FactoryPresets::SyncReport first = vzor::FactoryPresets::Sync(roots);
    EXPECT_EQ(first.copied, 423);
    EXPECT_EQ(first.kept, 0);
    EXPECT_EQ(first.removed, 0);
  }
  // Installed files must match the table byte for byte, not merely as equal JSON.
  for (const auto& row : *table) ASSERT_EQ(testsupport::ReadAll(roots.root / row.relativePath), row.document);
  std::string error;
  // Replaces one installed preset with the user's own content, which has no "meta" member.
  ASSERT_TRUE(vzor::WriteFileBytes(roots.root / taggedPath, own.data(), own.size(), error));
  const vzor::FactoryPresets::SyncReport second = vzor::FactoryPresets::Sync(roots);
  EXPECT_EQ(second.copied, 0);
  // The replaced file counts as kept too: what matters is that the path is occupied, not what the
  // file holds.
  EXPECT_EQ(second.kept, 423);
  EXPECT_EQ(second.tagged, 1);  // only the user's file, which had no tags
  const json mine = json::parse(testsupport::ReadAll(roots.root / taggedPath));
  EXPECT_EQ(mine["name"], "Mine");
  EXPECT_TRUE(mine.contains("meta"));
  // Tagging settles after one run; once the file has its tags, a further run leaves it alone.
  EXPECT_EQ(vzor::FactoryPresets::Sync(roots).tagged, 0);

  int factory = 0, tags = 0;
  for (const json& listing : {vzor::PresetLibrary::ListVoices(roots.voices, true),
                              vzor::PresetLibrary::ListPerformances(roots, true)}) {
    // Accepts a listing that is a plain array or an object holding the array in "entries". Without
    // either it yields an empty array, and the totals below then fail.
    const json& entries = listing.is_array() ? listing : listing.value("entries", json::array());
    for (const json& entry : entries) {
      factory += entry.value("isFactory", false) ? 1 : 0;
      tags += entry.contains("tags") ? 1 : 0;
    }
  }
  // Includes the user's file, which stands at a factory path and is still listed as a factory
  // preset.
  EXPECT_EQ(factory, 423);
  // The same 49 as in the table: the user's file took the place of a tagged preset and received
  // that row's tags.
  EXPECT_EQ(tags, 49);
}

// The generator, run on a copy of the sources with one fault.
struct GeneratorFixture : ::testing::Test {
  testsupport::TempDir dir;
  fs::path Sources() const { return dir / "sources"; }
  void SetUp() override {
    fs::copy(FACTORY_SOURCES, Sources(), fs::copy_options::recursive);
    // Removes what is not JSON from the top of the copy, so the generator runs on the source data
    // alone.
    for (const auto& item : fs::directory_iterator(Sources())) {
      if (item.path().extension() != ".json") fs::remove(item.path());
    }
  }
  json Read(const std::string& file) const { return json::parse(testsupport::ReadAll(Sources() / file)); }
  // The assertion leaves only this function, so a failed write marks the test as failed but the
  // caller goes on.
  void Write(const std::string& file, const std::string& text) const {
    std::string error;
    ASSERT_TRUE(vzor::WriteFileBytes(Sources() / file, text.data(), text.size(), error));
  }
  // Serves callers that edit parsed JSON. The generator gets the text indented by 2.
  void Write(const std::string& file, const json& document) const { Write(file, document.dump(2)); }
  // The generator's exit status and what it printed; with a documents
  // folder it writes the documents there too.
  std::pair<int, std::string> Run(const fs::path& documents = {}) const {
    // Paths are quoted for the shell. Error output is sent into the same pipe, because the tests
    // look for the generator's messages in the captured text.
    const std::string command = std::string(FACTORY_GEN) + " '" + Sources().string() + "' 1.0 '" +
                                (dir / "table.cpp").string() + "'" +
                                (documents.empty() ? "" : " '" + documents.string() + "'") + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) output += buffer;
    // pclose waits for the generator and hands back its wait status, so it has to follow the
    // reading of all output. A pipe that did not open counts as -1.
    const int status = pipe ? pclose(pipe) : -1;
    // A generator ended by a signal also yields -1, which keeps a crash apart from the orderly
    // refusal with status 1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
  }
};

TEST_F(GeneratorFixture, AcceptsTheSourcesAsCheckedIn) {
  // The baseline for the refusals below: with the unchanged sources accepted, a refusal there
  // comes from the one change made.
  const auto [status, output] = Run();
  EXPECT_EQ(status, 0) << output;
}

TEST_F(GeneratorFixture, RefusesBadSourcesNamingTheFileAndEntry) {
  // The cases change the folder's first voice and write its name as "Rubber":
  // the messages name whichever voice the folder holds first.
  const std::string first = Read("voices-bass.json")["voices"][0]["name"];
  // Each case pairs one change to the parsed source with the message that must appear in the
  // output.
  struct Case {
    const char* what;
    std::function<void(json&)> change;  // on voices-bass.json, or the Performances' file below
    const char* message;
  };
  // Each change breaks one rule and several sit right at a limit: frequency 64 with a maximum of
  // 63, a name of 11 characters where 10 fit, 60 voices where 61 are due. The grid cases fall
  // halfway between steps: -3.25 dB is 6.5 steps of 0.5, and 0.4505 is 450.5 steps of 0.001.
  const std::vector<Case> cases{
      {"unknown key", [](json& d) { d["voices"][0]["voice"]["op1.loudness"] = 3; },
       "voices-bass.json: \"Rubber\": unknown voice key \"op1.loudness\""},
      {"out of range", [](json& d) { d["voices"][0]["voice"]["op2.frequency"] = 64; },
       "voices-bass.json: \"Rubber\": \"op2.frequency\" 64 is outside 0 to 63"},
      {"wrong kind", [](json& d) { d["voices"][0]["voice"]["voice.algorithm"] = "3"; },
       "voices-bass.json: \"Rubber\": \"voice.algorithm\" is not an integer"},
      {"effect value", [](json& d) { d["voices"][0]["effects"] = {{"fx1.p2", 1.5}}; },
       "voices-bass.json: \"Rubber\": \"fx1.p2\" is outside 0 to 1"},
      {"duplicate name", [&first](json& d) { d["voices"][1]["name"] = first; },
       "voices-bass.json: \"Rubber\": the name is used twice"},
      {"long name", [](json& d) { d["voices"][0]["name"] = "Rubber Band"; },
       "voices-bass.json: \"Rubber Band\": the name must have 1 to 10 characters"},
      {"count", [](json& d) { d["voices"].erase(d["voices"].size() - 1); },
       "voices-bass.json: \"Bass\" holds 60 voices, not 61"},
      {"unknown entry key", [](json& d) { d["voices"][0]["colour"] = "red"; },
       "voices-bass.json: \"Rubber\": unknown key \"colour\" in the voice entry"},
      {"sound mark", [](json& d) { d["voices"][0]["sound"] = {{"pitched", 1}}; },
       "voices-bass.json: \"Rubber\": \"sound\" \"pitched\" is not true or false"},
      {"unknown sound mark", [](json& d) { d["voices"][0]["sound"] = {{"tuned", false}}; },
       "voices-bass.json: \"Rubber\": unknown key \"tuned\" in \"sound\""},
      {"loudness target", [](json& d) { d["sound"] = {{"loudnessLufs", "loud"}}; },
       "voices-bass.json: \"sound\" \"loudnessLufs\" is not a number"},
      {"centroid floor", [](json& d) { d["voices"][0]["sound"] = {{"centroidEarly", "bright"}}; },
       "voices-bass.json: \"Rubber\": \"sound\" \"centroidEarly\" is not a number"},
      {"family", [](json& d) { d["voices"][0]["sound"] = {{"family", 3}}; },
       "voices-bass.json: \"Rubber\": \"sound\" \"family\" is not a text"},
      {"redesigned mark", [](json& d) { d["sound"] = {{"loudnessLufs", -22}, {"redesigned", "yes"}}; },
       "voices-bass.json: \"sound\" \"redesigned\" is not true or false"},
      // Stepped values between their parameter's steps: a host would show and
      // write back another value than the one that plays.
      {"patch volume off its grid", [](json& d) { d["voices"][0]["patchVolumeDb"] = -3.25; },
       "voices-bass.json: \"Rubber\": \"patchVolumeDb\" -3.25 is off its grid of 0.5 dB"},
      {"effect value off its grid", [](json& d) { d["voices"][0]["effects"] = {{"fx1.type", "EQ"}, {"fx1.p2", 0.4505}}; },
       "voices-bass.json: \"Rubber\": \"fx1.p2\" 0.4505 is off its grid of 0.001"},
  };
  // Each case on a fresh copy of the file; the generator stops before the table.
  auto refused = [&](const std::string& file, const std::vector<Case>& list, const std::string& placeholder,
                     const std::string& name) {
    // Kept so that each case starts from the same source and the file can be put back at the end.
    const json original = Read(file);
    for (const Case& c : list) {
      SCOPED_TRACE(c.what);
      json changed = original;
      c.change(changed);
      Write(file, changed);
      const auto [status, output] = Run();
      std::string message = c.message;
      // The search includes both quotes, so "Rubber" is replaced by the real name while "Rubber
      // Band", which the long name case writes itself, stays as it is. With a first voice called
      // "Deep", the expected text would begin with voices-bass.json: "Deep".
      if (const size_t at = message.find("\"" + placeholder + "\""); at != std::string::npos) {
        message.replace(at, placeholder.size() + 2, "\"" + name + "\"");
      }
      EXPECT_EQ(status, 1);
      EXPECT_NE(output.find(message), std::string::npos) << output;
      // Holds because each test has a fresh folder and no run in this one succeeds: a table found
      // here was written despite the fault.
      EXPECT_FALSE(fs::exists(dir / "table.cpp"));
    }
    // Puts the good source back, so later checks in this test meet no leftover fault.
    Write(file, original);
  };
  // The first voice's actual name takes the place of the placeholder in the expected messages.
  refused("voices-bass.json", cases, "Rubber", first);
  const json bass = Read("voices-bass.json");
  // JSON cut off in the middle. The explicit std::string picks the overload that writes text as it
  // is; a bare literal would convert equally well to json and be ambiguous.
  Write("voices-bass.json", std::string("{\"kind\": \"voices\", \"folder\": "));
  EXPECT_NE(Run().second.find("voices-bass.json: damaged JSON"), std::string::npos);
  // The Performance cases below refer to factory voices, so the voice sources must be intact
  // again.
  Write("voices-bass.json", bass);

  // The Performance cases change the folder's first Performance and write its name as "Stage".
  refused("performances-keyboard.json",
          {{"no factory voice", [](json& d) { d["performances"][0]["parts"][0]["voice"] = "Keyboard/Nothing.klv"; },
            "performances-keyboard.json: \"Stage\": part voice \"Keyboard/Nothing.klv\" is no factory voice"},
           // Output I+II centres a part panned past the middle: its pan is not heard.
           {"pan against output",
            [](json& d) {
              // Both values are changed together, as it is their combination that is refused.
              d["performances"][0]["parts"][1]["pan"] = 60;
              d["performances"][0]["parts"][1]["output"] = 3;
            },
            "performances-keyboard.json: \"Stage\": part 2's pan 60 is not heard with its output 3"},
           {"tuning short of a key", [](json& d) { d["performances"][0]["octaveTuning"] = json::array({3840, 3904}); },
            "performances-keyboard.json: \"Stage\": \"octaveTuning\" must hold the twelve keys' key codes"},
           {"tuning off the key codes",
            [](json& d) {
              json keys = json::array();
              // Twelve keys 64 apart, except key 4, which gets 831 instead of 4096: one below the
              // lowest key code, so the range check alone is met.
              for (int k = 0; k < 12; ++k) keys.push_back(k == 4 ? 831 : 3840 + 64 * k);
              d["performances"][0]["octaveTuning"] = keys;
            },
            "performances-keyboard.json: \"Stage\": \"octaveTuning\" key 4 is no key code of 832 to 6975"},
           // The Performance effects: each value within the unit's range, and
           // the selected effect's data there.
           {"delay time",
            [](json& d) {
              d["performances"][0]["common"]["effectSelect"] = 1;
              // 128 is one past the top of the range for the time.
              d["performances"][0]["effectData"] = {{"delay", {{"time", 128}, {"feedback", 3}, {"level", 80}}}};
            },
            "performances-keyboard.json: \"Stage\": \"effectData\" delay \"time\" 128 is outside 0 to 127"},
           {"delay pitch shift",
            [](json& d) { d["performances"][0]["effectData"] = {{"delay", {{"pitchShift", -25}}}}; },
            "performances-keyboard.json: \"Stage\": \"effectData\" delay \"pitchShift\" -25 is outside -24 to 24"},
           {"pan range", [](json& d) { d["performances"][0]["effectData"] = {{"pan", {{"range", 100}}}}; },
            "performances-keyboard.json: \"Stage\": \"effectData\" pan \"range\" 100 is outside 0 to 99"},
           {"chord note",
            [](json& d) { d["performances"][0]["effectData"] = {{"chords", {{"C", {0, 4, 25}}}}}; },
            "performances-keyboard.json: \"Stage\": \"effectData\" chord \"C\" note 25 is outside -24 to 24 semitones"},
           {"five chord notes",
            [](json& d) { d["performances"][0]["effectData"] = {{"chords", {{"G", {0, 4, 7, 10, 14}}}}}; },
            "performances-keyboard.json: \"Stage\": \"effectData\" chord \"G\" must hold 1 to 4 notes"},
           {"chord key", [](json& d) { d["performances"][0]["effectData"] = {{"chords", {{"H", {0}}}}}; },
            "performances-keyboard.json: \"Stage\": unknown key \"H\" in \"effectData\" chords"},
           {"chord without its table", [](json& d) { d["performances"][0]["common"]["effectSelect"] = 3; },
            "performances-keyboard.json: \"Stage\": \"effectSelect\" 3 chooses the chord effect, and \"effectData\" "
            "has no \"chords\""}},
          "Stage", Read("performances-keyboard.json")["performances"][0]["name"]);
}

// The Performance effects' data reaches the document's effect block as the
// engine reads it (the pitch shift and the chord notes 24 up); what the
// source leaves out keeps the unit's defaults.
TEST_F(GeneratorFixture, CarriesThePerformanceEffectsIntoTheDocuments) {
  json source = Read("performances-keyboard.json");
  // A reference into source, so the edits below change the document that is written afterwards.
  json& entry = source["performances"][0];
  const std::string name = entry["name"];
  entry["common"]["effectSelect"] = 1;
  // Leaves out some members on purpose; their bytes must come through with the defaults.
  entry["effectData"] = {{"delay", {{"time", 35}, {"pitchShift", -12}, {"feedback", 5}, {"level", 70}}},
                         {"pan", {{"select", 2}, {"range", 60}}},
                         {"chords", {{"D", {0, 4, 7}}, {"B", {-24}}}}};
  Write("performances-keyboard.json", source);
  // Passing a folder makes the generator write the documents as well, which lets the test read the
  // result with the program's own reader.
  const auto [status, output] = Run(dir / "documents");
  ASSERT_EQ(status, 0) << output;
  vzor::PerformanceState state;
  const fs::path document = dir / "documents" / "Performances" / "Keyboard" / (name + ".klp");
  ASSERT_TRUE(vzor::ReadPerformanceJson(json::parse(testsupport::ReadAll(document)), state));
  // Starts from the defaults of EffectData and sets just the given values. Comparing all bytes at
  // the end therefore also shows that nothing else was changed.
  vzor::EffectData expected;
  expected.bytes[vzor::kDelayTime] = 35;
  // -12 is stored as -12 + 24 = 12.
  expected.bytes[vzor::kDelayPitchShift] = 12;
  expected.bytes[vzor::kDelayFeedback] = 5;
  expected.bytes[vzor::kDelayLevel] = 70;
  expected.bytes[vzor::kPanSelect] = 2;
  expected.bytes[vzor::kPanRange] = 60;
  // Keys count semitones up from C, so D is 2 and B is 11.
  for (const auto& [key, notes] : std::map<int, std::vector<int>>{{2, {0, 4, 7}}, {11, {-24}}}) {
    for (size_t j = 0; j < notes.size(); ++j) {
      // Each key has four bytes, one per note. The second note of D, 4, is stored as 28 at offset
      // 4 * 2 + 1 = 9 of the chord bytes; the note -24 of B becomes 0 at offset 44.
      expected.bytes[vzor::kChordBytesOffset + 4 * key + j] = static_cast<uint8_t>(notes[j] + 24);
    }
  }
  EXPECT_EQ(state.pced.effectSelect, 1);
  EXPECT_EQ(state.effect.bytes, expected.bytes);
}

}  // namespace
