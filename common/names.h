#pragma once
// Small text helpers for file names and the TX81Z's display.

#include <string>
#include <string_view>

namespace vzor {

// A file name made from a display name: control bytes and  " * / : < > ? \ |
// become "_", trailing blanks and full stops and leading blanks are removed;
// fallback when nothing is left. Bytes of 127 and above stay as they are.
std::string SanitizeFileName(std::string_view name, std::string_view fallback);

// Byte-wise suffix test; an empty suffix is always there.
bool EndsWith(std::string_view text, std::string_view suffix);

// The name as the TX81Z can show it: printable ASCII only, trimmed, inner
// blanks removed from the right while it is longer than 10, then cut to 10.
std::string FitUnitName(std::string_view text);

}  // namespace vzor
