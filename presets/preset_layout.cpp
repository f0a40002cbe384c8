#include "presets/preset_layout.h"

#include <sys/stat.h>

#include <memory>
#include <set>
#include <system_error>
#include <vector>

#include "common/file_io.h"
#include "common/log.h"
#include "platform/file_move.h"
#include "presets/preset_library.h"
#include "sysex/performance_file.h"

namespace vzor {

namespace fs = std::filesystem;

namespace {

// The folder's entries, listed completely before anything is moved. A folder
// that cannot be listed (no permission, vanished meanwhile) has none.
std::vector<fs::path> ListEntries(const fs::path& folder) {
  std::vector<fs::path> entries;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  return entries;
}

std::string LowerExtension(const fs::path& path) {
  std::string name = path.filename().string();
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name == "..") return {};
  std::string ext = name.substr(dot);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

bool IsLink(const fs::path& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

bool SameObject(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

class Mover {
 public:
  explicit Mover(const LibraryRoots& roots) : roots_(roots) {}
  int moved = 0;

  // Moves a folder's contents into the destination; a nested folder of the
  // given name is merged as if its contents lay directly in the old one.
  void MergeFolder(const fs::path& old, const fs::path& destination, const std::string& nestedName) {
    std::error_code ec;
    // A link is never descended into: merging through it would compare files
    // with themselves (a "Voice" link to "Voices") or never end (a loop).
    if (IsLink(old) || !fs::is_directory(fs::status(old, ec))) return;
    const fs::path canonical = fs::weakly_canonical(old, ec);
    if (ec || !entered_.insert(canonical.string()).second) return;
    fs::path relative;
    if (!PresetLibrary::IsInsideRoot(old, roots_.root, relative)) return;
    for (const fs::path& entry : ListEntries(old)) {
      if (entry.filename() == nestedName) MergeFolder(entry, destination, nestedName);
      else MoveTree(entry, destination);
    }
    fs::remove(old, ec);  // only when it is empty now
  }

  // Moves one item into the destination folder under its own name.
  void MoveTree(const fs::path& source, const fs::path& destinationFolder) {
    const fs::path target = destinationFolder / source.filename();
    std::error_code ec;
    const fs::file_status targetStatus = fs::symlink_status(target, ec);
    if (ec || !fs::exists(targetStatus)) {
      fs::create_directories(destinationFolder, ec);
      // Never replaces: a target made after the check makes the move fail.
      if (int error = platform::MoveNoReplace(source, target); error == 0) {
        ++moved;
      } else {
        Logger::Instance().Printf("PresetLayout: rename failed %s (%s)", source.string().c_str(),
                                  std::system_category().message(error).c_str());
      }
      return;
    }
    if (SameObject(source, target) || IsLink(source)) return;  // the same file, or a link: left as it is
    const fs::file_status sourceStatus = fs::status(source, ec);
    if (fs::is_regular_file(sourceStatus) && fs::is_regular_file(targetStatus)) {
      if (FilesEqual(source, target) && fs::remove(source, ec)) ++moved;
    } else if (fs::is_directory(sourceStatus) && fs::is_directory(targetStatus)) {
      for (const fs::path& entry : ListEntries(source)) MoveTree(entry, target);
      fs::remove(source, ec);
    }
  }

 private:
  const LibraryRoots& roots_;
  std::set<std::string> entered_;
};

}  // namespace

bool PresetLayout::FolderHasPresets(const fs::path& folder) {
  for (const fs::path& entry : ListEntries(folder)) {
    std::error_code ec;
    if (fs::is_regular_file(fs::status(entry, ec)) && LowerExtension(entry) == ".klv") return true;
  }
  return false;
}

void PresetLayout::Migrate(const LibraryRoots& roots) {
  Mover mover(roots);
  mover.MergeFolder(roots.root / "Voice", roots.voices, "Voices");
  mover.MergeFolder(roots.root / "Performance", roots.performances, "Performances");
  for (const fs::path& entry : ListEntries(roots.root)) {
    const std::string name = entry.filename().string();
    if (name == "Voices" || name == "Performances" || name == "Voice" || name == "Performance") continue;
    std::error_code ec;
    if (!fs::is_directory(fs::status(entry, ec))) {
      if (LowerExtension(entry) == ".klv") mover.MoveTree(entry, roots.voices);
    } else if (FolderHasPresets(entry)) {
      mover.MoveTree(entry, roots.voices);
    }
  }
  if (mover.moved > 0) {
    Logger::Instance().Printf("PresetLayout: moved %d item(s) into Voices/ and Performances/", mover.moved);
  }
}

void PresetLayout::MigratePerformanceJsonFiles(const LibraryRoots& roots) {
  std::error_code ec;
  if (!fs::is_directory(fs::status(roots.performances, ec))) return;
  int count = 0;
  for (const fs::path& file : ListEntries(roots.performances)) {
    if (!fs::is_regular_file(fs::status(file, ec)) || LowerExtension(file) != ".json") continue;
    nlohmann::json document;
    std::string error;
    // Only what reads as a whole Performance moves: a ".json" of another
    // kind (a MIDI map, a note) that happens to carry "format" stays.
    auto scratch = std::make_unique<PerformanceState>();
    if (!PresetLibrary::ReadPresetJson(file, document, error) || !ReadPerformanceJson(document, *scratch)) continue;
    fs::path target = file;
    target.replace_extension(".klp");
    if (fs::exists(fs::symlink_status(target, ec))) continue;
    if (int code = platform::MoveNoReplace(file, target); code == 0) {
      ++count;
    } else {
      Logger::Instance().Printf("Performances: rename failed %s (%s)", file.string().c_str(),
                                std::system_category().message(code).c_str());
    }
  }
  if (count > 0) Logger::Instance().Printf("Performances: migrated %d file(s) from .json to .klp", count);
}

std::string PresetLayout::MigrateStateKey(const std::string& name) {
  auto startsWith = [&](const char* prefix) { return name.rfind(prefix, 0) == 0; };
  auto endsWith = [](const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  if (startsWith("Voices/")) return name;
  if (startsWith("Voice/")) return "Voices/" + name.substr(6);
  for (const std::string prefix : {"Performances/", "Performance/"}) {
    if (name.rfind(prefix, 0) == 0 && name.size() > prefix.size()) {
      std::string rest = name.substr(prefix.size());
      if (endsWith(rest, ".json")) rest.replace(rest.size() - 5, 5, ".klp");
      return "Performances/" + rest;
    }
  }
  if (endsWith(name, ".klv")) return "Voices/" + name;
  return name;
}

}  // namespace vzor
