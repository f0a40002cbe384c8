#pragma once
// Where the per-user folders of the program live on Linux (XDG layout).

#include <filesystem>
#include <string>
#include <string_view>

namespace vzor::platform {

struct FolderLookup {
  std::filesystem::path path;
  // True when no per-user location was known and the process's current
  // folder stands in; callers log that, since files then land in odd places.
  bool isCurrentFolder = false;
};

// The Documents folder: XDG_DOCUMENTS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs,
// else <home>/Documents, else the current folder.
FolderLookup DocumentsFolder();

// $XDG_DATA_HOME/<product>, else <home>/.local/share/<product>, else the
// current folder.
FolderLookup DataFolder(std::string_view product);

// $XDG_CONFIG_HOME/<product>, else <home>/.config/<product>, else the current
// folder.
FolderLookup ConfigFolder(std::string_view product);

// $XDG_CACHE_HOME/<product>, else <home>/.cache/<product>, else the current
// folder.
FolderLookup CacheFolder(std::string_view product);

// The value of one key of a user-dirs.dirs text ("XDG_DOCUMENTS_DIR"), with
// $HOME expanded and shell quoting removed. Empty when the key is missing or
// its value is not an absolute path.
std::filesystem::path UserDirFromText(std::string_view text, std::string_view key,
                                      const std::filesystem::path& home);

// The folder for the log and the crash report: $TMPDIR, else $TEMP, else
// $TMP, else /tmp, as text without a trailing separator added.
std::string TempFolderText();

}  // namespace vzor::platform
