#pragma once
// Moves a library of the older layout ("Voice", "Performance", loose voice
// files and voice folders in the root, Performance files named ".json") into
// the current one. Nothing is ever replaced: a taken destination is merged
// into (folders), dropped as a duplicate (equal files) or left alone.
// Runs on the thread of the factory synchronisation, under its once-guard.

#include <filesystem>
#include <string>

#include "presets/preset_library.h"

namespace vzor::PresetLayout {

void Migrate(const LibraryRoots& roots);
void MigratePerformanceJsonFiles(const LibraryRoots& roots);
// Whether the folder itself (not its sub-folders) holds a voice file.
bool FolderHasPresets(const std::filesystem::path& folder);
// A member name of an older factory state file as the current layout names it.
std::string MigrateStateKey(const std::string& name);

}  // namespace vzor::PresetLayout
