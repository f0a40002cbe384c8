// Voice file documents: building, recognising and reading them. The parts
// that read the plug-in's parameters are in plugin/kelvorin_voice_files.cpp.

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/file_io.h"
#include "dsp/fx_block.h"
#include "presets/preset_library.h"
#include "presets/preset_tags.h"

namespace vzor {

nlohmann::json VoiceDocument::PatchJson(double volumeDb) { return nlohmann::json{{"volumeDb", volumeDb}}; }

// The limit counts bytes, not characters. Nine ASCII letters and "é" make 11 bytes: the cut at 10
// falls on the second byte of "é", moves back to 9 and leaves the nine letters.
std::string VoiceDocument::StoredName(const std::string& name) {
  constexpr size_t kMaxBytes = 10;
  if (name.size() <= kMaxBytes) return name;
  size_t cut = kMaxBytes;
  // Back to the start of the character the cut would split.
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

// The "format" and "kind" values are the ones PresetTags::IsVoiceDocument compares, so changing
// either here makes new files unrecognisable as voices. Both JSON arguments are taken by value and
// moved in.
nlohmann::json VoiceDocument::Build(nlohmann::json voice, nlohmann::json effects, double patchVolumeDb,
                                    const std::string& name, const char* version) {
  return nlohmann::json{{"createdWith", {{"name", "Kelvorin"}, {"version", version}}},
                        {"effects", std::move(effects)},
                        {"format", "com.kelvorin.voice"},
                        {"formatVersion", 1},
                        {"kind", "voice"},
                        {"name", StoredName(name)},
                        {"patch", PatchJson(patchVolumeDb)},
                        {"voice", std::move(voice)}};
}

bool VoiceDocument::IsVoiceDocument(const nlohmann::json& document) { return PresetTags::IsVoiceDocument(document); }

// Sets every parameter whatever the input: a missing or non-numeric member gets its default, and a
// voice that is not an object gives defaults throughout.
void VoiceDocument::ReadVoiceArray(VoiceParams& out, const nlohmann::json& voice) {
  for (int i = 0; i < kVoiceParamCount; ++i) {
    int value = VoiceParamDefault(i);
    if (voice.is_object()) {
      const auto member = voice.find(VoiceParamJsonKey(i));
      if (member != voice.end() && member->is_number()) {
        const double real = member->get<double>();
        const double rounded = std::round(real);  // halves away from zero
        // The range is tested before the cast because converting a double that does not fit an int
        // is undefined. 2.5 becomes 3, while 1e12 becomes 0.
        value = std::isfinite(rounded) && rounded >= std::numeric_limits<int32_t>::min() &&
                        rounded <= std::numeric_limits<int32_t>::max()
                    ? static_cast<int>(rounded)
                    : 0;
      }
    }
    // Clamping comes last so that it also covers the 0 used for numbers out of range.
    out[static_cast<size_t>(i)] = std::clamp(value, VoiceParamMin(i), VoiceParamMax(i));
  }
}

const std::string& VoiceDocument::BuiltinInitVoiceText() {
  // Built once on first use, so the returned reference stays valid for later callers.
  static const std::string text = [] {
    nlohmann::json voice = nlohmann::json::object();
    for (int i = 0; i < kVoiceParamCount; ++i) voice[VoiceParamJsonKey(i)] = VoiceParamDefault(i);
    nlohmann::json effects = nlohmann::json::object();
    WriteEffectsJson(effects, FxBlock{});
    return SerializeJsonDocument(Build(std::move(voice), std::move(effects), 0.0, "Init", "0.1.0"));
  }();
  return text;
}

}  // namespace vzor
