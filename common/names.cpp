/*
 * Turns free text into names that a file system or a ten-character display accepts, working byte
 * by byte and keeping nothing between calls.
 */
#include "common/names.h"

#include <cstring>

namespace vzor {

std::string SanitizeFileName(std::string_view name, std::string_view fallback) {
  std::string result;
  result.reserve(name.size());
  for (char c : name) {
    unsigned char byte = static_cast<unsigned char>(c);
    // strchr also matches the terminator for a zero byte, but byte < 32 has caught that one
    // already.
    bool reserved = byte < 32 || (byte < 128 && std::strchr("\"*/:<>?\\|", c) != nullptr);
    result.push_back(reserved ? '_' : c);
  }
  while (!result.empty() && (result.back() == ' ' || result.back() == '.')) result.pop_back();
  size_t lead = result.find_first_not_of(' ');
  result.erase(0, lead == std::string::npos ? result.size() : lead);
  return result.empty() ? std::string(fallback) : result;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return suffix.size() <= text.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string FitUnitName(std::string_view text) {
  std::string kept;
  for (char c : text) {
    if (c >= 32 && c <= 126) kept.push_back(c);
  }
  size_t first = kept.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  size_t last = kept.find_last_not_of(' ');
  kept = kept.substr(first, last - first + 1);
  while (kept.size() > 10) {
    // Blanks go one at a time: "Warm Pad Two X" (14) loses three to become "WarmPadTwoX" (11), and
    // the cut below leaves "WarmPadTwo".
    size_t blank = kept.rfind(' ');
    if (blank == std::string::npos) break;
    kept.erase(blank, 1);
  }
  if (kept.size() > 10) kept.resize(10);
  return kept;
}

}  // namespace vzor
