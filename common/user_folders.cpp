/*
 * Asks the platform layer for each per-user folder and passes the answer through Take, which logs
 * a fallback to the current folder and returns the path either way.
 */
#include "common/user_folders.h"

#include "common/log.h"
#include "platform/user_folders.h"

namespace vzor {
namespace {

// Nothing remembers an earlier message, so the line is written again on each such lookup.
std::filesystem::path Take(const platform::FolderLookup& lookup, const char* what) {
  if (lookup.isCurrentFolder) {
    Logger::Instance().Printf("Folders: no home folder known, using the current folder %s for the %s",
                              lookup.path.c_str(), what);
  }
  return lookup.path;
}

}  // namespace

std::filesystem::path GetUserDataFolder() { return Take(platform::DataFolder("Kelvorin"), "data folder"); }

std::filesystem::path GetDocumentsFolder() { return Take(platform::DocumentsFolder(), "Documents folder"); }

std::filesystem::path GetSettingsFolder() {
  return Take(platform::ConfigFolder("Kelvorin"), "settings folder");
}

std::filesystem::path GetCacheFolder() { return Take(platform::CacheFolder("Kelvorin"), "cache folder"); }

}  // namespace vzor
