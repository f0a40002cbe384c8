#pragma once
// The library folders and the helpers that name presets in them.

#include <filesystem>
#include <optional>
#include <string>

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

struct BuiltinPerformance {
  std::string libraryPath;
  nlohmann::json document;
};

namespace PresetLibrary {

// The library folders, created when missing (a failure is left to the
// listing to report). Never fails.
LibraryRoots Roots();

// The path as the editor's listing names it: relative to the base folder with
// "/" separators, or the absolute path for a file outside it.
std::string UiPathFor(const std::filesystem::path& absolutePath, const std::filesystem::path& baseFolder);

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

// The file name of the path without folder and extension; "Init" when empty.
std::string DisplayNameFromPath(const std::filesystem::path& path);

// prefix + (index + 1) with at least two digits + one blank: ("PF", 0) gives "PF01 ".
std::string NumberedPrefix(const std::string& prefix, int index);

namespace VoiceDocument {

// The "patch" object of voice and Performance documents: {"volumeDb": dB}.
nlohmann::json PatchJson(double volumeDb);

// The voice file document of the Single voice in force (its values, effects
// and patch volume) under the given name.
nlohmann::json FromCurrentVoice(const Kelvorin& plugin, const std::string& name);

// The voice file document of a voice in the TX81Z's units, with the default
// effect block.
nlohmann::json FromTx81zVoice(const Kelvorin& plugin, const VoiceParams& voice, const std::string& name);

}  // namespace VoiceDocument

}  // namespace vzor
