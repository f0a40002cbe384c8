#pragma once
// settings.ini: the host's device settings in sections "audio" and "midi".
// Keys missing from the file take the file's own defaults ("Built-in Input",
// "no input", ...), which differ from a new record's. Lines the program does
// not own (other sections and keys, comments) survive a save.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "standalone/host_settings.h"

namespace vzor {

// Texts are kept up to this many bytes (a list of merged MIDI inputs can be
// long), cut on a character boundary.
inline constexpr size_t kSettingsTextMaxBytes = 4095;
// A settings file larger than this is not a settings file; it is ignored.
inline constexpr size_t kSettingsFileMaxBytes = 1 << 20;

// The ranges numbers are read into (the buffer sizes and rates any driver
// offers, audio channel numbers counted from 1).
inline constexpr uint32_t kSettingsMinBuffer = 32;
inline constexpr uint32_t kSettingsMaxBuffer = 8192;
inline constexpr uint32_t kSettingsMinRate = 8000;
inline constexpr uint32_t kSettingsMaxRate = 768000;
inline constexpr uint32_t kSettingsMaxChannel = 256;

// Reads every key of the text into the record, each number clamped to its
// range, so what is written back is what is in force.
void ReadSettingsText(std::string_view text, HostSettings& settings);
// The file text for the record, keeping the foreign lines of the previous text.
std::string WriteSettingsText(const HostSettings& settings, std::string_view previousText);

// Reads the file into the record when it exists and can be read; a file that
// cannot be read, or holds no valid text, leaves the record as it is and is
// logged ("Settings: ..."). False when the file was not read.
bool ReadSettingsFile(const std::filesystem::path& path, HostSettings& settings);
// Writes the whole file at once (creating its folders); a failure is logged
// ("Settings: save failed (%s)") and returned as false.
bool WriteSettingsFile(const std::filesystem::path& path, const HostSettings& settings);

}  // namespace vzor
