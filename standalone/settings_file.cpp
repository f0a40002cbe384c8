#include "standalone/settings_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/file_io.h"
#include "common/log.h"
#include "standalone/ini_text.h"

namespace vzor {
namespace {

// One key of the file: where it lives in the record and its file default.
struct TextKey {
  const char* section;
  const char* key;
  std::string HostSettings::*field;
  const char* fileDefault;
};
struct NumberKey {
  const char* section;
  const char* key;
  uint32_t HostSettings::*field;
  uint32_t fileDefault;
  // A value read outside min..max is clamped into it; for a choice (the
  // driver) it takes the file default, since the nearest choice means nothing.
  uint32_t min, max;
  bool choice;
};

// A key of either table, for the order in which the file is read and written.
struct KeyOrder {
  bool isText;
  int index;
};
constexpr TextKey kTextKeys[] = {
    {"audio", "indev", &HostSettings::audioInputDevice, "Built-in Input"},
    {"audio", "outdev", &HostSettings::audioOutputDevice, "Built-in Output"},
    {"midi", "indev", &HostSettings::midiInput, "no input"},
    {"midi", "outdev", &HostSettings::midiOutput, "no output"},
};
constexpr NumberKey kNumberKeys[] = {
    {"audio", "driver", &HostSettings::driverType, 0, 0, 1, true},
    {"audio", "in1", &HostSettings::inputChannelLeft, 1, 1, kSettingsMaxChannel, false},
    {"audio", "in2", &HostSettings::inputChannelRight, 2, 1, kSettingsMaxChannel, false},
    {"audio", "out1", &HostSettings::outputChannelLeft, 1, 1, kSettingsMaxChannel, false},
    {"audio", "out2", &HostSettings::outputChannelRight, 2, 1, kSettingsMaxChannel, false},
    {"audio", "buffer", &HostSettings::bufferSize, 512, kSettingsMinBuffer, kSettingsMaxBuffer, false},
    {"audio", "sr", &HostSettings::sampleRate, 44100, kSettingsMinRate, kSettingsMaxRate, false},
    {"midi", "inchan", &HostSettings::midiInputChannel, 0, 0, 16, false},
    {"midi", "outchan", &HostSettings::midiOutputChannel, 0, 0, 16, false},
};
// "audio": driver, indev, outdev, in1, in2, out1, out2, buffer, sr; then
// "midi": indev, outdev, inchan, outchan.
constexpr KeyOrder kFileOrder[] = {{false, 0}, {true, 0}, {true, 1}, {false, 1}, {false, 2}, {false, 3}, {false, 4},
                                   {false, 5}, {false, 6}, {true, 2}, {true, 3}, {false, 7}, {false, 8}};

bool ValidUtf8WithoutNul(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == 0 || c == 0xC0 || c == 0xC1 || c > 0xF4) return false;
    const size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 9;
    if (extra == 9 || s.size() - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

void ReadSettingsText(std::string_view text, HostSettings& settings) {
  const IniText ini(text);
  for (const KeyOrder& k : kFileOrder) {
    if (k.isText) {
      const TextKey& t = kTextKeys[k.index];
      const auto value = ini.Get(t.section, t.key);
      settings.*t.field = CutUtf8(value ? *value : t.fileDefault, kSettingsTextMaxBytes);
    } else {
      const NumberKey& n = kNumberKeys[k.index];
      const auto value = ini.Get(n.section, n.key);
      const uint32_t number = value ? IniNumber(*value) : n.fileDefault;
      // 0 out of range is no number at all ("abc", "-5"): the file default.
      const bool inRange = number >= n.min && number <= n.max;
      settings.*n.field = inRange                    ? number
                          : n.choice || number == 0 ? n.fileDefault
                                                    : std::clamp(number, n.min, n.max);
    }
  }
}

std::string WriteSettingsText(const HostSettings& settings, std::string_view previousText) {
  std::vector<IniText::Entry> entries;
  for (const KeyOrder& k : kFileOrder) {
    if (k.isText) {
      const TextKey& t = kTextKeys[k.index];
      entries.push_back({t.section, t.key, CutUtf8(settings.*t.field, kSettingsTextMaxBytes)});
    } else {
      // Written unsigned: "buffer" and "sr" as signed numbers would read back
      // as 0 above 2^31, and are the same below.
      const NumberKey& n = kNumberKeys[k.index];
      entries.push_back({n.section, n.key, std::to_string(settings.*n.field)});
    }
  }
  return IniText(previousText).Write(entries);
}

namespace {

// The previous file's text when it is one worth keeping lines of.
std::string PreviousText(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes;
  std::string error;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > kSettingsFileMaxBytes)
    return {};
  if (!ReadFileBytes(path, bytes, error)) return {};
  std::string text(bytes.begin(), bytes.end());
  return ValidUtf8WithoutNul(text) ? text : std::string();
}

}  // namespace

bool ReadSettingsFile(const std::filesystem::path& path, HostSettings& settings) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;  // no file: the record's defaults stay
  if (!S_ISREG(st.st_mode)) {
    Logger::Instance().Printf("Settings: %s is not a file, using defaults", path.c_str());
    return false;
  }
  if (static_cast<size_t>(st.st_size) > kSettingsFileMaxBytes) {
    Logger::Instance().Printf("Settings: %s is too large (%lld bytes), using defaults", path.c_str(),
                              static_cast<long long>(st.st_size));
    return false;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadFileBytes(path, bytes, error)) {
    Logger::Instance().Printf("Settings: load failed (%s), using defaults", error.c_str());
    return false;
  }
  const std::string text(bytes.begin(), bytes.end());
  if (!ValidUtf8WithoutNul(text)) {
    // Binary noise would hand GTK invalid UTF-8 as device names.
    Logger::Instance().Printf("Settings: %s is not UTF-8 text, using defaults", path.c_str());
    return false;
  }
  ReadSettingsText(text, settings);
  return true;
}

bool WriteSettingsFile(const std::filesystem::path& path, const HostSettings& settings) {
  const std::string text = WriteSettingsText(settings, PreviousText(path));
  std::string error;
  if (WriteFileBytes(path, text.data(), text.size(), error)) return true;
  Logger::Instance().Printf("Settings: save failed (%s)", error.c_str());
  return false;
}

}  // namespace vzor
