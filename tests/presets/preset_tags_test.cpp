// Tags in documents, the tag cache and the safe rewrite of a file's tags.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "presets/preset_library.h"
#include "presets/preset_tags.h"
#include "private_folders.h"
#include "support/temp_env.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vzor::TagList;
namespace PresetTags = vzor::PresetTags;

// The smallest document recognised as a voice: both the format text and the kind have to match.
json Voice() { return {{"format", "com.kelvorin.voice"}, {"kind", "voice"}, {"name", "A"}}; }
// A Performance is recognised by a whole-number format together with a data member.
json Performance(int format = 1) { return {{"format", format}, {"data", json::array({1, 2})}}; }

// Takes the document by value and replaces its whole "meta", so the caller's copy stays as it was.
json Tagged(json document, const json& tags) {
  document["meta"] = {{"tags", tags}};
  return document;
}

void Write(const fs::path& path, const json& document) { testsupport::WriteAll(path, vzor::SerializeJsonDocument(document)); }

TEST(PresetTags, TagListsAreCleaned) {
  json forty = json::array();
  for (int i = 0; i < 40; ++i) forty.push_back("t" + std::to_string(i));
  // A list is cut to its first 32 tags, t0 to t31.
  EXPECT_EQ(PresetTags::TagsFromJson(forty).size(), 32u);
  EXPECT_EQ(PresetTags::TagsFromJson(forty).back(), "t31");
  const std::string max(64, 'x'), over(65, 'x');
  // Dropped are the repeated "Bass", the empty tag, the 65-character one and the two values that
  // are not text. Case counts, so "bass" stays, and the order is kept.
  EXPECT_EQ(PresetTags::TagsFromJson(json::array({"Bass", "bass", "Bass", "", over, max, 7, nullptr, "Lead"})),
            (TagList{"Bass", "bass", max, "Lead"}));
  EXPECT_TRUE(PresetTags::TagsFromJson(json("Bass")).empty());
}

TEST(PresetTags, RecognisedDocuments) {
  EXPECT_TRUE(PresetTags::IsVoiceDocument(Voice()));
  // Any whole number is accepted as the format, even a negative one.
  EXPECT_TRUE(PresetTags::IsPerformanceDocument(Performance(2)));
  EXPECT_TRUE(PresetTags::IsPerformanceDocument(Performance(-1)));
  json voiceKind = Voice();
  voiceKind["kind"] = "Voice";
  json floatFormat = Performance();
  floatFormat["format"] = 1.5;
  json noData = Performance();
  noData.erase("data");
  // Each of these misses one requirement: the exact case of the kind, a whole-number format, the
  // data member, being an object, or any known format.
  for (const json& other : {voiceKind, floatFormat, noData, json::array(), json{{"midiMap", 1}}}) {
    EXPECT_FALSE(PresetTags::IsVoiceDocument(other) || PresetTags::IsPerformanceDocument(other)) << other;
  }
}

TEST(PresetTags, SetTagsWritesEmptyListsAndRemovesAnEmptiedMeta) {
  json document = Voice();
  // An empty list and no list differ: the empty one is stored as the user's choice, while nullopt
  // removes the member.
  ASSERT_TRUE(PresetTags::SetTags(document, TagList{}));
  EXPECT_EQ(document["meta"], json({{"tags", json::array()}}));
  ASSERT_TRUE(PresetTags::SetTags(document, std::nullopt));
  EXPECT_FALSE(document.contains("meta"));
  json keepsOther = Voice();
  keepsOther["meta"] = {{"tags", {"x"}}, {"author", "me"}};
  PresetTags::SetTags(keepsOther, std::nullopt);
  // Just the tags go; "meta" stays because it still holds something else.
  EXPECT_EQ(keepsOther["meta"], json({{"author", "me"}}));
  json notObject = json::array();
  EXPECT_FALSE(PresetTags::SetTags(notObject, TagList{"x"}));
}

