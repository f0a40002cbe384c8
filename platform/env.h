#pragma once
// Environment and account look-ups shared by the folder functions.

#include <filesystem>
#include <optional>
#include <string>

namespace vzor::platform {

// The value of an environment variable; unset and empty count the same.
std::optional<std::string> EnvValue(const char* name);

// The value of an environment variable when it names an absolute path.
// Relative values are ignored as the XDG base directory rules ask.
std::optional<std::filesystem::path> AbsoluteEnvPath(const char* name);

// The home folder: $HOME when absolute, else the password database's entry
// of the current user. Empty when neither is known.
std::filesystem::path HomeFolder();

// The home folder of the password database alone.
std::filesystem::path PasswdHomeFolder();

}  // namespace vzor::platform
