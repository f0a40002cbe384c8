// The library listings of the PresetLibrary message and the navigation
// caches filled from them. UI thread.

#include <algorithm>
#include <cstring>

#include "presets/factory_presets.h"
#include "presets/preset_library.h"
#include "presets/preset_tags.h"

namespace vzor {

namespace fs = std::filesystem;

namespace {

// Scans one kind folder and makes a flagged entry of each file. The factory paths must be relative
// to that same folder, or no entry is recognised as a factory preset.
nlohmann::json ListKind(const fs::path& folder, const char* extension,
                        const std::unordered_set<std::string>& factoryPaths, bool includeTags, bool skipReserved) {
  std::vector<ScanEntry> files = PresetLibrary::ScanFolder(folder, {extension});
  // An entry's path is its file's relative path: sorting the files gives the
  // order of EntryPathLess without comparing JSON values.
  std::sort(files.begin(), files.end(),
            [](const ScanEntry& a, const ScanEntry& b) { return a.relativePath < b.relativePath; });
  nlohmann::json entries = nlohmann::json::array();
  // The JSON type has no reserve of its own, so the underlying array is reached directly.
  entries.get_ref<nlohmann::json::array_t&>().reserve(files.size());
  for (const ScanEntry& file : files) {
    // The folder name of the built-in Performances is reserved (exact case).
    if (skipReserved && file.relativePath.compare(0, 13, "- Initialize/") == 0) continue;
    nlohmann::json entry = {{"name", DisplayNameFromPath(file.absolutePath)}, {"path", file.relativePath}};
    PresetLibrary::ApplyEntryFlags(entry, file, factoryPaths, includeTags);
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace

// Entries that are no object or have no text path compare as an empty path and come first. The
// lambda returns a reference, so the empty string has to outlive the call. Capitals precede small
// letters: "Bass/A.klv" before "bass/A.klv".
bool EntryPathLess(const nlohmann::json& a, const nlohmann::json& b) {
  // std::string compares as unsigned bytes, a prefix first.
  static const std::string kNone;
  auto path = [](const nlohmann::json& entry) -> const std::string& {
    if (!entry.is_object()) return kNone;
    const auto found = entry.find("path");
    return found != entry.end() && found->is_string() ? found->get_ref<const std::string&>() : kNone;
  };
  return path(a) < path(b);
}

nlohmann::json PresetLibrary::ListVoices(const fs::path& voicesFolder, bool includeTags) {
  return ListKind(voicesFolder, ".klv", FactoryPresets::PathSets()->voices, includeTags, false);
}

// Files in the reserved folder are skipped because their paths could equal the reference of a
// built-in, such as "- Initialize/Init DUAL.klp".
nlohmann::json PresetLibrary::ListPerformances(const LibraryRoots& roots, bool includeTags) {
  return ListKind(roots.performances, ".klp", FactoryPresets::PathSets()->performances, includeTags, true);
}

// Keys are added only when they say something: a missing "isFactory" means false. Tags are looked
// up last, and only on request.
void PresetLibrary::ApplyEntryFlags(nlohmann::json& entry, const ScanEntry& file,
                                    const std::unordered_set<std::string>& factoryPaths, bool includeTags) {
  if (factoryPaths.count(file.relativePath) != 0) entry["isFactory"] = true;
  if (!includeTags) return;
  const PresetTagInfo info = PresetTags::Lookup(file.absolutePath);
  if (info.isPreset && info.hasTags) entry["tags"] = info.tags;
}

nlohmann::json PresetLibrary::BuiltinInitVoiceEntry() {
  return {{"name", "Init"}, {"path", "builtin:init"}, {"isBuiltin", true}};
}

nlohmann::json PresetLibrary::BuiltinPerformanceEntry(const std::string& reference) {
  return {{"name", DisplayNameFromPath(reference)}, {"path", reference}, {"isBuiltin", true}};
}

void PresetLibrary::AppendBuiltinPerformances(nlohmann::json& entries) {
  for (const char* reference : kBuiltinPerformanceReferences) entries.push_back(BuiltinPerformanceEntry(reference));
}

// Rebuilds the cache in the order of the listing; anything but an array leaves it empty. Each
// member's type is tested before it is converted, since a wrong type would throw.
void PresetLibrary::CacheEntries(std::vector<NavEntry>& cache, const nlohmann::json& listing) {
  cache.clear();
  if (!listing.is_array()) return;
  for (const nlohmann::json& element : listing) {
    if (!element.is_object()) continue;
    NavEntry entry;
    if (auto path = element.find("path"); path != element.end() && path->is_string()) entry.path = *path;
    if (auto name = element.find("name"); name != element.end() && name->is_string()) entry.name = *name;
    if (auto builtin = element.find("isBuiltin"); builtin != element.end() && builtin->is_boolean())
      entry.isBuiltin = builtin->get<bool>();
    // The path is what identifies an entry, so one without it is dropped, while a missing name
    // just stays empty.
    if (!entry.path.empty()) cache.push_back(std::move(entry));
  }
}

}  // namespace vzor
