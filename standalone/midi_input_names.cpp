/*
 * Turns a list of MIDI port names into one tab-separated text and back, with "off" for the empty
 * list.
 */
#include "standalone/midi_input_names.h"

namespace vzor {

std::string JoinMidiInputNames(const std::vector<std::string>& names) {
  if (names.empty()) return "off";
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : "\t") + name;
  return text;
}

std::vector<std::string> SplitMidiInputNames(const std::string& text) {
  std::vector<std::string> names;
  if (text.empty() || text == "off") return names;
  size_t start = 0;
  // A trailing tab leaves start equal to the size; the last piece is then empty and skipped.
  while (start <= text.size()) {
    const size_t tab = text.find('\t', start);
    const size_t end = tab == std::string::npos ? text.size() : tab;
    if (end > start) names.push_back(text.substr(start, end - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return names;
}

}  // namespace vzor
