#pragma once
// The MIDI input setting as one text: "off", "all inputs (merged)", one port
// name, or several port names joined by tab characters.

#include <string>
#include <vector>

namespace vzor {

// "off" for no names, else the names joined by tabs.
std::string JoinMidiInputNames(const std::vector<std::string>& names);
// None for an empty text or "off", else the non-empty pieces between tabs.
std::vector<std::string> SplitMidiInputNames(const std::string& text);

}  // namespace vzor
