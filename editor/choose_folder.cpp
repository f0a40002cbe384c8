/*
 * Settles the folder an editor operation works in, taking the request's own path if it lies in the
 * library and asking the user otherwise. Either way the folder is created if needed and tested
 * before it is handed back.
 */
#include "editor/choose_folder.h"

#include <algorithm>
#include <system_error>

#include "editor/file_dialog.h"

namespace vzor {
namespace {

namespace fs = std::filesystem;

// Whether path, after its links, lies in or below root (both resolved).
bool InsideLibrary(const fs::path& path, const fs::path& root) {
  std::error_code ec;
  // canonical fails for a root that does not exist, and the request then goes to the dialog.
  const fs::path base = fs::canonical(root, ec);
  if (ec) return false;
  const fs::path target = fs::weakly_canonical(path, ec);
  if (ec) return false;
  // Compares whole path components, so /data/lib2 does not count as inside /data/lib.
  return std::mismatch(base.begin(), base.end(), target.begin(), target.end()).first == base.end();
}

}  // namespace

std::string ChooseFolderForAction(const nlohmann::json& request, const std::string& key, const std::string& title,
                                  const fs::path& startFolder, const fs::path& libraryRoot, kit::NativeWindow* owner,
                                  fs::path& chosen) {
  std::string text;
  if (request.is_object()) {
    const auto it = request.find(key);
    if (it != request.end() && it->is_string()) text = it->get<std::string>();
  }
  fs::path folder(text);
  if (text.empty() || text.front() != '/' || !InsideLibrary(folder, libraryRoot)) {
    if (!FileDialog::PickFolder(owner, startFolder, title, folder)) return "cancelled";
  }
  std::error_code ec;
  fs::create_directories(folder, ec);  // a failure shows in the test below
  // Also catches a path that names an existing file.
  if (!fs::is_directory(folder, ec)) return "error";
  chosen = folder;
  return "";
}

}  // namespace vzor
