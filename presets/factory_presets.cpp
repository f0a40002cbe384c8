/*
 * Holds the process-wide factory table with its path sets and installs the table's documents below
 * the library root. A synchronisation migrates the folder layout, reads the old state, decides row
 * by row whether to keep, skip or create a file, and writes a fresh state. That state is what
 * tells a preset the user deleted from one that was never installed. The table and the
 * once-per-process flag have separate mutexes, so the table can be read while a synchronisation
 * runs.
 */
#include "presets/factory_presets.h"

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <system_error>

#include "common/file_io.h"
#include "common/kept_object.h"
#include "common/log.h"
#include "common/user_folders.h"
#include "platform/file_move.h"
#include "presets/preset_layout.h"
#include "presets/preset_tags.h"

namespace vzor {

// The generated factory table (library kelvorin_factory_table). Programs that
// link only the preset library, the table's own generator among them, have
// no factory presets.
std::vector<FactoryPresetRow> BuiltFactoryRows() __attribute__((weak));

namespace fs = std::filesystem;

namespace {

// The mutex guards both pointers. What they point to is const and shared, so a caller may go on
// reading its table after another has been put in force.
struct TableState {
  std::mutex mutex;
  std::shared_ptr<const std::vector<FactoryPresetRow>> table;
  std::shared_ptr<const FactoryPathSets> pathSets;
};

TableState& Tables() {
  static vzor::KeptObject<TableState> state;  // process-wide, never destroyed at exit
  return state.Get();
}

// Strips the kind folder: "Voices/Bass/Fat.klv" is stored as "Bass/Fat.klv", the form a scan of
// the Voices folder yields. Rows under neither folder enter no set.
std::shared_ptr<const FactoryPathSets> BuildPathSets(const std::vector<FactoryPresetRow>& rows) {
  auto sets = std::make_shared<FactoryPathSets>();
  for (const FactoryPresetRow& row : rows) {
    const std::string& path = row.relativePath;
    if (path.rfind("Voices/", 0) == 0) sets->voices.insert(path.substr(7));
    else if (path.rfind("Performances/", 0) == 0) sets->performances.insert(path.substr(13));
  }
  return sets;
}

// The guard that runs the synchronisation once per process.
std::mutex g_syncMutex;
bool g_syncDone = false;

}  // namespace

std::shared_ptr<const std::vector<FactoryPresetRow>> FactoryPresets::Table() {
  TableState& state = Tables();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.table) {
    // A weak function that nothing defines has a null address; the table is then empty.
    state.table = std::make_shared<const std::vector<FactoryPresetRow>>(
        BuiltFactoryRows ? BuiltFactoryRows() : std::vector<FactoryPresetRow>());
  }
  return state.table;
}

void FactoryPresets::SetTableForTesting(std::vector<FactoryPresetRow> rows) {
  auto table = std::make_shared<const std::vector<FactoryPresetRow>>(std::move(rows));
  auto sets = BuildPathSets(*table);
  TableState& state = Tables();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.table = std::move(table);
  state.pathSets = std::move(sets);
}

std::shared_ptr<const FactoryPathSets> FactoryPresets::PathSets() {
  // Fetched before the lock is taken, because Table() locks the same non-recursive mutex. The
  // table cannot be outdated when it is used below: a replacement installs its path sets in the
  // same step, so they are no longer null.
  auto table = Table();
  TableState& state = Tables();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.pathSets) state.pathSets = BuildPathSets(*table);
  return state.pathSets;
}

