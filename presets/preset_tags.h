#pragma once
// Tags of preset files (the "meta"."tags" array of voice and Performance
// documents), the process-wide tag cache and the safe rewrite of a file's
// tags. The cache is shared by all instances and threads of the process;
// everything else runs on its caller's thread.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace vzor {

using TagList = std::vector<std::string>;

// What reading a file for its tags gave.
struct PresetTagInfo {
  bool isPreset = false;  // false: unreadable, or not a voice or Performance document
  bool hasTags = false;   // "meta" is an object with a "tags" array
  TagList tags;
};

namespace PresetTags {

// Cleans a tag list: strings of 1 to 64 bytes, each once (exact bytes), at
// most 32, in the order of first occurrence.
TagList TagsFromJson(const nlohmann::json& array);
bool IsVoiceDocument(const nlohmann::json& document);
bool IsPerformanceDocument(const nlohmann::json& document);
// {has tags, tags} of a document in memory.
PresetTagInfo ReadMetaTags(const nlohmann::json& document);
// A text without "meta" in quotation marks is untagged without parsing.
PresetTagInfo ParseTagsFromText(const std::string& text);

// The tag cache: per file (its path exactly as named), the stamp it was read
// at (size, modification time in ns) and what it gave. The lock is never
// held while a file is read.
class Cache {
 public:
  PresetTagInfo Lookup(const std::filesystem::path& path);
  void Forget(const std::filesystem::path& path);

 private:
  struct Entry {
    int64_t size = 0;
    int64_t time = 0;
    PresetTagInfo info;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

// The process's cache, made on first use.
Cache& SharedCache();
inline PresetTagInfo Lookup(const std::filesystem::path& path) { return SharedCache().Lookup(path); }
inline void Forget(const std::filesystem::path& path) { SharedCache().Forget(path); }

// Writes the list into the document's "meta" (an empty list stays an empty
// array) or, with nothing, removes "tags" and an emptied "meta". False when
// the document is no object.
bool SetTags(nlohmann::json& document, const std::optional<TagList>& tags);

// When the document is a voice or Performance document without tags of its
// own and the target names an existing preset file, gives the document that
// file's tags, so that saving over a preset keeps its tags. Returns whether
// it changed the document. WriteJsonFile applies it to every document it
// writes (it is installed as the file writers' JSON write filter).
bool CarryOver(nlohmann::json& document, const std::filesystem::path& target);

// Gives a document without tags (and whose "meta", when present, is an
// object) the tags of an embedded factory document.
bool AdoptTags(nlohmann::json& document, const nlohmann::json& embedded);

// Sets (or, with nothing, removes) the tags of one preset file, replacing the
// file as a whole, kept to the folder (its kind folder: a link leading out of
// it is refused, platform::PlaceInFolder). Errors: "Failed to read file:
// <path>", "Not a Kelvorin voice or performance file", "Refused to write
// <path>: it leads outside <folder>", "Failed to write file: <path> (<reason>)".
bool WriteTags(const std::filesystem::path& path, const std::filesystem::path& folder,
               const std::optional<TagList>& tags, std::string& error);

}  // namespace PresetTags

namespace FactoryPresets {
// Gives the file at path the tags of its embedded factory text when it has
// none: 1 written, 0 nothing to do, -1 the write failed.
int ApplyEmbeddedTags(const std::filesystem::path& path, const std::string& embeddedText);
}  // namespace FactoryPresets

}  // namespace vzor
