#pragma once
// The editor page's preferences: one file shared by every instance and
// deliverable ("preferences.json" in the settings folder), kept as compact
// text for the page, and the knob mode read out of it for the audio thread.
// UI thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace vzor::UIPrefs {

// Preferences files and payloads above this are refused.
inline constexpr size_t kMaxBytes = 1 << 20;

std::filesystem::path FilePath();

// "ja" when the user's locale name (the first of LC_ALL, LC_MESSAGES and
// LANG that is set and not empty) begins with j/J then a/A, else "en". The
// process locale is not touched.
std::string DefaultLanguage();

// The stored text at start: the file's object as compact text; {"lang":...}
// seeded from the locale when there is no file (not written until the page
// sends its preferences); empty when the file is damaged or not an object.
std::string Load();

// Message 205 with a payload: an object becomes the stored text and is
// written to the file (the text is kept even when the write fails); anything
// else, or a payload over kMaxBytes, changes nothing.
void Save(std::string& stored, const std::string& payload);

// The knob mode of the stored text: "knobMode" "jump" 0, "pickup" 1, any
// other text, or none, 2 (scale).
int32_t ReadKnobMode(const std::string& stored);

}  // namespace vzor::UIPrefs