// CarryOver copies tags from the file about to be replaced into the new document, so that saving
// over a tagged preset does not lose them.
TEST(PresetTags, CarryOverKeepsTheReplacedFilesTags) {
  testsupport::TempDir dir;
  Write(dir / "tagged.klv", Tagged(Voice(), {"Bass"}));
  fs::create_symlink(dir / "tagged.klv", dir / "link.klv");
  fs::create_directory(dir / "folder.klv");
  struct Case {
    const char* what;
    json document;
    const char* target;
    bool changed;
    json meta;  // expected afterwards (null: none)
  };
  // An empty list of its own counts as tagged and is kept. A "meta" that is no object is replaced.
  // The target's kind does not matter: a Performance takes tags from a voice file.
  const Case cases[] = {
      {"untagged document", Voice(), "tagged.klv", true, {{"tags", {"Bass"}}}},
      {"own empty tags win", Tagged(Voice(), json::array()), "tagged.klv", false, {{"tags", json::array()}}},
      {"meta no object", [] { json d = Voice(); d["meta"] = 3; return d; }(), "tagged.klv", true, {{"tags", {"Bass"}}}},
      {"link to a file", Performance(), "link.klv", true, {{"tags", {"Bass"}}}},
      {"missing target", Voice(), "missing.klv", false, nullptr},
      {"folder target", Voice(), "folder.klv", false, nullptr},
      {"not a preset", json{{"midiMap", 1}}, "tagged.klv", false, nullptr},
  };
  for (const Case& c : cases) {
    json document = c.document;
    EXPECT_EQ(PresetTags::CarryOver(document, dir / c.target), c.changed) << c.what;
    if (c.meta.is_null()) EXPECT_FALSE(document.contains("meta")) << c.what;
    else EXPECT_EQ(document["meta"], c.meta) << c.what;
  }
  // Every saved preset passes through it.
  std::string error;
  ASSERT_TRUE(vzor::WriteJsonFile(dir / "tagged.klv", Voice(), error)) << error;
  // The document passed in had no tags, so these came from the file it replaced.
  EXPECT_EQ(json::parse(testsupport::ReadAll(dir / "tagged.klv"))["meta"], json({{"tags", {"Bass"}}}));
}

TEST(PresetTags, AdoptTagsOnlyIntoUntaggedDocuments) {
  const json embedded = Tagged(Voice(), {"Lead"});
  json plain = Voice();
  EXPECT_TRUE(PresetTags::AdoptTags(plain, embedded));
  EXPECT_EQ(plain["meta"]["tags"], json({"Lead"}));
  json metaNoObject = Voice();
  metaNoObject["meta"] = "x";
  json ownTags = Tagged(Voice(), json::array());
  json notPreset = {{"a", 1}};
  json fromUntagged = Voice();
  // A "meta" that is no object blocks adoption, whereas CarryOver replaces it. An empty tag list
  // counts as the document's own tags here too.
  for (json* document : {&metaNoObject, &ownTags, &notPreset}) EXPECT_FALSE(PresetTags::AdoptTags(*document, embedded));
  // A source without tags has nothing to give, so the result is false.
  EXPECT_FALSE(PresetTags::AdoptTags(fromUntagged, Voice()));
}

