#pragma once
// Names of the presets one import writes from names found in a file: a name
// met again with other values becomes "Name (2)", "Name (3)", ...; a voice
// met again with the same 104 values is a duplicate and written once. The
// map lives for one import and one preset kind. UI thread.

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/voice_params.h"

namespace vzor {

struct ImportNameEntry {
  bool hasValues = false;
  VoiceParams values{};
};

// Key: the name with ASCII letters lower-cased.
using ImportNameMap = std::unordered_map<std::string, std::vector<ImportNameEntry>>;

// values null: a Performance, never a duplicate. duplicate is set only when
// values equal those of an earlier entry of the same key (nothing is added
// then and the name comes back unchanged).
std::string UniqueImportName(ImportNameMap& map, const std::string& name, const VoiceParams* values,
                             bool& duplicate);

}  // namespace vzor
