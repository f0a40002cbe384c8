#include "presets/preset_library.h"

namespace vzor {

nlohmann::json VoiceDocument::PatchJson(double volumeDb) { return nlohmann::json{{"volumeDb", volumeDb}}; }

// Voice documents are not built yet: callers get an empty document.

nlohmann::json VoiceDocument::FromCurrentVoice(const Kelvorin&, const std::string&) {
  return nlohmann::json::object();
}

nlohmann::json VoiceDocument::FromTx81zVoice(const Kelvorin&, const VoiceParams&, const std::string&) {
  return nlohmann::json::object();
}

}  // namespace vzor
