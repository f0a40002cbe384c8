/*
 * Keeps two port names in one small JSON object: reading gives the text of each member or an empty
 * string, writing replaces the whole document with both. Nothing is cached, so each call goes to
 * the file in the user data folder.
 */
#include "standalone/standalone_midi.h"

#include <nlohmann/json.hpp>

#include <system_error>

#include "common/file_io.h"
#include "common/log.h"
#include "common/user_folders.h"

namespace vzor::StandaloneMidi {

std::filesystem::path FilePath() { return GetUserDataFolder() / "standalone-midi.json"; }

bool ReadPortNames(std::string& in, std::string& out) {
  const std::filesystem::path path = FilePath();
  std::error_code ec;
  // With the error code passed in, a failed lookup does not throw; it counts as a missing file.
  if (!std::filesystem::exists(path, ec)) return false;
  nlohmann::json doc;
  std::string error;
  if (!ReadJsonFile(path, doc, error) || !doc.is_object()) {
    Logger::Instance().Printf("StandaloneMidi: load failed/invalid (%s)", error.c_str());
    return false;
  }
  // Runs only after the object check. A member of another type, such as a number, reads as empty
  // and does not fail the load.
  const auto text = [&doc](const char* key) {
    const auto it = doc.find(key);
    return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  in = text("in");
  out = text("out");
  if (!in.empty() || !out.empty())
    Logger::Instance().Printf("StandaloneMidi: restore pending in='%s' out='%s'", in.c_str(), out.c_str());
  return true;
}

void WritePortNames(const std::string& in, const std::string& out) {
  nlohmann::json doc = nlohmann::json::object();
  doc["in"] = in;
  doc["out"] = out;
  std::string error;
  if (!WriteJsonFile(FilePath(), doc, error))
    Logger::Instance().Printf("StandaloneMidi: save failed (%s)", error.c_str());
}

}  // namespace vzor::StandaloneMidi
