#pragma once
// A small INI reader and writer for settings.ini, read the way the classic
// private-profile functions read such files: sections and keys matched
// without regard to ASCII case, the first of duplicate keys wins, blanks
// around names and values and one pair of enclosing quotes removed, CR LF
// line ends and a UTF-8 byte-order mark accepted.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vzor {

class IniText {
 public:
  // One owned key of the file: section, key, written value.
  struct Entry {
    std::string section;
    std::string key;
    std::string value;
  };

  explicit IniText(std::string_view text);

  // The value of the first matching key, or none.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;

  // The file text: the given entries grouped by section in their order
  // (a blank line between sections, LF line ends), then every line of this
  // text that is none of those keys, under its own section header. Lines
  // before the first section stay at the top.
  std::string Write(const std::vector<Entry>& entries) const;

 private:
  struct Line {
    std::string text;     // as read, without its line end
    std::string section;  // lower case; empty before the first section
    bool isHeader = false;
    std::string key;      // lower case; empty when the line holds no key
    std::string value;
  };
  std::vector<Line> mLines;
};

// The private-profile integer rule: leading blanks, then the leading decimal
// digits ("12abc" is 12); no digits or a minus sign give 0; beyond the
// unsigned 32-bit range, 4294967295.
uint32_t IniNumber(std::string_view value);

// Cuts a text to at most maxBytes, never inside a UTF-8 character.
std::string CutUtf8(std::string_view text, size_t maxBytes);

}  // namespace vzor
