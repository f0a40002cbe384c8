#include "presets/preset_library.h"

#include <cstdio>
#include <system_error>

#include "common/file_io.h"
#include "common/user_folders.h"

namespace vzor {

namespace fs = std::filesystem;

LibraryRoots PresetLibrary::Roots() {
  LibraryRoots roots;
  roots.root = GetDocumentsFolder() / "Kelvorin";
  roots.voices = roots.root / "Voices";
  roots.performances = roots.root / "Performances";
  roots.tunings = roots.root / "Tunings";
  for (const fs::path* folder : {&roots.root, &roots.voices, &roots.performances, &roots.tunings}) {
    std::error_code ec;
    fs::create_directories(*folder, ec);
  }
  return roots;
}

bool PresetLibrary::SaveUnique(const fs::path& folder, const std::string& prefix, const std::string& baseName,
                               const std::string& extension, const nlohmann::json& document,
                               std::string& error) {
  const std::string fileName = baseName + extension;
  // The new file first: when it cannot be written, the slot's earlier file
  // is all the user has of it and must stay.
  // Kept to the folder: a link named like the file is never written through
  // to a place outside it.
  if (!WriteJsonFile(folder / fileName, document, error, folder)) return false;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& entry = it->path();
    std::string name = entry.filename().string();
    if (entry.extension().string() == extension && name != fileName && name.rfind(prefix, 0) == 0) {
      // A folder named like a slot's file is the user's, never a file of ours.
      std::error_code statusError;
      const fs::file_status status = fs::symlink_status(entry, statusError);
      if (statusError || !(fs::is_regular_file(status) || fs::is_symlink(status))) continue;
      std::error_code removeError;
      fs::remove(entry, removeError);
    }
  }
  return true;
}

std::string DisplayNameFromPath(const fs::path& path) {
  // References made on other systems may carry "\" separators as well.
  std::string text = path.string();
  size_t slash = text.find_last_of("/\\");
  std::string name = fs::path(slash == std::string::npos ? text : text.substr(slash + 1)).stem().string();
  return name.empty() ? "Init" : name;
}

std::string NumberedPrefix(const std::string& prefix, int index) {
  char number[16];
  // Widened first: index + 1 must not overflow at the largest int.
  snprintf(number, sizeof number, "%02lld ", static_cast<long long>(index) + 1);
  return prefix + number;
}

}  // namespace vzor
