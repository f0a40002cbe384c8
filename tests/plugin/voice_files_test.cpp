// Voice file documents: the text the builders write, how values are read
// back into the parameters and into arrays, and the patch volume.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "common/file_io.h"
#include "engine/voice_params.h"
#include "plugin_fixture.h"
#include "presets/preset_library.h"

namespace vzor {
namespace {

using nlohmann::json;
using test::PluginHost;

// The file text of a voice document, formatted here by hand: members in byte
// order, two blanks per level, integers bare, reals with a fraction.
std::string ExpectedText(const std::map<std::string, int>& voice, const std::map<std::string, std::string>& effects,
                         const std::string& name, const std::string& version, const std::string& volume) {
  // The top-level members are spelled out in sorted order (createdWith, effects, format,
  // formatVersion, kind, name, patch, voice), so a new member must be inserted at its sorted
  // place. The effect values and the volume arrive as finished text, which leaves the formatting
  // of reals to the caller.
  std::string t = "{\n  \"createdWith\": {\n    \"name\": \"Kelvorin\",\n    \"version\": \"" + version + "\"\n  },\n";
  t += "  \"effects\": {\n";
  size_t n = 0;
  // The map iterates in key order, the same order the file uses. The counter goes up once per
  // entry and leaves the comma off the last one.
  for (const auto& [key, value] : effects) t += "    \"" + key + "\": " + value + (++n < effects.size() ? ",\n" : "\n");
  t += "  },\n  \"format\": \"com.kelvorin.voice\",\n  \"formatVersion\": 1,\n  \"kind\": \"voice\",\n";
  t += "  \"name\": \"" + name + "\",\n  \"patch\": {\n    \"volumeDb\": " + volume + "\n  },\n  \"voice\": {\n";
  // Without this reset the count would start at effects.size() and the commas would stop before
  // the last voice entry.
  n = 0;
  for (const auto& [key, value] : voice)
    t += "    \"" + key + "\": " + std::to_string(value) + (++n < voice.size() ? ",\n" : "\n");
  return t + "  }\n}\n";
}

// Filled by parameter index but sorted by JSON key, so the text does not follow the index order.
std::map<std::string, int> DefaultVoice() {
  std::map<std::string, int> voice;
  for (int i = 0; i < kVoiceParamCount; ++i) voice[VoiceParamJsonKey(i)] = VoiceParamDefault(i);
  return voice;
}

// 45 entries: five slots counted from 1, each with a type and p0 to p7. The zeros are text with a
// fraction because the file writes effect values as reals.
std::map<std::string, std::string> ZeroEffects() {
  std::map<std::string, std::string> effects;
  for (int slot = 1; slot <= 5; ++slot) {
    effects["fx" + std::to_string(slot) + ".type"] = "0.0";
    for (int p = 0; p < 8; ++p) effects["fx" + std::to_string(slot) + ".p" + std::to_string(p)] = "0.0";
  }
  return effects;
}

// Compared byte for byte. The version is a literal here, not kVersionText as in the next test, so
// the embedded text keeps 0.1.0 whatever the program's own version is.
TEST(VoiceDocuments, EmbeddedInitVoiceIsTheTableDefaults) {
  EXPECT_EQ(VoiceDocument::BuiltinInitVoiceText(), ExpectedText(DefaultVoice(), ZeroEffects(), "Init", "0.1.0", "0.0"));
  // The 25 values that are not 0.
  int nonZero = 0;
  for (const auto& [key, value] : DefaultVoice()) nonZero += value != 0;
  EXPECT_EQ(nonZero, 25);
}

TEST(VoiceDocuments, Tx81zVoiceTextWithDefaultEffects) {
  PluginHost p;
  VoiceParams voice;
  DefaultVoiceParams(voice);
  const json document = VoiceDocument::FromTx81zVoice(p.plug(), voice, "Init");
  std::map<std::string, std::string> effects;
  // Kept in a local so that begin() and end() below belong to the same object.
  const json defaults = p.plug().GetDefaultEffectsJson();
  for (auto item = defaults.begin(); item != defaults.end(); ++item) {
    const std::string key = item.key();
    const json& value = item.value();
    char text[32];
    // Shortest form that reads back to the same double, with a fraction.
    for (int digits = 1; digits <= 17; ++digits) {
      // Tries one significant digit, then two, and so on: 0.5 stops at the first, 1/3 needs 16.
      // Seventeen are enough for any finite double, so the loop leaves a text that reads back
      // exactly.
      snprintf(text, sizeof text, "%.*g", digits, value.get<double>());
      if (std::stod(text) == value.get<double>()) break;
    }
    std::string s = text;
    // A whole number such as "0" becomes "0.0"; "0.5" and "1e-05" stay as they are.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    effects[key] = s;
  }
  char volume[32];
  snprintf(volume, sizeof volume, "%.1f", p.plug().PatchVolumeDefaultDb());
  EXPECT_EQ(SerializeJsonDocument(document), ExpectedText(DefaultVoice(), effects, "Init", kVersionText, volume));
}

TEST(VoiceDocuments, CurrentVoiceIsReadBackRoundedAndNamesAreCut) {
  PluginHost p;
  p.SetFromUi(OperatorParamIndex(1, kOpOutputLevel), 57);
  p.SetFromUi(kTranspose, 30);
  p.SetFromUi(kParamPatchVolume, -6.0);
  const json document = VoiceDocument::FromCurrentVoice(p.plug(), "Fourteen chars");
  EXPECT_EQ(document["voice"]["op1.output_level"], 57);
  // The comparison above would also pass for 57.0, since the JSON library compares integers and
  // reals by value; only this check pins the stored type.
  EXPECT_TRUE(document["voice"]["op1.output_level"].is_number_integer());
  EXPECT_EQ(document["voice"]["voice.transpose"], 30);
  EXPECT_EQ(document["patch"]["volumeDb"], -6.0);
  EXPECT_EQ(document["name"], "Fourteen c");
  EXPECT_EQ(document["effects"], p.plug().GetEffectsJson());
  // A cut inside a character stops before it: "Glockenspi" + "é" would be 11.
  EXPECT_EQ(VoiceDocument::StoredName("Glockené"), "Glockené");
  // The limit is 10 bytes, not characters: nine letters plus the two bytes of "é" make 11, so the
  // whole character goes.
  EXPECT_EQ(VoiceDocument::StoredName("Glockenspé"), "Glockensp");
  EXPECT_EQ(VoiceDocument::StoredName("Glockenspié"), "Glockenspi");
  // The three-byte character would end at byte 12. The name ends before it, and the "!" that
  // follows is not moved up into the free byte.
  EXPECT_EQ(VoiceDocument::StoredName("Glockensp\xE2\x82\xAC!"), "Glockensp");
}

TEST(VoiceDocuments, ValuesReadIntoArraysAndParameters) {
  struct Case {
    const char* what;
    json voice;
    int index;
    int array;         // ReadVoiceArray
    double parameter;  // the parameter after ApplyVoiceValues
    double echoed;     // the real value whose normalised form the reply carries
  };
  const int level = OperatorParamIndex(1, kOpOutputLevel);
  // The array and the parameter have separate columns because the two readers differ on 1e300: the
  // array gets 0, the parameter stops at its maximum of 99. A missing key, a string or a document
  // that is no object gives the default in both.
  const Case cases[] = {
      {"missing", json::object(), OperatorParamIndex(3, kOpDetune), 3, 3, 3},
      {"above range", {{"voice.transpose", 60}}, kTranspose, 48, 48, 48},
      {"real", {{"op1.output_level", 98.6}}, level, 99, 99, 98.6},  // the kit stores the step
      {"below range", {{"op1.output_level", -0.5}}, level, 0, 0, 0},
      {"huge", {{"op1.output_level", 1e300}}, level, 0, 99, 99},
      {"string", {{"op1.output_level", "12"}}, level, 99, 99, 99},
      {"not an object", json::array({1, 2}), level, 99, 99, 99},
  };
  PluginHost p;
  for (const Case& c : cases) {
    VoiceParams array;
    VoiceDocument::ReadVoiceArray(array, c.voice);
    EXPECT_EQ(array[static_cast<size_t>(c.index)], c.array) << c.what;
    p.SetFromUi(c.index, 1);  // away from the default, to see the default come back
    json reply = json::object();
    // All 104 values are applied and echoed even when the document holds one key or none, so
    // nothing of the previous case survives in the shared plug-in.
    EXPECT_EQ(p.plug().ApplyVoiceValues(c.voice, reply), 104);
    EXPECT_EQ(reply.size(), 104u);
    EXPECT_DOUBLE_EQ(p.plug().GetParam(c.index)->Value(), c.parameter) << c.what;
    // The reply is keyed by the parameter index as decimal text. For 98.6 it carries the
    // normalised form of 98.6, although the parameter itself holds 99.
    EXPECT_DOUBLE_EQ(reply[std::to_string(c.index)].get<double>(), p.plug().GetParam(c.index)->ToNormalized(c.echoed))
        << c.what;
  }
}

TEST(VoiceDocuments, RecognisedDocumentsAndPatchVolume) {
  json document = json::parse(VoiceDocument::BuiltinInitVoiceText());
  // A higher format version does not stop a document from being recognised.
  document["formatVersion"] = 2;
  EXPECT_TRUE(VoiceDocument::IsVoiceDocument(document));
  document["kind"] = "Voice";
  EXPECT_FALSE(VoiceDocument::IsVoiceDocument(document));
  document.erase("format");
  // The kind is put back so that the missing format alone causes the refusal.
  document["kind"] = "voice";
  EXPECT_FALSE(VoiceDocument::IsVoiceDocument(document));

  PluginHost p;
  const kit::IParam* volume = p.plug().GetParam(kParamPatchVolume);
  EXPECT_EQ(VoiceDocument::PatchVolumeDb(p.plug(), json::object()), volume->GetDefault());
  // A number written as a string is not converted but counts as missing; the next case shows that
  // a real number out of range is clamped instead.
  EXPECT_EQ(VoiceDocument::PatchVolumeDb(p.plug(), {{"patch", {{"volumeDb", "3"}}}}), volume->GetDefault());
  EXPECT_EQ(VoiceDocument::PatchVolumeDb(p.plug(), {{"patch", {{"volumeDb", 40}}}}), volume->GetMax());
  EXPECT_EQ(VoiceDocument::PatchVolumeDb(p.plug(), {{"patch", {{"volumeDb", -2.5}}}}), -2.5);
}

TEST(VoiceDocuments, SetPatchVolumeIsNotTheUsersEdit) {
  PluginHost p;
  p.plug().SetPerformanceActiveUi(true);  // where an edit would count
  // Cleared after the switch to the Performance, so that the flag read below can only come from
  // the calls that follow.
  p.plug().ClearPerformanceEffectsEdited();
  json reply = json::object();
  for (double db : {6.0, -12.0}) {
    p.plug().SetPatchVolume(db, &reply);
    EXPECT_DOUBLE_EQ(p.plug().PatchVolumeDb(), db);
    // The literal key pins the parameter's index in the reply. If it were absent, operator[] would
    // insert null and the comparison would fail.
    EXPECT_EQ(reply["106"], p.plug().GetParam(kParamPatchVolume)->ToNormalized(db));
  }
  EXPECT_FALSE(p.plug().PerformanceEffectsEdited());
  // The same change made by the user counts.
  p.SetFromUi(kParamPatchVolume, 3.0);
  // Shows that the flag can be raised in this very state, without which the check for false above
  // would prove nothing.
  EXPECT_TRUE(p.plug().PerformanceEffectsEdited());
}

}  // namespace
}  // namespace vzor
