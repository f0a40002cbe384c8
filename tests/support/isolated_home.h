#pragma once
// A fresh home for one test: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_CACHE_HOME, XDG_RUNTIME_DIR (0700) and TMPDIR in a private temporary
// folder, NO_AT_BRIDGE=1 and GDK_BACKEND=x11, for a program the test starts
// (Environment) or for the test process itself (Apply).

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_env.h"

namespace testsupport {

class IsolatedHome {
 public:
  IsolatedHome() {
    for (const char* sub : {"home", "home/.config", "home/.local/share", "home/.cache", "runtime", "tmp", "work"})
      std::filesystem::create_directories(dir_.path() / sub);
    chmod((dir_.path() / "runtime").c_str(), 0700);
  }
  std::filesystem::path Home() const { return dir_.path() / "home"; }
  std::filesystem::path Config() const { return Home() / ".config"; }
  std::filesystem::path Data() const { return Home() / ".local/share"; }
  std::filesystem::path Cache() const { return Home() / ".cache"; }
  std::filesystem::path Runtime() const { return dir_.path() / "runtime"; }
  std::filesystem::path Tmp() const { return dir_.path() / "tmp"; }
  // A working folder for started programs.
  std::filesystem::path Work() const { return dir_.path() / "work"; }
  std::filesystem::path Log() const { return Tmp() / "kelvorin.log"; }

  // Name, value pairs of the isolation; display empty leaves DISPLAY unset.
  std::vector<std::pair<std::string, std::string>> Variables(const std::string& display) const {
    std::vector<std::pair<std::string, std::string>> vars = {
        {"HOME", Home().string()},        {"XDG_CONFIG_HOME", Config().string()},
        {"XDG_DATA_HOME", Data().string()}, {"XDG_CACHE_HOME", Cache().string()},
        {"XDG_RUNTIME_DIR", Runtime().string()}, {"TMPDIR", Tmp().string()},
        {"NO_AT_BRIDGE", "1"},            {"GDK_BACKEND", "x11"}};
    if (!display.empty()) vars.emplace_back("DISPLAY", display);
    return vars;
  }

  // The whole environment of a started program: this process's PATH and
  // sanitizer options, the isolation, then the extra "NAME=value" texts.
  std::vector<std::string> Environment(const std::string& display, const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> env;
    for (const char* keep : {"PATH", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "LANG"})
      if (const char* v = getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    for (const auto& [name, value] : Variables(display)) env.push_back(name + "=" + value);
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }

  // Sets the isolation in this process until the ScopedEnv goes.
  void Apply(ScopedEnv& env, const std::string& display) const {
    for (const auto& [name, value] : Variables(display)) env.Set(name, value);
  }

  // Every file below the home, relative to it.
  std::vector<std::string> FilesInHome() const {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(Home()))
      if (!e.is_directory()) files.push_back(std::filesystem::relative(e.path(), Home()).string());
    return files;
  }

 private:
  TempDir dir_;
};

// One home for the whole test process, removed at exit: for set-ups that
// live until exit (a loaded module, GTK) and so are never destroyed, whose
// own home would otherwise stay behind in the temporary folder at every run.
inline IsolatedHome& ProcessHome() {
  static IsolatedHome home;
  return home;
}

}  // namespace testsupport
