/*
 * Reads and writes the preferences file and keeps its content as one JSON text owned by the
 * caller. Load gives that text at start, Save replaces it together with the file, and ReadKnobMode
 * parses it afresh on each call. Both ways in pass through JsonMessageText, so the text has the
 * same compact form whether it came from disk or from a payload.
 */
#include "editor/ui_prefs.h"

#include <cstdlib>
#include <system_error>

#include <nlohmann/json.hpp>

#include "common/file_io.h"
#include "common/log.h"
#include "common/user_folders.h"
#include "editor/page_messages.h"

namespace vzor::UIPrefs {

std::filesystem::path FilePath() { return GetSettingsFolder() / "preferences.json"; }

std::string DefaultLanguage() {
  // The POSIX order of precedence, read from the environment: the process
  // locale may have been set by a host and says nothing of the user's wish.
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    // A variable that is set but empty counts as unset, so LC_ALL="" lets LANG decide.
    if (value && *value) {
      name = value;
      break;
    }
  }
  // "ja_JP.UTF-8" matches. A one-letter name ends in its NUL, so reading name[1] stays in bounds.
  if (name && (name[0] == 'j' || name[0] == 'J') && (name[1] == 'a' || name[1] == 'A')) return "ja";
  return "en";
}

std::string Load() {
  const std::filesystem::path path = FilePath();
  std::error_code ec;
  // With an error code, exists also answers false when the path cannot be examined, so that case
  // is seeded from the locale too.
  if (!std::filesystem::exists(path, ec)) {
    const std::string lang = DefaultLanguage();
    Logger::Instance().Printf("UIPrefs: %s not found, seeding lang=%s from OS locale", path.c_str(), lang.c_str());
    return JsonMessageText(nlohmann::json{{"lang", lang}});
  }
  nlohmann::json document;
  std::string error;
  if (!ReadJsonFile(path, document, error, kMaxBytes)) {
    Logger::Instance().Printf("UIPrefs: load failed (%s)", error.c_str());
    return {};
  }
  if (!document.is_object()) {
    Logger::Instance().Printf("UIPrefs: %s is not a JSON object, ignoring", path.c_str());
    return {};
  }
  std::string stored = JsonMessageText(document);
  Logger::Instance().Printf("UIPrefs: loaded %zu bytes from %s", stored.size(), path.c_str());
  return stored;
}

void Save(std::string& stored, const std::string& payload) {
  if (payload.size() > kMaxBytes) {
    Logger::Instance().Printf("UIPrefs: payload too large (%zu bytes)", payload.size());
    return;
  }
  const nlohmann::json prefs = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
  // A failed parse yields a discarded value, which is no object, so broken JSON and other JSON
  // kinds both end here.
  if (!prefs.is_object()) {
    Logger::Instance().Printf("UIPrefs: ignoring malformed payload (%zu bytes)", payload.size());
    return;
  }
  // Set before the write, so the text follows the page whatever the disk does. It is dumped anew,
  // so its size can differ from the payload's.
  stored = JsonMessageText(prefs);
  const std::filesystem::path path = FilePath();
  std::string error;
  if (WriteJsonFile(path, prefs, error)) {
    Logger::Instance().Printf("UIPrefs: saved %zu bytes to %s", stored.size(), path.c_str());
  } else {
    Logger::Instance().Printf("UIPrefs: save failed (%s)", error.c_str());
  }
}

int32_t ReadKnobMode(const std::string& stored) {
  int32_t mode = 2;
  if (!stored.empty()) {
    const nlohmann::json prefs = nlohmann::json::parse(stored, nullptr, /*allow_exceptions=*/false);
    if (prefs.is_object()) {
      const auto it = prefs.find("knobMode");
      // A number or any other non-string value leaves the mode at 2.
      if (it != prefs.end() && it->is_string()) {
        const std::string& text = it->get_ref<const std::string&>();
        mode = text == "jump" ? 0 : text == "pickup" ? 1 : 2;
      }
    }
  }
  Logger::Instance().Printf("UIPrefs: knobMode=%d", mode);
  return mode;
}

}  // namespace vzor::UIPrefs
