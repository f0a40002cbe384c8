/*
 * Forwards a file dialog request to the installed picker and answers false when none is set.
 */
#include "editor/file_picker.h"

#include <utility>

namespace vzor::FileDialog {

namespace {
Picker& Installed() {
  static Picker picker;
  return picker;
}
}  // namespace

void SetPicker(Picker picker) { Installed() = std::move(picker); }

bool PickFile(void* owner, int kind, int mode, const std::filesystem::path& startFolder, const std::string& name,
              std::filesystem::path& chosen) {
  const Picker& picker = Installed();
  if (!picker) return false;
  std::filesystem::path path;
  // A picker that reports success with an empty path counts as cancelled, and chosen is left
  // untouched.
  if (!picker(owner, kind, mode, startFolder, name, path) || path.empty()) return false;
  chosen = std::move(path);
  return true;
}

}  // namespace vzor::FileDialog
