/*
 * Numbers the names that repeat within one import, counting the entries kept under each
 * lower-cased name.
 */
#include "presets/import_names.h"

namespace vzor {

std::string UniqueImportName(ImportNameMap& map, const std::string& name, const VoiceParams* values,
                             bool& duplicate) {
  duplicate = false;
  std::string key = name;
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::vector<ImportNameEntry>& entries = map[key];
  if (values) {
    for (const ImportNameEntry& entry : entries) {
      if (entry.hasValues && entry.values == *values) {
        duplicate = true;
        return name;
      }
    }
  }
  ImportNameEntry entry;
  entry.hasValues = values != nullptr;
  if (values) entry.values = *values;
  entries.push_back(entry);
  if (entries.size() == 1) return name;
  // "Bass" followed by "BASS" with other values gives "BASS (2)": the count belongs to the key,
  // the spelling to the caller.
  return name + " (" + std::to_string(entries.size()) + ")";
}

}  // namespace vzor
