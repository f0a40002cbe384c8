#pragma once
// The factory library: the table of preset documents every deliverable
// carries, the path sets that mark listing entries as factory presets, and
// the synchronisation that installs the table into the user's library once
// per process and keeps it in step through the state file
// factory-presets.json in the data folder.

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "presets/preset_library.h"

namespace vzor {

struct FactoryPresetRow {
  std::string relativePath;  // below the library root, "/" separators: "Voices/Bass/Fat.klv"
  std::string document;      // the file's whole text, written byte for byte
};

struct FactoryPathSets {
  std::unordered_set<std::string> voices;        // relative to Voices/
  std::unordered_set<std::string> performances;  // relative to Performances/
};

namespace FactoryPresets {

// The table in force (any thread).
std::shared_ptr<const std::vector<FactoryPresetRow>> Table();
// Tests install a small table of their own; the path sets follow it.
void SetTableForTesting(std::vector<FactoryPresetRow> rows);

// The path sets of the table in force, built on first use (any thread).
std::shared_ptr<const FactoryPathSets> PathSets();

// What one synchronisation did (its log lines say the same).
struct SyncReport {
  int copied = 0, kept = 0, removed = 0, tagged = 0, tagFailed = 0;
  std::vector<std::string> installFailures;  // "<path> (<reason>)"
  std::string stateSaveError;                // empty when the state file was written
};

// Migrates an older layout, installs missing rows, gives existing ones the
// tags of their embedded text, saves the state file and logs the counts.
SyncReport Sync(const LibraryRoots& roots);

// Runs Sync unless it has completed in this process; an instance that comes
// meanwhile waits for it.
void SyncOnce(const LibraryRoots& roots);
bool SyncDone();
// Tests start a new process's worth of synchronisation.
void ResetSyncForTesting();

}  // namespace FactoryPresets

}  // namespace vzor