TEST(PresetTags, WriteTagsMessages) {
  testsupport::TempDir dir;
  testsupport::WriteAll(dir / "table.json", "{\"octave\": [0, 1]}");
  testsupport::WriteAll(dir / "map.json", "{\"format\": \"com.kelvorin.midimap\", \"mappings\": []}");
  testsupport::WriteAll(dir / "damaged.klv", "{\"format\": ");
  std::string error;
  // Valid JSON of another kind and broken JSON give the same message; just a file that cannot be
  // read gets a different one.
  for (const char* name : {"table.json", "map.json", "damaged.klv"}) {
    EXPECT_FALSE(PresetTags::WriteTags(dir / name, dir.path(), TagList{"x"}, error));
    EXPECT_EQ(error, "Not a Kelvorin voice or performance file") << name;
  }
  EXPECT_FALSE(PresetTags::WriteTags(dir / "missing.klv", dir.path(), TagList{"x"}, error));
  EXPECT_EQ(error, "Failed to read file: " + (dir / "missing.klv").string());
  // A preset named in the folder that is a link out of it is not rewritten.
  testsupport::TempDir elsewhere;
  const std::string outside = vzor::SerializeJsonDocument(Voice());
  testsupport::WriteAll(elsewhere / "out.klv", outside);
  // The name lies inside the permitted folder but the target does not, so the check has to follow
  // the link before writing.
  fs::create_symlink(elsewhere / "out.klv", dir / "link.klv");
  EXPECT_FALSE(PresetTags::WriteTags(dir / "link.klv", dir.path(), TagList{"x"}, error));
  EXPECT_EQ(error, "Refused to write " + (dir / "link.klv").string() + ": it leads outside " + dir.path().string());
  EXPECT_EQ(testsupport::ReadAll(elsewhere / "out.klv"), outside);
}

TEST(PresetTags, RetaggedFileKeepsItsMembersInFileForm) {
  testsupport::TempDir dir;
  const fs::path file = dir / "A.klv";
  testsupport::WriteAll(file, "{\"name\":\"Ä\",\"kind\":\"voice\",\"format\":\"com.kelvorin.voice\",\"meta\":{\"by\":1}}");
  std::string error;
  ASSERT_TRUE(PresetTags::WriteTags(file, dir.path(), TagList{"Pad", "Lead"}, error)) << error;
  // Members come out in alphabetical order with two-space indents and a final line break. "Ä"
  // stays as UTF-8 instead of becoming an escape, and the unknown "by" member survives.
  EXPECT_EQ(testsupport::ReadAll(file),
            "{\n  \"format\": \"com.kelvorin.voice\",\n  \"kind\": \"voice\",\n  \"meta\": {\n    \"by\": 1,\n"
            "    \"tags\": [\n      \"Pad\",\n      \"Lead\"\n    ]\n  },\n  \"name\": \"Ä\"\n}\n");
}

