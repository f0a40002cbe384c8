// Where the editor's saves and exports write. The final path (extension
// given) is worked out first and checked against the folder the action owns,
// so that a path from the page cannot name a folder of the library, another
// kind's folder or a place outside. UI thread.

#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "common/json_access.h"
#include "editor/action_reply.h"
#include "editor/file_dialog.h"
#include "plugin/kelvorin.h"
#include "presets/preset_library.h"

namespace {

namespace fs = std::filesystem;

// "…/Voices", "…/Voices/", "…/Kelvorin/.": a folder, where a file name is wanted.
bool NamesFolder(const std::string& text) {
  if (text.empty()) return false;
  const fs::path path(text);
  if (text.back() == '/' || path.filename() == "." || path.filename() == "..") return true;
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Strictly below, by the names alone; links are the writer's to check.
bool LexicallyBelow(const fs::path& file, const fs::path& folder) {
  const fs::path relative = file.lexically_normal().lexically_relative(folder.lexically_normal());
  return !relative.empty() && relative != "." && *relative.begin() != "..";
}

}  // namespace

bool Kelvorin::PickSaveTarget(const std::string& operation, const nlohmann::json& request, int dialogKind,
                              const fs::path& actionFolder, const std::string& offeredName,
                              const std::function<void(fs::path&)>& finalName, SaveTarget& out) {
  const auto refuseFolder = [&](const std::string& path) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", "The path names a folder, not a file: " + path));
    return false;
  };
  const std::string text = vzor::JsonStringOr(request, "path", "");
  if (!text.empty() && text.front() == '/') {
    if (NamesFolder(text)) return refuseFolder(text);
    fs::path file(text);
    finalName(file);
    // The page knows only library references: a path elsewhere is not the
    // user's own choice, so the user is asked.
    if (LexicallyBelow(file, actionFolder)) {
      out = {file, actionFolder};
      return true;
    }
  }
  fs::path chosen;
  if (!vzor::FileDialog::PickFile(DialogOwner(), dialogKind, vzor::FileDialog::kSave, actionFolder, offeredName, chosen)) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "cancelled", ""));
    return false;
  }
  if (NamesFolder(chosen.string())) return refuseFolder(chosen.string());
  finalName(chosen);
  fs::path relative;
  const bool inActionFolder = vzor::PresetLibrary::IsInsideRoot(chosen.parent_path(), actionFolder, relative);
  out = {chosen, inActionFolder ? actionFolder : chosen.parent_path()};
  return true;
}
