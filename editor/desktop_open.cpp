/*
 * Recognises web links, works out where the manual may be installed and starts the desktop's
 * opener. ManualFileName and ManualCandidates build names and paths without looking at the disk,
 * so the caller has to test which candidate exists.
 */
#include "editor/desktop_open.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "common/log.h"
#include "common/user_folders.h"

extern char** environ;

namespace vzor::DesktopOpen {

bool IsWebLink(const std::string& text) {
  return (text.size() >= 8 && text.compare(0, 8, "https://") == 0) ||
         (text.size() >= 7 && text.compare(0, 7, "http://") == 0);
}

std::string ManualFileName(const std::string& payload) {
  // A plain prefix test: "ja-JP" counts as Japanese, "JA" does not.
  const bool ja = payload.size() >= 2 && payload.compare(0, 2, "ja") == 0;
  return std::string("Kelvorin-Manual-") + (ja ? "ja" : "en") + ".pdf";
}

std::vector<std::filesystem::path> ManualCandidates(const std::string& fileName) {
  std::vector<std::filesystem::path> out;
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  // An empty variable counts as unset.
  const std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  size_t start = 0;
  // start may equal the size after a trailing colon; the empty entry this gives is skipped below.
  while (start <= list.size()) {
    const size_t colon = list.find(':', start);
    const std::string dir = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // Only absolute folders count, as for every XDG value.
    if (!dir.empty() && dir[0] == '/') out.push_back(std::filesystem::path(dir) / "kelvorin" / fileName);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  out.push_back(GetDocumentsFolder() / "Kelvorin" / fileName);
  return out;
}

bool OpenWithDesktop(const std::string& argument) {
  std::string program = "xdg-open";
  // The argument array must end in a null pointer.
  char* argv[] = {program.data(), const_cast<char*>(argument.c_str()), nullptr};
  pid_t pid = 0;
  // The error comes back as the return value. Success means the opener was started, not that it
  // opened anything.
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
    Logger::Instance().Printf("DesktopOpen: xdg-open could not be started");
    return false;
  }
  // The opener may wait for the program it starts; its end is not looked at.
  std::thread([pid] {
    int status = 0;
    // Collecting the exit status keeps the ended child from staying a zombie; a wait interrupted
    // by a signal is repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace vzor::DesktopOpen
