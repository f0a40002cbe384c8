#pragma once
// The library folders and the helpers that name presets in them.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/voice_params.h"

class Kelvorin;

namespace vzor {

// One preset known to navigation (the voice and Performance caches).
struct NavEntry {
  std::string path;  // preset reference: relative below its kind folder with "/", or built-in
  std::string name;  // display name
  bool isBuiltin = false;
};

struct LibraryRoots {
  std::filesystem::path root;  // <Documents>/Kelvorin
  std::filesystem::path voices;
  std::filesystem::path performances;
  std::filesystem::path tunings;
};

// One file found by a folder scan.
struct ScanEntry {
  std::filesystem::path absolutePath;  // the folder path as the scan reached it, joined with the name
  std::string relativePath;            // below the scanned folder, components joined by "/"
};

struct BuiltinPerformance {
  std::string libraryPath;
  nlohmann::json document;
};

namespace PresetLibrary {

// The library folders, created when missing (a failure is left to the
// listing to report). Never fails.
LibraryRoots Roots();

// Preset files above this size are not read: no document of ours comes near
// it, and a huge file named like a preset must not stall the editor.
inline constexpr size_t kMaxPresetFileBytes = 16u << 20;

// Every read of a preset document by the library: "Failed to read file: "
// above kMaxPresetFileBytes, else ReadTextFile's / ReadJsonFile's texts.
bool ReadPresetText(const std::filesystem::path& path, std::string& text, std::string& error);
bool ReadPresetJson(const std::filesystem::path& path, nlohmann::json& document, std::string& error);
// Preset files read through the two functions above since the process began
// (tests check that cached or skipped files are not read).
uint64_t PresetFileReads();

// The file path of a relative reference below the base folder, lexically:
// refused when empty, holding a NUL byte, absolute ("/", "\", "C:/", "C:\")
// or holding a ".." component (split on "/" and "\" alike). The result is
// the base joined with the reference's normal form ("." and empty
// components dropped); "\" is an ordinary byte of a name otherwise.
bool ResolveRelative(const std::string& reference, const std::filesystem::path& base,
                     std::filesystem::path& out);
// ResolveRelative below the kind folder, and the result must lie inside the
// kind folder after links are followed (a link out of the library fails).
bool ResolveVoicePath(const std::string& reference, const std::filesystem::path& voicesFolder,
                      std::filesystem::path& out);
bool ResolvePerformancePath(const std::string& reference, const std::filesystem::path& performancesFolder,
                            std::filesystem::path& out);
// Whether the path lies inside the folder, both weakly canonical; the folder
// itself is inside as ".".
bool IsInsideRoot(const std::filesystem::path& path, const std::filesystem::path& folder,
                  std::filesystem::path& relative);
// {"name", "path"} of one file: the path relative to the kind folder with
// "/", or the path as passed plus "isExternal": true for a file outside it.
nlohmann::json FileEntryJson(const std::filesystem::path& path, const std::filesystem::path& kindFolder);
// Gives a file name chosen for saving the extension ".klv" (voice) or ".klp";
// another extension is replaced, one in capitals is kept.
void EnsurePresetExtension(std::filesystem::path& path, bool voice);

// Every file below the folder whose lower-cased extension is one of wanted
// (".klv"), breadth first, at most 4096 folders. Links are followed only
// when they lead to a place inside the start folder; each folder is read
// once. Names that are not UTF-8 are left out (with one log line).
std::vector<ScanEntry> ScanFolder(const std::filesystem::path& folder, const std::vector<std::string>& wanted);

// The listings: the files of the kind folder as entries, sorted byte-wise by
// path, with "isFactory" and (when includeTags) "tags". Performance files in
// "- Initialize/" are left out (the name is the built-ins').
nlohmann::json ListVoices(const std::filesystem::path& voicesFolder, bool includeTags);
nlohmann::json ListPerformances(const LibraryRoots& roots, bool includeTags);
void ApplyEntryFlags(nlohmann::json& entry, const ScanEntry& file, const std::unordered_set<std::string>& factoryPaths,
                     bool includeTags);
nlohmann::json BuiltinInitVoiceEntry();
nlohmann::json BuiltinPerformanceEntry(const std::string& reference);
// The five built-in Initialize Performances, DUAL, MONO8, POLY4, SINGLE, SPLIT.
void AppendBuiltinPerformances(nlohmann::json& entries);
// Replaces the navigation cache with the entries of a listing.
void CacheEntries(std::vector<NavEntry>& cache, const nlohmann::json& listing);

// The reference under which the editor knows a Performance file: its path
// relative to the Performances folder with "/", or the path itself outside.
std::string UiPathFor(const std::filesystem::path& file, const std::filesystem::path& performancesFolder);

// Preset navigation. The reference to load `steps` presets away from the
// current one, or "" for none: through the scope (the browser's list,
// filtered to what the cache knows, duplicates once) when it holds the
// current preset, else through the current preset's folder in NavEntryLess
// order. Positions wrap in either direction.
std::string StepInScope(const std::vector<std::string>& scope, const std::vector<NavEntry>& cache,
                        const std::string& current, int steps);
std::string StepInFolder(const std::vector<NavEntry>& cache, const std::string& current, int steps);

// One of the built-in Initialize Performances by its library path
// ("- Initialize/Init SINGLE.klp", "builtin:init", ...), or none.
std::optional<BuiltinPerformance> FindBuiltinPerformance(const std::string& path);

// Writes the document as folder/(baseName + extension), then removes every
// other file of the folder with that extension whose name begins with prefix,
// so that a slot imported again replaces its earlier file. The tags of a file
// of the same name are kept. A failed write removes nothing.
bool SaveUnique(const std::filesystem::path& folder, const std::string& prefix, const std::string& baseName,
                const std::string& extension, const nlohmann::json& document, std::string& error);

}  // namespace PresetLibrary

// The references of the built-in Initialize Performances, in listing order.
inline constexpr const char* kBuiltinPerformanceReferences[] = {
    "- Initialize/Init DUAL.klp", "- Initialize/Init MONO8.klp", "- Initialize/Init POLY4.klp",
    "- Initialize/Init SINGLE.klp", "- Initialize/Init SPLIT.klp"};

// The listing order: the "path" strings byte by byte as unsigned bytes, a
// prefix first.
bool EntryPathLess(const nlohmann::json& a, const nlohmann::json& b);

namespace PresetScan {
// True when the folder (by its weakly canonical form) was not in the set yet.
bool MarkFolderVisited(std::unordered_set<std::string>& visited, const std::filesystem::path& folder);
bool HasWantedExtension(const std::string& name, const std::vector<std::string>& wanted);
std::string RelativeUtf8Path(const std::string& parent, const std::string& name);
}  // namespace PresetScan

// The text before the last "/" or "\" of a reference; "" when it has none.
std::string ParentFolderOf(const std::string& reference);
// The folder order: files before built-ins, then names ignoring ASCII case
// (a prefix first), then, for names equal but for case, the path bytes.
bool NavEntryLess(const NavEntry& a, const NavEntry& b);
void SortNavEntries(std::vector<NavEntry>& entries);

// The file name of the path without folder and extension; "Init" when empty.
std::string DisplayNameFromPath(const std::filesystem::path& path);

// prefix + (index + 1) with at least two digits + one blank: ("PF", 0) gives "PF01 ".
std::string NumberedPrefix(const std::string& prefix, int index);

namespace VoiceDocument {

// The "patch" object of voice and Performance documents: {"volumeDb": dB}.
nlohmann::json PatchJson(double volumeDb);

// A voice file document: the voice object, effects object and patch volume
// under the name (cut to 10 bytes at a character boundary), written with
// the given program version.
nlohmann::json Build(nlohmann::json voice, nlohmann::json effects, double patchVolumeDb, const std::string& name,
                     const char* version);

// The name as documents store it: at most 10 bytes, never cut inside a UTF-8
// character.
std::string StoredName(const std::string& name);

// "format" "com.kelvorin.voice" and "kind" "voice"; the version is not read.
bool IsVoiceDocument(const nlohmann::json& document);

// The 104 TX81Z values of a voice object: defaults for missing or
// non-number members, the nearest integer (halves away from zero; 0 when
// not finite or outside 32 bits), clamped to the row.
void ReadVoiceArray(VoiceParams& out, const nlohmann::json& voice);

// The embedded Init voice document ("builtin:init"): every value at its
// table default, all effects Off, patch volume 0 dB.
const std::string& BuiltinInitVoiceText();

// The voice file document of the Single voice in force (its values, effects
// and patch volume) under the given name.
nlohmann::json FromCurrentVoice(const Kelvorin& plugin, const std::string& name);

// The voice file document of a voice in the TX81Z's units, with the default
// effect block and patch volume.
nlohmann::json FromTx81zVoice(const Kelvorin& plugin, const VoiceParams& voice, const std::string& name);

// The patch volume of a voice or Performance document in dB: its
// "patch"."volumeDb" when a number, else the parameter's default; clamped
// to the parameter's range.
double PatchVolumeDb(const Kelvorin& plugin, const nlohmann::json& document);

}  // namespace VoiceDocument

}  // namespace vzor
