/*
 * Looks up environment variables and the current user's home folder, with "not known" expressed as
 * nullopt or an empty path. HomeFolder tries AbsoluteEnvPath, which filters what EnvValue returns,
 * and falls back to the password database.
 */
#include "platform/env.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace vzor::platform {

std::optional<std::string> EnvValue(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> AbsoluteEnvPath(const char* name) {
  auto value = EnvValue(name);
  if (!value || (*value)[0] != '/') return std::nullopt;
  return std::filesystem::path(*value);
}

std::filesystem::path PasswdHomeFolder() {
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 4096);
  struct passwd entry {};
  struct passwd* result = nullptr;
  while (true) {
    int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result);
    // ERANGE means the entry did not fit. A buffer of 4096 doubles up to 1048576 bytes; a further
    // ERANGE leaves result null and yields an empty path.
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    break;
  }
  if (result == nullptr || result->pw_dir == nullptr || result->pw_dir[0] != '/') return {};
  // pw_dir points into buffer, so the path must be built before buffer goes away.
  return std::filesystem::path(result->pw_dir);
}

std::filesystem::path HomeFolder() {
  if (auto home = AbsoluteEnvPath("HOME")) return *home;
  return PasswdHomeFolder();
}

}  // namespace vzor::platform
