// The editor's table files: the active Performance's micro-tuning, chord
// and program-change tables saved to and loaded from small JSON documents.
// UI thread; the state mutex is held only while the Performance is read or
// replaced, never across a dialog or a file access.

#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "common/file_io.h"
#include "common/json_access.h"
#include "common/log.h"
#include "editor/action_reply.h"
#include "editor/file_dialog.h"
#include "performance/table_file.h"
#include "plugin/kelvorin.h"
#include "presets/preset_library.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Carries out requests to save or load one table of the active Performance. Both actions turn the
// table name into a kind and answer an unknown name with an error. Saving takes a snapshot of the
// table under the state mutex, then asks for a target and writes the file. Loading picks and
// parses the file first, and takes the mutex only to apply the table to a copy, swap that in and
// publish it. Both call AdoptAudioSelectedPerformance under the lock before they look at the
// model.
struct TableDialog {
  int kind;
  const char* offeredName;
};

// The program-change table is served by the default branch. kTableNone would land there too, so
// callers must turn away an unknown name before they come here.
TableDialog DialogFor(int table) {
  switch (table) {
    case vzor::kTableOctave: return {vzor::FileDialog::kOctaveTuning, "Octave"};
    case vzor::kTableFull: return {vzor::FileDialog::kFullTuning, "Full"};
    case vzor::kTableChord: return {vzor::FileDialog::kChordTable, "Chord"};
    default: return {vzor::FileDialog::kProgramChangeTable, "Program Change"};
  }
}

}  // namespace

// Returns true only for an absolute path that IsInsideRoot accepts. Otherwise out is left
// untouched, so the caller can go on to a dialog. The relative path is needed for the call and
// then dropped.
bool Kelvorin::RequestPathInLibrary(const json& request, const char* key, fs::path& out) {
  const std::string text = vzor::JsonStringOr(request, key, "");
  // The page never sends paths for these operations; one that does may only
  // name a place inside the library, else the user is asked.
  if (text.empty() || text.front() != '/') return false;
  fs::path relative;
  if (!vzor::PresetLibrary::IsInsideRoot(text, vzor::PresetLibrary::Roots().root, relative)) return false;
  out = text;
  return true;
}

// A usable path in the request skips the dialog altogether; otherwise the result is that of the
// dialog.
bool Kelvorin::PickActionFile(const json& request, int dialogKind, int mode, const fs::path& startFolder,
                              const std::string& offeredName, fs::path& out) {
  if (RequestPathInLibrary(request, "path", out)) return true;
  return vzor::FileDialog::PickFile(DialogOwner(), dialogKind, mode, startFolder, offeredName, out);
}

void Kelvorin::SaveTableFileAction(const std::string& operation, const json& request) {
  const std::string tableName = vzor::JsonStringOr(request, "table", "");
  const int kind = vzor::TableKindFromName(tableName);
  if (kind == vzor::kTableNone) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", "Invalid table request"));
    return;
  }
  // Filled before the dialog opens: edits made while the user is choosing a file do not reach it,
  // and a table that cannot be written is reported without asking for a name first.
  json document;
  std::string failure;
  {
    std::lock_guard<std::mutex> lock(library_.stateMutex);
    AdoptAudioSelectedPerformance();
    const vzor::PerformanceModel& m = library_.model;
    if (!m.performanceActive) {
      failure = "No Performance is active";
    } else if (!vzor::TableFile::Write(m.activePerformance, kind, "", document)) {
      failure = "This table has not been received or edited yet";
    }
  }
  if (!failure.empty()) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", failure));
    return;
  }
  const TableDialog dialog = DialogFor(kind);
  std::string offered = vzor::JsonStringOr(request, "name", "");
  if (offered.empty()) offered = dialog.offeredName;
  const std::string extension = vzor::TableFileExtension(kind);
  SaveTarget target;
  if (!PickSaveTarget(operation, request, dialog.kind, vzor::PresetLibrary::Roots().tunings, offered,
                      [&extension](fs::path& f) {
                        // A different extension is replaced, not added to: "Bell.txt" becomes
                        // "Bell" plus the table's extension. The comparison is case-sensitive.
                        if (f.extension().string() != extension) f.replace_extension(extension);
                      },
                      target)) {
    return;
  }
  const fs::path& file = target.file;
  // Write was given an empty name, as the name follows from the file, which is known only now.
  document["name"] = vzor::DisplayNameFromPath(file);
  std::string error;
  if (!vzor::WriteTextFile(file, document, error, target.folder)) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", error));
    return;
  }
  vzor::Logger::Instance().Printf("Performance: saved the %s table to '%s'", tableName.c_str(), file.c_str());
  json reply = vzor::MakeActionReply(operation, "ok");
  reply["table"] = tableName;
  reply["filePath"] = file.string();
  SendPresetActionResult(reply);
}

void Kelvorin::LoadTableFileAction(const std::string& operation, const json& request) {
  const std::string tableName = vzor::JsonStringOr(request, "table", "");
  const int kind = vzor::TableKindFromName(tableName);
  if (kind == vzor::kTableNone) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", "Invalid table request"));
    return;
  }
  fs::path file;
  if (!PickActionFile(request, DialogFor(kind).kind, vzor::FileDialog::kOpen, vzor::PresetLibrary::Roots().tunings,
                      "", file)) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "cancelled"));
    return;
  }
  json document;
  std::string error;
  vzor::TableFile table;
  // Read runs only if the file could be read, and both leave their reason in the same string for
  // the reply.
  if (!vzor::PresetLibrary::ReadPresetJson(file, document, error) ||
      !vzor::TableFile::Read(document, kind, table, error)) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", error));
    return;
  }
  {
    std::lock_guard<std::mutex> lock(library_.stateMutex);
    AdoptAudioSelectedPerformance();
    vzor::PerformanceModel& m = library_.model;
    // Tested after the dialog, because the active Performance may have changed while the user was
    // choosing.
    if (!m.performanceActive) {
      error = "No Performance is active";
    } else {
      // The model changes only once ApplyTo has finished with the copy. Storing the generation
      // under the same lock keeps it matched to the Performance that was published.
      auto copy = std::make_unique<vzor::PerformanceState>(m.activePerformance);
      vzor::TableFile::ApplyTo(table, *copy);
      m.activePerformance = *copy;
      m.performanceGeneration = PublishPerformance(*copy, true);
      m.performanceDirty = true;
    }
  }
  if (!error.empty()) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", error));
    return;
  }
  editor_.uiRefreshPending.store(true, std::memory_order_release);
  vzor::Logger::Instance().Printf("Performance: loaded the %s table from '%s'", tableName.c_str(), file.c_str());
  Link().SendTable(tableName, "table loaded from a file");
  json reply = vzor::MakeActionReply(operation, "ok");
  reply["table"] = tableName;
  reply["filePath"] = file.string();
  reply["name"] = table.name;
  SendPresetActionResult(reply);
}
