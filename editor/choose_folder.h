#pragma once
// The target folder of an editor operation (SysEx export, table files,
// hardware operations). A folder named by the page is used only inside the
// library: page text alone must not create folders or write files anywhere.
// Any other request asks the user in the folder dialog, whose choice may
// lie anywhere. UI thread.

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "kit/native_window.h"

namespace vzor {

// The request's string under key: an absolute path ("/...") whose weakly
// canonical form lies inside the canonical libraryRoot is taken; anything
// else opens the folder dialog (title, startFolder, owner). The folder and
// its parents are then created. Returns "" with chosen set when it names an
// existing folder, "cancelled" when the dialog was cancelled, else "error".
std::string ChooseFolderForAction(const nlohmann::json& request, const std::string& key, const std::string& title,
                                  const std::filesystem::path& startFolder, const std::filesystem::path& libraryRoot,
                                  kit::NativeWindow* owner, std::filesystem::path& chosen);

}  // namespace vzor
