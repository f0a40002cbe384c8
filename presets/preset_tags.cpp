/*
 * Reads, cleans and writes the tag list under "meta" in a preset's JSON, and keeps it across
 * saves. A lookup goes from the cache to the file's text, then through ParseTagsFromText and
 * ReadMetaTags to TagsFromJson, which applies the limits. Changes to a document go through
 * SetTags, whether the list comes from a caller, from the file about to be overwritten or from an
 * embedded text. The cache's map is shared between threads and guarded by its mutex. CarryOver is
 * registered with the JSON writer during static initialization.
 */
#include "presets/preset_tags.h"

#include <sys/stat.h>

#include <system_error>
#include <unordered_set>

#include "common/file_io.h"
#include "common/kept_object.h"
#include "platform/file_replace.h"
#include "presets/preset_library.h"

namespace vzor {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxTags = 32;
constexpr size_t kMaxTagBytes = 64;

// A cheap test that spares a full parse. It may also hit a string value that reads "meta", which
// costs a parse but gives no wrong tags.
bool MentionsMeta(const std::string& text) { return text.size() >= 6 && text.find("\"meta\"") != std::string::npos; }

bool IsPresetDocument(const nlohmann::json& document) {
  return PresetTags::IsVoiceDocument(document) || PresetTags::IsPerformanceDocument(document);
}

// The whole-file replacement, kept to the folder when one is given; the errno
// of the failing step (EXDEV: a link leads out of the folder), or 0.
int ReplaceWithDocument(const fs::path& path, const nlohmann::json& document, const fs::path& folder = {}) {
  std::string text;
  try {
    // Serializing comes before any file access, so a document that cannot be turned into text
    // leaves the file as it was.
    text = SerializeJsonDocument(document);
  } catch (const std::exception&) {
    return ENOMEM;
  }
  platform::ReplaceResult result;
  if (folder.empty()) {
    result = platform::ReplaceFileContents(path, text.data(), text.size());
  } else {
    platform::FolderPlace place;
    if (const int code = platform::PlaceInFolder(folder, path, place); code != 0) return code;
    result = platform::ReplaceFileAt(place, text.data(), text.size());
  }
  // A failure that carries no errno becomes EIO, because callers take 0 as success.
  return result.ok() ? 0 : (result.error != 0 ? result.error : EIO);
}

}  // namespace

TagList PresetTags::TagsFromJson(const nlohmann::json& array) {
  TagList tags;
  if (!array.is_array()) return tags;
  std::unordered_set<std::string> seen;
  for (const nlohmann::json& element : array) {
    // Only kept tags count towards the limit: ["a", "a", 5, "", "b"] gives a and b, using 2 of the
    // 32 places.
    if (tags.size() >= kMaxTags) break;
    if (!element.is_string()) continue;
    const std::string& tag = element.get_ref<const std::string&>();
    if (tag.empty() || tag.size() > kMaxTagBytes) continue;
    if (seen.insert(tag).second) tags.push_back(tag);
  }
  return tags;
}

bool PresetTags::IsVoiceDocument(const nlohmann::json& document) {
  if (!document.is_object()) return false;
  const auto format = document.find("format");
  const auto kind = document.find("kind");
  // The type tests must stay ahead of get_ref, which throws when the value is not a string.
  return format != document.end() && kind != document.end() && format->is_string() && kind->is_string() &&
         format->get_ref<const std::string&>() == "com.kelvorin.voice" &&
         kind->get_ref<const std::string&>() == "voice";
}

bool PresetTags::IsPerformanceDocument(const nlohmann::json& document) {
  if (!document.is_object()) return false;
  const auto format = document.find("format");
  const auto data = document.find("data");
  // The format is an integer here but a string in a voice document, so no document passes both
  // tests.
  return format != document.end() && data != document.end() && format->is_number_integer() && data->is_array();
}

PresetTagInfo PresetTags::ReadMetaTags(const nlohmann::json& document) {
  PresetTagInfo info;
  // Set without a check: the caller must already know that the document is a preset, or look at
  // hasTags alone as AdoptTags does.
  info.isPreset = true;
  if (!document.is_object()) return info;
  const auto meta = document.find("meta");
  if (meta == document.end() || !meta->is_object()) return info;
  const auto tags = meta->find("tags");
  if (tags == meta->end() || !tags->is_array()) return info;
  // An empty array still counts as having tags, which lets a deliberately emptied list differ from
  // a missing one.
  info.hasTags = true;
  info.tags = TagsFromJson(*tags);
  return info;
}

PresetTagInfo PresetTags::ParseTagsFromText(const std::string& text) {
  if (!MentionsMeta(text)) {
    PresetTagInfo untagged;
    untagged.isPreset = true;
    return untagged;
  }
  nlohmann::json document;
  if (!ParseJsonText(text, document) || !IsPresetDocument(document)) return {};
  return ReadMetaTags(document);
}

