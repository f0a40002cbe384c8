#pragma once
// The per-user folders of the program. None of them is created here; the
// file writers create what is missing when they first write into it.

#include <filesystem>

namespace vzor {

// The data folder: $XDG_DATA_HOME/Kelvorin, else ~/.local/share/Kelvorin.
// Without any home folder, the current folder (with a log line).
std::filesystem::path GetUserDataFolder();

// The user's Documents folder (XDG_DOCUMENTS_DIR of user-dirs.dirs, else
// ~/Documents); the library root is formed by the callers. Without any home
// folder, the current folder (with a log line).
std::filesystem::path GetDocumentsFolder();

// The folder of the standalone program's settings.ini:
// $XDG_CONFIG_HOME/Kelvorin, else ~/.config/Kelvorin.
std::filesystem::path GetSettingsFolder();

// The program's cache folder: $XDG_CACHE_HOME/Kelvorin, else
// ~/.cache/Kelvorin. Deleting it loses nothing.
std::filesystem::path GetCacheFolder();

}  // namespace vzor