FactoryPresets::SyncReport FactoryPresets::Sync(const LibraryRoots& roots) {
  SyncReport report;
  PresetLayout::Migrate(roots);
  PresetLayout::MigratePerformanceJsonFiles(roots);

  const fs::path statePath = GetUserDataFolder() / "factory-presets.json";
  std::map<std::string, std::string> oldState;  // byte order, as the members are read
  {
    nlohmann::json document;
    std::string error;
    std::error_code ec;
    // Without a readable state file nothing is known to be deleted, and each missing preset is
    // treated as new.
    if (fs::exists(fs::status(statePath, ec)) && ReadJsonFile(statePath, document, error) && document.is_object()) {
      for (const auto& [name, value] : document.items()) {
        if (value.is_string()) oldState[PresetLayout::MigrateStateKey(name)] = value.get<std::string>();
      }
    }
  }

  nlohmann::json newState = nlohmann::json::object();
  int& copied = report.copied;
  int& kept = report.kept;
  int& removed = report.removed;
  int& tagged = report.tagged;
  int& tagFailed = report.tagFailed;
  std::error_code ec;
  const fs::path canonicalRoot = fs::weakly_canonical(roots.root, ec);
  std::map<std::string, bool> folderInside;  // per destination folder
  const auto table = Table();
  for (const FactoryPresetRow& row : *table) {
    const fs::path destination = roots.root / row.relativePath;
    const fs::path folder = destination.parent_path();
    // A category folder linked elsewhere would carry presets out of the library.
    auto inside = folderInside.find(folder.string());
    if (inside == folderInside.end()) {
      fs::path relative;
      // A root that could not be resolved is an empty path; no folder then counts as inside and
      // nothing is installed.
      bool ok = !canonicalRoot.empty() && PresetLibrary::IsInsideRoot(folder, canonicalRoot, relative);
      inside = folderInside.emplace(folder.string(), ok).first;
    }
    if (!inside->second) {
      report.installFailures.push_back(destination.string() + " (the folder lies outside the library)");
      Logger::Instance().Printf("FactoryPresets: install failed %s", report.installFailures.back().c_str());
      continue;
    }
    struct stat st {};
    // A dangling link counts as existing: it is the user's, and writing
    // through it would put a file somewhere else.
    const bool exists = ::lstat(destination.c_str(), &st) == 0;
    const char* previous = nullptr;
    if (auto found = oldState.find(row.relativePath); found != oldState.end()) previous = found->second.c_str();
    if (exists) {
      // Also when the old state said "removed": a file that is back is tracked again, and deleting
      // it later is respected again.
      newState[row.relativePath] = "validated";
      ++kept;
      // lstat describes a link itself, so links and folders at this place are kept but not tagged.
      if (S_ISREG(st.st_mode)) {
        int result = FactoryPresets::ApplyEmbeddedTags(destination, row.document);
        if (result == 1) ++tagged;
        else if (result == -1) ++tagFailed;
      }
      continue;
    }
    if (previous && (std::string(previous) == "validated" || std::string(previous) == "removed")) {
      newState[row.relativePath] = "removed";  // the user deleted it: it is not brought back
      ++removed;
      continue;
    }
    fs::create_directories(folder, ec);
    int error = platform::CreateFileNoReplace(destination, row.document.data(), row.document.size());
    if (error == EEXIST) {
      newState[row.relativePath] = "validated";  // made meanwhile by someone else
      ++kept;
    } else if (error != 0) {
      // No state entry is written for a failed row, so the next synchronisation tries it again.
      report.installFailures.push_back(destination.string() + " (" + std::system_category().message(error) + ")");
      Logger::Instance().Printf("FactoryPresets: install failed %s", report.installFailures.back().c_str());
    } else {
      newState[row.relativePath] = "validated";
      ++copied;
    }
  }

  std::string error;
  // A failed save undoes nothing: the next run finds the installed files in place and marks them
  // validated.
  if (!WriteTextFile(statePath, newState, error)) {
    report.stateSaveError = error;
    Logger::Instance().Printf("FactoryPresets: state save failed (%s)", error.c_str());
  }
  Logger::Instance().Printf("FactoryPresets: synced (copied=%d kept=%d removed=%d tagged=%d tagFailed=%d) -> %s",
                            copied, kept, removed, tagged, tagFailed, statePath.string().c_str());
  return report;
}

// The mutex is held for the whole run, which makes other callers wait for the result. Sync must
// therefore not call back into SyncOnce or SyncDone.
void FactoryPresets::SyncOnce(const LibraryRoots& roots) {
  std::lock_guard<std::mutex> lock(g_syncMutex);
  if (g_syncDone) return;
  try {
    Sync(roots);
  } catch (const std::exception& e) {
    Logger::Instance().Printf("FactoryPresets: sync failed (%s)", e.what());
  }
  // Also after a failure: listings must not retry it every time.
  g_syncDone = true;
}

bool FactoryPresets::SyncDone() {
  std::lock_guard<std::mutex> lock(g_syncMutex);
  return g_syncDone;
}

void FactoryPresets::ResetSyncForTesting() {
  std::lock_guard<std::mutex> lock(g_syncMutex);
  g_syncDone = false;
}

}  // namespace vzor