TEST(PresetTags, FailedWriteLeavesTheFileWhole) {
  testsupport::TempDir dir;
  const fs::path file = dir / "A.klv";
  const std::string old = vzor::SerializeJsonDocument(Voice());
  testsupport::WriteAll(file, old);
  // The size limit is set in a child process, as it would otherwise apply to the rest of the test
  // run.
  int status = testsupport::RunInChild([&] {
    // With the signal ignored, an oversized write returns an error instead of killing the process,
    // so the code's own error path runs.
    signal(SIGXFSZ, SIG_IGN);
    // 16 bytes is less than any voice document needs, so the write is sure to fail.
    rlimit limit{16, 16};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    bool ok = PresetTags::WriteTags(file, dir.path(), TagList{"A long tag that does not fit"}, error);
    _exit(!ok && error == "Failed to write file: " + file.string() + " (File too large)" ? 0 : 1);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The old content is intact although the write had begun, because the new text never took the
  // file's place.
  EXPECT_EQ(testsupport::ReadAll(file), old);
  for (const auto& entry : fs::directory_iterator(dir.path())) EXPECT_EQ(entry.path(), file);  // no temporary left
}

TEST(PresetTagCache, ReadsAFileAgainOnlyWhenItsStampChanged) {
  testsupport::TempDir dir;
  const fs::path file = dir / "A.klv";
  Write(file, Tagged(Voice(), {"Bass"}));
  PresetTags::Cache cache;
  // The counter covers the whole process, so the test compares differences from a starting value.
  auto reads = [] { return vzor::PresetLibrary::PresetFileReads(); };
  uint64_t before = reads();
  EXPECT_EQ(cache.Lookup(file).tags, TagList{"Bass"});
  EXPECT_EQ(cache.Lookup(file).tags, TagList{"Bass"});
  EXPECT_EQ(reads() - before, 1u);
  // Another program changes it: a new size is read again.
  Write(file, Tagged(Voice(), {"Bass", "Lead"}));
  EXPECT_EQ(cache.Lookup(file).tags, (TagList{"Bass", "Lead"}));
  EXPECT_EQ(reads() - before, 2u);
  // Equal size and time: the cached answer stands.
  struct stat st {};
  // Keeps the times of the version now in the cache, to be put back after the next write.
  stat(file.c_str(), &st);
  // "Pads" is as long as "Lead", so the file size does not change.
  Write(file, Tagged(Voice(), {"Bass", "Pads"}));
  timespec times[2] = {st.st_atim, st.st_mtim};
  // With the old time restored, the size and time match the cached entry and the change cannot be
  // seen.
  utimensat(AT_FDCWD, file.c_str(), times, 0);
  EXPECT_EQ(cache.Lookup(file).tags, (TagList{"Bass", "Lead"}));
  // Forget drops the entry.
  cache.Forget(file);
  EXPECT_EQ(cache.Lookup(file).tags, (TagList{"Bass", "Pads"}));
  // The third read is the one after Forget; the lookup with the equal stamp did not touch the
  // file.
  EXPECT_EQ(reads() - before, 3u);
  // Equal size, another time: read again.
  Write(file, Tagged(Voice(), {"Bass", "Pods"}));
  timespec later[2] = {st.st_atim, st.st_mtim};
  // One second later is enough to make the stamp differ, although the size is still the same.
  later[1].tv_sec += 1;
  utimensat(AT_FDCWD, file.c_str(), later, 0);
  EXPECT_EQ(cache.Lookup(file).tags, (TagList{"Bass", "Pods"}));
  // The last lookup was the fourth read. Moving the start by one leaves a difference of 3, and the
  // two lookups below bring it to 5.
  before += 1;
  // A file that cannot be stamped is never cached.
  const fs::path missing = dir / "missing.klv";
  // Each lookup of a missing file counts as a new read attempt, so a file created later is
  // noticed.
  EXPECT_FALSE(cache.Lookup(missing).isPreset);
  EXPECT_FALSE(cache.Lookup(missing).isPreset);
  EXPECT_EQ(reads() - before, 5u);
}

TEST(PresetTagCache, DamagedAndOversizedFilesHaveNoTags) {
  testsupport::TempDir dir;
  testsupport::WriteAll(dir / "empty.klv", "");
  // The text contains "meta", so it has to be parsed, and the missing brackets make that fail.
  testsupport::WriteAll(dir / "damaged.klv", "{\"meta\": {\"tags\": [\"x\"]");
  Write(dir / "performance.klv", Tagged(Performance(), {"Pad"}));  // another kind still has tags
  Write(dir / "other.klv", Tagged(json{{"format", "x"}}, {"x"}));
  std::string big = vzor::SerializeJsonDocument(Tagged(Voice(), {"Big"}));
  // Adds 20 MiB of spaces after the opening brace. The JSON stays valid, so the size alone is the
  // reason it is turned down.
  big.insert(1, std::string(20 << 20, ' '));
  testsupport::WriteAll(dir / "big.klv", big);
  PresetTags::Cache cache;
  // Without a "meta" in the text there can be no tags, so the file is not examined further and
  // still counts as a preset.
  EXPECT_TRUE(cache.Lookup(dir / "empty.klv").isPreset);  // no "meta": untagged without parsing
  EXPECT_FALSE(cache.Lookup(dir / "empty.klv").hasTags);
  for (const char* name : {"damaged.klv", "other.klv", "big.klv"}) EXPECT_FALSE(cache.Lookup(dir / name).isPreset) << name;
  // The content decides and not the extension: a Performance stored as .klv still gives its tags.
  EXPECT_EQ(cache.Lookup(dir / "performance.klv").tags, TagList{"Pad"});
}

}  // namespace