PresetTagInfo PresetTags::Cache::Lookup(const fs::path& path) {
  struct stat st {};
  // The stamp is taken before the read. If the file changes in between, the new content is stored
  // under the old stamp, and the next lookup sees a mismatch and reads again.
  const bool stamped = ::stat(path.c_str(), &st) == 0;
  const int64_t size = stamped ? static_cast<int64_t>(st.st_size) : 0;
  const int64_t time =
      stamped ? static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + static_cast<int64_t>(st.st_mtim.tv_nsec) : 0;
  const std::string key = path.string();
  if (stamped) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = entries_.find(key);
    if (found != entries_.end() && found->second.size == size && found->second.time == time) return found->second.info;
  }
  PresetTagInfo info;
  std::string text;
  std::string error;
  // A failed read leaves the default result with isPreset false. That is cached too and stays
  // until the stamp changes or Forget is called.
  if (PresetLibrary::ReadPresetText(path, text, error)) info = ParseTagsFromText(text);
  // Two threads that miss together both read the file, and the later one overwrites the entry.
  // Without a stamp nothing is stored, since a later lookup could not tell whether it still holds.
  if (stamped) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_[key] = Entry{size, time, info};
  }
  return info;
}

// The path must be spelled as it was for Lookup, because the key is its plain text: "a/b" and
// "a/./b" are separate entries.
void PresetTags::Cache::Forget(const fs::path& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.erase(path.string());
}

PresetTags::Cache& PresetTags::SharedCache() {
  // Never destroyed at exit: other threads may list while the process ends.
  static vzor::KeptObject<Cache> cache;
  return cache.Get();
}

bool PresetTags::SetTags(nlohmann::json& document, const std::optional<TagList>& tags) {
  if (!document.is_object()) return false;
  if (tags) {
    auto meta = document.find("meta");
    // A "meta" of another type is replaced and its value lost. The next line looks it up by key
    // again, as the iterator may be the end.
    if (meta == document.end() || !meta->is_object()) document["meta"] = nlohmann::json::object();
    document["meta"]["tags"] = *tags;
    return true;
  }
  auto meta = document.find("meta");
  if (meta != document.end() && meta->is_object()) {
    meta->erase("tags");
    // Also removes a "meta" that was empty before the call.
    if (meta->empty()) document.erase("meta");
  }
  return true;
}

// Must run while the target still holds the old file, since the tags are read from there.
bool PresetTags::CarryOver(nlohmann::json& document, const fs::path& target) {
  if (!IsPresetDocument(document)) return false;
  const auto meta = document.find("meta");
  if (meta != document.end() && meta->is_object() && meta->contains("tags")) return false;  // its own tags win
  std::error_code ec;
  // The status follows links, and the error-code form makes a missing target an ordinary "no"
  // instead of an exception.
  if (!fs::is_regular_file(fs::status(target, ec))) return false;
  std::string text;
  std::string error;
  if (!PresetLibrary::ReadPresetText(target, text, error)) return false;
  const PresetTagInfo info = ParseTagsFromText(text);
  if (!info.isPreset || !info.hasTags) return false;
  return SetTags(document, info.tags);
}

bool PresetTags::AdoptTags(nlohmann::json& document, const nlohmann::json& embedded) {
  if (!IsPresetDocument(document) || !embedded.is_object()) return false;
  const PresetTagInfo offered = ReadMetaTags(embedded);
  if (!offered.hasTags) return false;
  const auto meta = document.find("meta");
  // Stricter than CarryOver: a "meta" that is not an object is left alone here, where SetTags
  // would replace it.
  if (meta != document.end() && (!meta->is_object() || meta->contains("tags"))) return false;
  return SetTags(document, offered.tags);
}

bool PresetTags::WriteTags(const fs::path& path, const fs::path& folder, const std::optional<TagList>& tags,
                           std::string& error) {
  std::string text;
  std::string readError;
  if (!PresetLibrary::ReadPresetText(path, text, readError)) {
    error = "Failed to read file: " + path.string();
    return false;
  }
  nlohmann::json document;
  if (!ParseJsonText(text, document) || !IsPresetDocument(document)) {
    error = "Not a Kelvorin voice or performance file";
    return false;
  }
  // The result can be ignored because a document that passed IsPresetDocument is an object.
  SetTags(document, tags);
  // The text is written directly and not through WriteJsonFile, whose filter would take tags just
  // removed from the old file and put them back.
  if (int code = ReplaceWithDocument(path, document, folder); code != 0) {
    error = code == EXDEV ? "Refused to write " + path.string() + ": it leads outside " + folder.string()
                          : "Failed to write file: " + path.string() + " (" + std::system_category().message(code) + ")";
    return false;
  }
  return true;
}

int FactoryPresets::ApplyEmbeddedTags(const fs::path& path, const std::string& embeddedText) {
  if (!MentionsMeta(embeddedText)) return 0;
  nlohmann::json embedded;
  if (!ParseJsonText(embeddedText, embedded)) return 0;
  nlohmann::json document;
  std::string error;
  if (!PresetLibrary::ReadPresetJson(path, document, error)) return 0;
  if (!PresetTags::AdoptTags(document, embedded)) return 0;
  // Only a failed write gives -1; an unreadable preset or embedded text has already returned 0.
  return ReplaceWithDocument(path, document) == 0 ? 1 : -1;
}

}  // namespace vzor

// Every program that links the preset library gets the carry-over in its JSON
// writer: the library's link options name this symbol as undefined, which
// pulls this object (and the registration below) out of the archive.
extern "C" void kelvorin_presets_write_filter_anchor() {}

namespace {

struct WriteFilterRegistration {
  WriteFilterRegistration() { vzor::SetJsonWriteFilter(&vzor::PresetTags::CarryOver); }
};
// Its constructor does the registration. The order against static objects of other source files is
// not fixed, so their constructors cannot count on the filter being in place.
const WriteFilterRegistration g_writeFilterRegistration;

}  // namespace
