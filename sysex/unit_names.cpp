/*
 * Turns raw name bytes and slot numbers into display text; each function returns a new string and
 * keeps no state between calls.
 */
#include "sysex/unit_names.h"

#include <cstdio>

#include "common/names.h"

namespace vzor {

std::string PrintableName(const uint8_t* bytes, size_t count) {
  std::string name;
  for (size_t i = 0; bytes != nullptr && i < count; ++i) {
    name.push_back(bytes[i] >= 0x20 && bytes[i] <= 0x7E ? static_cast<char>(bytes[i]) : ' ');
  }
  const size_t end = name.find_last_not_of(' ');
  // A blank or empty name has no last character to keep, so it becomes the empty string.
  name.resize(end == std::string::npos ? 0 : end + 1);
  return name;
}

std::string Tx81zVoiceName(std::string_view name, std::string_view fallback) {
  std::string fitted = FitUnitName(name);
  if (fitted.empty()) return std::string(fallback.substr(0, 10));
  fitted.resize(10, ' ');
  return fitted;
}

std::string MemorySlotLabel(int slot) {
  char label[8];
  // Clamping keeps the text at three characters, within the buffer: slot -5 gives I01, slot 40
  // gives I32.
  std::snprintf(label, sizeof label, "I%02d", (slot < 0 ? 0 : slot > 31 ? 31 : slot) + 1);
  return label;
}

}  // namespace vzor
