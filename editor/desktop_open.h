#pragma once
// Links and the user manual, handed to the desktop's opener. The page's text
// is one argument of a program started without a shell, so nothing in it
// changes what runs. UI thread.

#include <filesystem>
#include <string>
#include <vector>

namespace vzor::DesktopOpen {

// The page's link test: "https://" or "http://" at the start, case-sensitive.
bool IsWebLink(const std::string& text);

// "Kelvorin-Manual-ja.pdf" when the payload begins with "ja", else "-en".
std::string ManualFileName(const std::string& payload);

// Where the manual is looked for, in order: "kelvorin" in every folder of
// XDG_DATA_DIRS (by default /usr/local/share and /usr/share), then
// "Kelvorin" in Documents; each with the file name.
std::vector<std::filesystem::path> ManualCandidates(const std::string& fileName);

// Starts the desktop's opener ("xdg-open", found through PATH) with the one
// argument; the child is reaped off the UI thread. False when it could not
// be started.
bool OpenWithDesktop(const std::string& argument);

}  // namespace vzor::DesktopOpen
