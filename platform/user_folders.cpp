#include "platform/user_folders.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/env.h"

namespace vzor::platform {
namespace {

namespace fs = std::filesystem;

fs::path CurrentFolder() {
  // The error_code form does not throw when the current folder cannot be read, for instance
  // because it was deleted; "." then serves.
  std::error_code ec;
  fs::path here = fs::current_path(ec);
  return ec ? fs::path(".") : here;
}

fs::path ConfigHome(const fs::path& home) {
  if (auto config = AbsoluteEnvPath("XDG_CONFIG_HOME")) return *config;
  if (home.empty()) return {};
  return home / ".config";
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

fs::path UserDirFromText(std::string_view text, std::string_view key, const fs::path& home) {
  fs::path found;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.substr(0, key.size()) != key) continue;
    std::string_view rest = Trim(line.substr(key.size()));
    // The key was matched only as a prefix. Requiring '=' next rejects a longer name: for
    // XDG_DOCUMENTS_DIR_OLD the rest starts with "_OLD".
    if (rest.empty() || rest.front() != '=') continue;
    rest = Trim(rest.substr(1));
    if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') continue;
    rest = rest.substr(1, rest.size() - 2);
    std::string value;
    // The name must end here or at a slash: with home /home/u, "$HOME/Docs" becomes /home/u/Docs,
    // while "$HOMEWORK/x" stays unexpanded and is dropped below as not absolute.
    if (rest.substr(0, 5) == "$HOME" && (rest.size() == 5 || rest[5] == '/')) {
      // Without a home the line is skipped and an earlier assignment stays in force, whereas a
      // value that is not absolute resets found to empty.
      if (home.empty()) continue;
      value = home.string();
      rest.remove_prefix(5);
    } else if (rest.substr(0, 7) == "${HOME}" && (rest.size() == 7 || rest[7] == '/')) {
      if (home.empty()) continue;
      value = home.string();
      rest.remove_prefix(7);
    }
    // Only the text from the file is unescaped; the home path is already in value, so a backslash
    // in it survives.
    for (size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] == '\\' && i + 1 < rest.size()) ++i;  // shell escape: take the next byte as is
      value.push_back(rest[i]);
    }
    // The last assignment wins, as when the file is sourced by a shell.
    found = (!value.empty() && value.front() == '/') ? fs::path(value) : fs::path();
  }
  return found;
}

FolderLookup DocumentsFolder() {
  fs::path home = HomeFolder();
  fs::path config = ConfigHome(home);
  if (!config.empty()) {
    std::ifstream in(config / "user-dirs.dirs", std::ios::binary);
    if (in) {
      std::ostringstream text;
      text << in.rdbuf();
      fs::path documents = UserDirFromText(text.str(), "XDG_DOCUMENTS_DIR", home);
      if (!documents.empty()) return {documents, false};
    }
  }
  if (!home.empty()) return {home / "Documents", false};
  return {CurrentFolder(), true};
}

FolderLookup DataFolder(std::string_view product) {
  if (auto data = AbsoluteEnvPath("XDG_DATA_HOME")) return {*data / product, false};
  fs::path home = HomeFolder();
  if (!home.empty()) return {home / ".local" / "share" / product, false};
  return {CurrentFolder(), true};
}

FolderLookup ConfigFolder(std::string_view product) {
  fs::path config = ConfigHome(HomeFolder());
  if (!config.empty()) return {config / product, false};
  return {CurrentFolder(), true};
}

FolderLookup CacheFolder(std::string_view product) {
  if (auto cache = AbsoluteEnvPath("XDG_CACHE_HOME")) return {*cache / product, false};
  fs::path home = HomeFolder();
  if (!home.empty()) return {home / ".cache" / product, false};
  return {CurrentFolder(), true};
}

std::string TempFolderText() {
  for (const char* name : {"TMPDIR", "TEMP", "TMP"}) {
    if (auto value = EnvValue(name)) return *value;
  }
  return "/tmp";
}

}  // namespace vzor::platform
