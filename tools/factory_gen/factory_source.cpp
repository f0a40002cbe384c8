/*
 * Builds the factory library's voice and Performance documents from a folder of JSON sources, and
 * refuses a source that breaks a rule instead of repairing it. The sources are first read and
 * sorted by kind, then the voices are built, then the Performances, whose parts look up finished
 * voices by folder and name. That order is required: the map of voices filled by the first step is
 * what the second one reads. Checks that fail throw a SourceError naming the file and, where
 * known, the entry, so one mistake stops the whole build.
 */
#include "tools/factory_gen/factory_source.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/file_io.h"
#include "dsp/effect_type.h"
#include "dsp/fx_block.h"
#include "engine/voice_params.h"
#include "performance/performance_state.h"
#include "presets/preset_library.h"
#include "sysex/performance_file.h"

namespace vzor::factory {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The folder whose presets may carry tags. The text is compared with a source's "folder", so both
// must match exactly.
constexpr const char* kContributor = "- Kelvorin Sound Team";

// The shape the synchronisation and its log count on.
const std::map<std::string, int> kVoiceCounts{
    {kContributor, 46},     {"Bass", 61},          {"Bowed String", 10},  {"Brass & Poly", 32},
    {"Keyboard", 50},       {"Lead", 49},          {"Mallet & Bell", 52}, {"Pad & Strings", 35},
    {"Plucked String", 27}, {"SE & Percussions", 26}, {"Woodwinds", 21}};
// The counts are exact, for voices and Performances alike: a missing folder, or a list one entry
// too long or too short, stops the build. Adding or removing a preset means changing its count
// here as well.
const std::map<std::string, int> kPerformanceCounts{
    {kContributor, 6}, {"Brass & Poly", 2}, {"Keyboard", 2}, {"Pad & Strings", 4}};
// The categories a tag may name. They are not the same as the voice folders: "Seq & Arp" is a tag
// without a folder, and "Woodwinds" a folder without a tag.
const std::set<std::string> kTagNames{"Bass",          "Bowed String",  "Brass & Poly",   "Keyboard",
                                      "Lead",          "Mallet & Bell", "Pad & Strings",  "Plucked String",
                                      "SE & Percussions", "Seq & Arp"};
// Effect types by the names the type parameter shows.
const std::map<std::string, int> kEffectTypes{
    {"Off", dsp::kEffectOff},          {"Synth Chorus", dsp::kEffectSynthChorus},
    {"Studio Chorus", dsp::kEffectStudioChorus}, {"Digital Chorus", dsp::kEffectDigitalChorus},
    {"Delay", dsp::kEffectDelay},      {"Phaser", dsp::kEffectPhaser},
    {"Flanger", dsp::kEffectFlanger},  {"EQ", dsp::kEffectEq},
    {"Compressor", dsp::kEffectCompressor}, {"Distortion", dsp::kEffectDistortion},
    {"Reverb", dsp::kEffectReverb},    {"Pitch Chorus", dsp::kEffectPitchChorus},
    {"Arpeggiator", dsp::kEffectArpeggiator}};

// Where a message points: the source file and the entry in it.
struct Where {
  std::string file;
  // Left empty when the message concerns the source as a whole; fail() then leaves out the quoted
  // part.
  std::string entry;
  // Does not return, so the checks below go on after it without an else and may rely on the tested
  // condition.
  [[noreturn]] void fail(const std::string& what) const {
    throw SourceError(file + (entry.empty() ? "" : ": \"" + entry + "\"") + ": " + what);
  }
};

// A misspelt key would otherwise go unnoticed and leave its value at the default. Keys that are
// absent are accepted here; whether one is required is up to the caller.
void CheckKeys(const json& object, const std::set<std::string>& allowed, const Where& where, const char* what) {
  if (!object.is_object()) where.fail(std::string(what) + " is not an object");
  for (const auto& [key, value] : object.items()) {
    if (!allowed.count(key)) where.fail(std::string("unknown key \"") + key + "\" in " + what);
  }
}

// Checks the optional "sound" notes of a source or an entry. The three sets name the keys that
// must hold a boolean, a number or a text, and a key in none of them is refused. The notes are
// checked for their form and do not reach the built documents.
void CheckSoundMarks(const json& owner, const std::set<std::string>& flags, const std::set<std::string>& numbers,
                     const std::set<std::string>& texts, const Where& where) {
  const auto it = owner.find("sound");
  if (it == owner.end()) return;
  std::set<std::string> allowed = flags;
  allowed.insert(numbers.begin(), numbers.end());
  allowed.insert(texts.begin(), texts.end());
  CheckKeys(*it, allowed, where, "\"sound\"");
  for (const auto& [key, value] : it->items()) {
    if (flags.count(key) && !value.is_boolean()) where.fail("\"sound\" \"" + key + "\" is not true or false");
    if (numbers.count(key) && !value.is_number()) where.fail("\"sound\" \"" + key + "\" is not a number");
    if (texts.count(key) && !value.is_string()) where.fail("\"sound\" \"" + key + "\" is not a text");
  }
}

// Whether value is a whole number of steps (within rounding of the figure
// written in the source).
bool OnGrid(double value, double step) {
  // The tolerance is counted in steps, not in the value's unit. With a step of 0.5, 3.5 is 7 steps
  // and passes, while 3.3 is 6.6 steps, 0.4 away from the nearest whole one.
  const double steps = value / step;
  return std::fabs(steps - std::round(steps)) < 1e-6;
}

// A stream prints 0.5 as "0.5", where std::to_string would give "0.500000".
std::string Figure(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// Returns the fallback for an absent key without checking it against the range, so the caller must
// pass a fitting one. A number written as 1.0 is not an integer here and is refused.
int IntegerIn(const json& object, const std::string& key, int lo, int hi, const Where& where, int fallback) {
  const auto it = object.find(key);
  if (it == object.end()) return fallback;
  if (!it->is_number_integer()) where.fail("\"" + key + "\" is not an integer");
  // Read as 64 bits before the range test: 4294967297 cast straight to a 32-bit int would become 1
  // and could pass.
  const long long value = it->get<long long>();
  if (value < lo || value > hi) {
    where.fail("\"" + key + "\" " + std::to_string(value) + " is outside " + std::to_string(lo) + " to " +
               std::to_string(hi));
  }
  return static_cast<int>(value);
}

// Returns the entry's name after checking that it can serve as a file name. The caller keeps the
// set of names across its sources, so a name is unique over the folders of its kind, not just
// within one. Voices and Performances use separate sets and may share a name.
std::string CheckedName(const json& entry, size_t maxBytes, const Where& file, std::set<std::string>& names) {
  const auto it = entry.find("name");
  if (it == entry.end() || !it->is_string()) file.fail("an entry has no name");
  const std::string name = it->get<std::string>();
  // From here on the messages can name the entry; before this, there is only the file to point to.
  const Where where{file.file, name};
  if (name.empty() || name.size() > maxBytes) where.fail("the name must have 1 to " + std::to_string(maxBytes) + " characters");
  for (char c : name) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // Bytes beyond printable ASCII are refused, so the byte limit is also a limit in characters.
    // The test for control bytes comes first because strchr would also find a zero byte, at the
    // end of its list.
    if (byte < 32 || byte > 126 || std::strchr("\"*/:<>?\\|", c)) where.fail("the name has a character files cannot hold");
  }
  if (name.front() == ' ' || name.back() == ' ' || name.back() == '.') where.fail("the name starts or ends with a blank or dot");
  if (!names.insert(name).second) where.fail("the name is used twice");
  return name;
}

// Fills the flat block of effect values from the entry's keys. Keys left out stay at 0.0, and an
// entry without "effects" gives a block of zeros.
FxBlock Effects(const json& entry, const Where& where) {
  FxBlock block{};
  const auto it = entry.find("effects");
  if (it == entry.end()) return block;
  if (!it->is_object()) where.fail("\"effects\" is not an object");
  for (const auto& [key, value] : it->items()) {
    int slot = -1, k = -1;
    // Finds the slot and parameter by building the possible keys with MakeFxParamKey and
    // comparing, so the spelling of the keys is defined in one place.
    for (int s = 0; s < 5 && slot < 0; ++s) {
      for (int j = 0; j < kFxParamsPerSlot; ++j) {
        if (MakeFxParamKey(s, j) == key) {
          slot = s;
          k = j;
          break;
        }
      }
    }
    if (slot < 0) where.fail("unknown effect key \"" + key + "\"");
    // The slots lie one after the other, kFxParamsPerSlot values each, with the effect type first.
    double& target = block[static_cast<size_t>(slot * kFxParamsPerSlot + k)];
    if (k == 0) {
      if (!value.is_string() || !kEffectTypes.count(value.get<std::string>())) {
        where.fail("\"" + key + "\" names no effect type");
      }
      // The type is stored as a fraction of 15, so type number 3 becomes 0.2. The other parameters
      // are already written as 0 to 1 in the source.
      target = kEffectTypes.at(value.get<std::string>()) / 15.0;
    } else {
      if (!value.is_number()) where.fail("\"" + key + "\" is not a number");
      const double v = value.get<double>();
      if (!(v >= 0.0 && v <= 1.0)) where.fail("\"" + key + "\" is outside 0 to 1");
      if (!OnGrid(v, kFxValueStep)) where.fail("\"" + key + "\" " + Figure(v) + " is off its grid of " + Figure(kFxValueStep));
      target = v;
    }
  }
  return block;
}

// An entry without the key plays at 0 dB.
double PatchVolume(const json& entry, const Where& where) {
  const auto it = entry.find("patchVolumeDb");
  if (it == entry.end()) return 0.0;
  if (!it->is_number()) where.fail("\"patchVolumeDb\" is not a number");
  const double db = it->get<double>();
  // The Patch Volume parameter's own range: a value past it would be clamped
  // silently on loading and the sound would not be the one designed.
  if (!(db >= -12.0 && db <= 12.0)) where.fail("\"patchVolumeDb\" is outside -12 to 12");
  // A host shows and writes back the parameter's steps: a value between them
  // would play at one level and come back at another.
  if (!OnGrid(db, kPatchVolumeStepDb)) where.fail("\"patchVolumeDb\" " + Figure(db) + " is off its grid of 0.5 dB");
  return db;
}

// Call this once the document is built, since it writes into it. Exactly one tag is accepted, and
// an entry without tags leaves the document untouched.
void AddTags(json& document, const json& entry, bool contributor, const Where& where) {
  const auto it = entry.find("tags");
  if (it == entry.end()) return;
  if (!contributor) where.fail("only the contributor folder's presets carry tags");
  if (!it->is_array() || it->size() != 1 || !(*it)[0].is_string() || !kTagNames.count((*it)[0].get<std::string>())) {
    where.fail("\"tags\" must hold one category name");
  }
  // Replaces "meta" as a whole instead of adding to it.
  document["meta"] = json{{"tags", *it}};
}

// The Performance effects' data, "effectData": the delay ("time" 0..127,
// "pitchShift" -24..24 semitones a repeat, "feedback" 0..7, "level" 0..99),
// the pan ("direction" 0..1, "select" 0..3, "range" 0..99) and the chord
// table ("chords": per key name "C" .. "B" up to four notes, -24..24
// semitones from the played key). Keys left out keep the unit's defaults
// (no repeat shift, full level, no chord note). The effect that common's
// "effectSelect" chooses must have its data: without it the effect would
// play the defaults, which no one designed.
constexpr const char* kKeyNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Works like IntegerIn, but its messages also name the section, as in "effectData" delay "time".
// The callers pass the value already stored as the fallback, so an absent key changes nothing.
int EffectValue(const json& section, const char* name, const std::string& key, int lo, int hi, const Where& where,
                int fallback) {
  const auto it = section.find(key);
  if (it == section.end()) return fallback;
  const std::string label = std::string("\"effectData\" ") + name + " \"" + key + "\"";
  if (!it->is_number_integer()) where.fail(label + " is not an integer");
  const long long value = it->get<long long>();
  if (value < lo || value > hi) {
    where.fail(label + " " + std::to_string(value) + " is outside " + std::to_string(lo) + " to " + std::to_string(hi));
  }
  return static_cast<int>(value);
}

// Expects out to hold the default effect data and overwrites the bytes the entry gives.
// effectSelect must already be checked to lie in 0..3, because it indexes the table of section
// names. Sections for effects that are not chosen are checked and stored too.
void ReadEffectData(const json& entry, int effectSelect, const Where& where, EffectData& out) {
  // A named object, not a temporary, so that the reference below stays valid when the entry has no
  // "effectData".
  const json none = json::object();
  const auto it = entry.find("effectData");
  const json& data = it == entry.end() ? none : *it;
  CheckKeys(data, {"delay", "pan", "chords"}, where, "\"effectData\"");
  // Indexed by effectSelect: 1 is the delay, 2 the pan, 3 the chords. 0 chooses no effect and
  // needs no data.
  constexpr const char* kSelected[4] = {"", "delay", "pan", "chords"};
  if (effectSelect > 0 && !data.contains(kSelected[effectSelect])) {
    where.fail("\"effectSelect\" " + std::to_string(effectSelect) + " chooses the " +
               (effectSelect == 3 ? "chord" : kSelected[effectSelect]) + " effect, and \"effectData\" has no \"" +
               kSelected[effectSelect] + "\"");
  }
  auto& b = out.bytes;
  if (const auto delay = data.find("delay"); delay != data.end()) {
    CheckKeys(*delay, {"time", "pitchShift", "feedback", "level"}, where, "\"effectData\" delay");
    b[kDelayTime] = static_cast<uint8_t>(EffectValue(*delay, "delay", "time", 0, 127, where, b[kDelayTime]));
    // Stored with 24 added, so -12 semitones becomes 12. The stored default is turned back into
    // semitones for the fallback, and adding 24 again leaves it as it was.
    b[kDelayPitchShift] = static_cast<uint8_t>(
        EffectValue(*delay, "delay", "pitchShift", -24, 24, where, b[kDelayPitchShift] - 24) + 24);
    b[kDelayFeedback] = static_cast<uint8_t>(EffectValue(*delay, "delay", "feedback", 0, 7, where, b[kDelayFeedback]));
    b[kDelayLevel] = static_cast<uint8_t>(EffectValue(*delay, "delay", "level", 0, 99, where, b[kDelayLevel]));
  }
  if (const auto pan = data.find("pan"); pan != data.end()) {
    CheckKeys(*pan, {"direction", "select", "range"}, where, "\"effectData\" pan");
    b[kPanDirection] = static_cast<uint8_t>(EffectValue(*pan, "pan", "direction", 0, 1, where, b[kPanDirection]));
    b[kPanSelect] = static_cast<uint8_t>(EffectValue(*pan, "pan", "select", 0, 3, where, b[kPanSelect]));
    b[kPanRange] = static_cast<uint8_t>(EffectValue(*pan, "pan", "range", 0, 99, where, b[kPanRange]));
  }
  if (const auto chords = data.find("chords"); chords != data.end()) {
    std::set<std::string> keys(std::begin(kKeyNames), std::end(kKeyNames));
    CheckKeys(*chords, keys, where, "\"effectData\" chords (keys C, C#, D ... B)");
    for (int key = 0; key < 12; ++key) {
      const auto notes = chords->find(kKeyNames[key]);
      // A key without a chord is simply left out; an empty list is refused below.
      if (notes == chords->end()) continue;
      const std::string label = std::string("\"effectData\" chord \"") + kKeyNames[key] + "\"";
      if (!notes->is_array() || notes->empty() || notes->size() > 4) where.fail(label + " must hold 1 to 4 notes");
      for (size_t j = 0; j < notes->size(); ++j) {
        const json& note = (*notes)[j];
        // Anything but an integer becomes 99, which lies outside the range, so one test catches
        // both cases; the message shows the note as written.
        const long long value = note.is_number_integer() ? note.get<long long>() : 99;
        if (value < -24 || value > 24) where.fail(label + " note " + note.dump() + " is outside -24 to 24 semitones");
        // Each key has four bytes, and a note is stored with 24 added. The second note of "D", key
        // 2, goes to offset 4 * 2 + 1 = 9 in the table, and a shift of 0 is stored as 24. Places
        // without a note keep their default.
        b[static_cast<size_t>(kChordBytesOffset + 4 * key) + j] = static_cast<uint8_t>(value + 24);
      }
    }
  }
}

// What a Performance part takes over from a factory voice: the full set of values and the name.
// The voices are kept in a map under their path, such as "Bass/Rubber.klv".
struct FactoryVoice {
  VoiceParams values;
  std::string name;
};

json ReadSource(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // Tested after reading, so a file that did not open and one that failed midway both end here. An
  // empty file gets past this and is reported as damaged JSON.
  if (!in) throw SourceError(path.filename().string() + ": cannot be read");
  // Parses without exceptions; a syntax error gives a discarded value, which is turned into a
  // SourceError with the file's name.
  json document = json::parse(text.str(), nullptr, false);
  if (document.is_discarded()) throw SourceError(path.filename().string() + ": damaged JSON");
  return document;
}

// Builds the rows of one voice folder and enters its voices in the shared map for PerformanceRows.
// BuildRows has already made sure that the source is an object with a text as "folder".
void VoiceRows(const json& source, const Where& file, const std::string& version, std::set<std::string>& names,
               std::map<std::string, FactoryVoice>& voices, std::vector<Row>& rows) {
  const std::string folder = source["folder"].get<std::string>();
  if (!kVoiceCounts.count(folder)) file.fail("\"" + folder + "\" is no voice folder of the library");
  const json& list = source["voices"];
  if (!list.is_array()) file.fail("\"voices\" is not an array");
  if (static_cast<int>(list.size()) != kVoiceCounts.at(folder)) {
    file.fail("\"" + folder + "\" holds " + std::to_string(list.size()) + " voices, not " +
              std::to_string(kVoiceCounts.at(folder)));
  }
  std::map<std::string, int> keyIndex;
  // Turns the parameter order around, from key text to index, to look up the keys of the entries.
  for (int i = 0; i < kVoiceParamCount; ++i) keyIndex[VoiceParamJsonKey(i)] = i;
  const bool contributor = folder == kContributor;
  std::vector<std::pair<std::string, VoiceParams>> inFolder;
  for (const json& entry : list) {
    if (!entry.is_object()) file.fail("an entry is not an object");
    const std::string name = CheckedName(entry, 10, file, names);
    const Where where{file.file, name};
    CheckKeys(entry, {"name", "voice", "effects", "patchVolumeDb", "tags", "sound"}, where, "the voice entry");
    CheckSoundMarks(entry, {"pitched", "percussive"}, {"centroidEarly", "centroidLate"}, {"family"}, where);
    VoiceParams values;
    // A source lists just the values that differ from the defaults.
    DefaultVoiceParams(values);
    const json& voice = entry.contains("voice") ? entry["voice"] : json::object();
    if (!voice.is_object()) where.fail("\"voice\" is not an object");
    for (const auto& [key, value] : voice.items()) {
      const auto found = keyIndex.find(key);
      if (found == keyIndex.end()) where.fail("unknown voice key \"" + key + "\"");
      // The key is known to be present, so the fallback of 0 is not used.
      values[static_cast<size_t>(found->second)] =
          IntegerIn(voice, key, VoiceParamMin(found->second), VoiceParamMax(found->second), where, 0);
    }
    // Within a folder two voices must differ in at least 4 values: a copy with three values
    // changed is refused, one with four passes. Effects, volume and name do not count.
    for (const auto& [other, otherValues] : inFolder) {
      int differences = 0;
      for (int i = 0; i < kVoiceParamCount; ++i) differences += values[i] != otherValues[i] ? 1 : 0;
      if (differences < 4) where.fail("differs from \"" + other + "\" in fewer than 4 values");
    }
    // Against the voices of the other folders, only an exact match of the values is refused.
    // Duplicates inside the folder have already failed the test above.
    for (const auto& [path, known] : voices) {
      if (known.values == values) where.fail("has the same values as " + path);
    }
    inFolder.emplace_back(name, values);
    json voiceJson = json::object();
    // The document lists the full set of voice parameters, including those the source left at
    // their defaults.
    for (int i = 0; i < kVoiceParamCount; ++i) voiceJson[VoiceParamJsonKey(i)] = values[static_cast<size_t>(i)];
    json effects = json::object();
    WriteEffectsJson(effects, Effects(entry, where));
    json document = VoiceDocument::Build(std::move(voiceJson), std::move(effects), PatchVolume(entry, where), name,
                                         version.c_str());
    AddTags(document, entry, contributor, where);
    // This path without the leading "Voices/" is what a Performance part must give as its "voice".
    const std::string reference = folder + "/" + name + ".klv";
    voices[reference] = FactoryVoice{values, name};
    rows.push_back({"Voices/" + reference, SerializeJsonDocument(document)});
  }
}

// Builds the rows of one Performance folder. The map must already hold the voices of all folders,
// since a part may refer to any of them.
void PerformanceRows(const json& source, const Where& file, std::set<std::string>& names,
                     const std::map<std::string, FactoryVoice>& voices, std::vector<Row>& rows) {
  const std::string folder = source["folder"].get<std::string>();
  if (!kPerformanceCounts.count(folder)) file.fail("\"" + folder + "\" is no Performance folder of the library");
  const json& list = source["performances"];
  if (!list.is_array()) file.fail("\"performances\" is not an array");
  if (static_cast<int>(list.size()) != kPerformanceCounts.at(folder)) {
    file.fail("\"" + folder + "\" holds " + std::to_string(list.size()) + " Performances, not " +
              std::to_string(kPerformanceCounts.at(folder)));
  }
  for (const json& entry : list) {
    if (!entry.is_object()) file.fail("an entry is not an object");
    const std::string name = CheckedName(entry, kPerformanceNameLength, file, names);
    const Where where{file.file, name};
    CheckKeys(entry, {"name", "parts", "common", "effects", "effectData", "patchVolumeDb", "tags", "octaveTuning"}, where,
              "the Performance entry");
    PerformanceState state;
    state.multiTimbral = false;
    // The name field has a fixed length and is padded with blanks. CheckedName was given the same
    // length as its limit, so the copy below fits.
    std::memset(state.pced.name, ' ', kPerformanceNameLength);
    std::memcpy(state.pced.name, name.data(), name.size());
    // Without "parts" this is a JSON null, which fails the array test below just like a wrong
    // type.
    const json& parts = entry.contains("parts") ? entry["parts"] : json();
    if (!parts.is_array() || parts.empty() || parts.size() > kPartCount) where.fail("\"parts\" must hold 1 to 8 parts");
    int notes = 0;
    for (size_t k = 0; k < parts.size(); ++k) {
      const json& p = parts[k];
      CheckKeys(p, {"voice", "maxNotes", "receiveChannel", "lowNote", "highNote", "detune", "noteShift", "volume",
                    "output", "lfoSelect", "lfoOwn", "pan", "microTune"},
                where, "a part");
      // The parts are filled in order from the first; those beyond the list keep what
      // PerformanceState starts with.
      PerformancePart& part = state.pced.parts[k];
      // At least 1, so a listed part cannot be silenced by a note count of 0.
      part.maxNotes = static_cast<uint8_t>(IntegerIn(p, "maxNotes", 1, kMaxPerformanceNotes, where, 1));
      part.receiveChannel = static_cast<uint8_t>(IntegerIn(p, "receiveChannel", 0, 16, where, 0));
      part.lowNote = static_cast<uint8_t>(IntegerIn(p, "lowNote", 0, 127, where, 0));
      part.highNote = static_cast<uint8_t>(IntegerIn(p, "highNote", 0, 127, where, 127));
      part.detune = static_cast<uint8_t>(IntegerIn(p, "detune", 0, 14, where, 7));
      part.noteShift = static_cast<uint8_t>(IntegerIn(p, "noteShift", 0, 48, where, 24));
      part.volume = static_cast<uint8_t>(IntegerIn(p, "volume", 0, 99, where, 99));
      part.output = static_cast<uint8_t>(IntegerIn(p, "output", 0, 3, where, 3));
      part.lfoSelect = static_cast<uint8_t>(IntegerIn(p, "lfoSelect", 0, 3, where, 3));
      part.microTune = static_cast<uint8_t>(IntegerIn(p, "microTune", 0, 1, where, 0));
      state.pan[k] = static_cast<int8_t>(IntegerIn(p, "pan", -100, 100, where, 0));
      // Checked before value() below, which would throw the JSON library's own type error, without
      // the file and entry.
      if (p.contains("lfoOwn") && !p["lfoOwn"].is_boolean()) where.fail("\"lfoOwn\" is not true or false");
      state.lfoOwn[k] = p.value("lfoOwn", true);
      // Equal limits are allowed and give a range of one key.
      if (part.lowNote > part.highNote) where.fail("a part's key range is empty");
      // Output 0 is exempt from this test; 1 to 3 must be the output that PanToOutput derives from
      // the pan.
      if (part.output != 0 && part.output != PanToOutput(state.pan[k])) {
        where.fail("part " + std::to_string(k + 1) + "'s pan " + std::to_string(state.pan[k]) +
                   " is not heard with its output " + std::to_string(part.output) +
                   ": the output setting takes precedence");
      }
      notes += part.maxNotes;
      if (!p.contains("voice") || !p["voice"].is_string()) where.fail("a part names no voice");
      const std::string reference = p["voice"].get<std::string>();
      const auto voice = voices.find(reference);
      if (voice == voices.end()) where.fail("part voice \"" + reference + "\" is no factory voice");
      // The voice's values are copied into the Performance, and the path and name below record
      // where they came from.
      state.partVoices[k] = voice->second.values;
      PartSource& src = state.sources[k];
      // snprintf cuts a text too long for its field and still ends it with a zero.
      std::snprintf(src.path, sizeof src.path, "%s", reference.c_str());
      std::snprintf(src.hardwareName, sizeof src.hardwareName, "%s", voice->second.name.c_str());
      src.edited = false;
    }
    // Every factory Performance fits the default Polyphony.
    if (notes > 16) where.fail("its parts take " + std::to_string(notes) + " notes, more than 16");
    const json& common = entry.contains("common") ? entry["common"] : json::object();
    CheckKeys(common, {"assignMode", "effectSelect", "microTuneTable", "microTuneKey"}, where, "\"common\"");
    state.pced.assignMode = static_cast<uint8_t>(IntegerIn(common, "assignMode", 0, 1, where, 0));
    state.pced.effectSelect = static_cast<uint8_t>(IntegerIn(common, "effectSelect", 0, 3, where, 0));
    state.pced.microTuneTable = static_cast<uint8_t>(IntegerIn(common, "microTuneTable", 0, 12, where, 0));
    state.pced.microTuneKey = static_cast<uint8_t>(IntegerIn(common, "microTuneKey", 0, 11, where, 0));
    // Comes after "common" has been read, because the chosen effect decides which data must be
    // there.
    ReadEffectData(entry, state.pced.effectSelect, where, state.effect);
    // A user octave tuning: the key codes of the keys C to B of the octave of note 60.
    if (const auto tuning = entry.find("octaveTuning"); tuning != entry.end()) {
      if (!tuning->is_array() || tuning->size() != 12) where.fail("\"octaveTuning\" must hold the twelve keys' key codes");
      for (int key = 0; key < 12; ++key) {
        const json& code = (*tuning)[static_cast<size_t>(key)];
        // Anything but an integer becomes -1 and fails the range test. That test keeps the cast to
        // int from changing the number; SetEntry then decides whether it is a usable key code.
        const long long value = code.is_number_integer() ? code.get<long long>() : -1;
        if (value < 0 || value > 0xFFFF || !state.tuning.SetEntry(kOctaveTable, key, static_cast<int>(value))) {
          where.fail("\"octaveTuning\" key " + std::to_string(key) + " is no key code of 832 to 6975");
        }
      }
    }
    json document;
    // The state is checked first, so an invalid one is not written at all.
    if (!PerformanceState::IsValid(state) || !WritePerformanceJson(state, document)) where.fail("is no valid Performance");
    json effects = json::object();
    WriteEffectsJson(effects, Effects(entry, where));
    // Effects and patch volume come straight from the entry, not from the state, and are put into
    // the document that WritePerformanceJson has filled.
    document["effects"] = std::move(effects);
    document["patch"] = VoiceDocument::PatchJson(PatchVolume(entry, where));
    AddTags(document, entry, folder == kContributor, where);
    rows.push_back({"Performances/" + folder + "/" + name + ".klp", SerializeJsonDocument(document)});
  }
}

}  // namespace

// Reads and groups all sources before building a row, so a missing or doubled folder is reported
// ahead of problems inside the entries. The folder is not searched recursively.
std::vector<Row> BuildRows(const fs::path& sources, const std::string& version) {
  std::vector<fs::path> files;
  for (const auto& item : fs::directory_iterator(sources)) {
    if (item.path().extension() == ".json") files.push_back(item.path());
  }
  // A directory is listed in no fixed order. Sorting makes the rows, and the mistake that is
  // reported first, the same on each run.
  std::sort(files.begin(), files.end());
  std::vector<std::pair<fs::path, json>> voiceSources, performanceSources;
  std::set<std::string> voiceFolders, performanceFolders;
  for (const fs::path& path : files) {
    json source = ReadSource(path);
    const Where file{path.filename().string(), ""};
    if (!source.is_object()) file.fail("is not an object");
    const std::string kind = source.value("kind", "");
    if (kind != "voices" && kind != "performances") file.fail("\"kind\" must be \"voices\" or \"performances\"");
    // Allowing kind as a key lets a source hold the list of its own kind: "performances" in a
    // voices source is an unknown key.
    CheckKeys(source, {"kind", "folder", kind, "sound"}, file, "the source");
    CheckSoundMarks(source, {"redesigned"}, {"loudnessLufs"}, {}, file);
    if (!source.contains("folder") || !source["folder"].is_string()) file.fail("\"folder\" is not a text");
    // Folders are counted separately by kind, so "Keyboard" may have one source for voices and one
    // for Performances.
    auto& seen = kind == "voices" ? voiceFolders : performanceFolders;
    if (!seen.insert(source["folder"].get<std::string>()).second) file.fail("its folder has another source too");
    (kind == "voices" ? voiceSources : performanceSources).emplace_back(path, std::move(source));
  }
  // Finds folders without a source. The opposite case, a source with an unknown folder, is refused
  // when its rows are built.
  for (const auto& [folder, count] : kVoiceCounts) {
    if (!voiceFolders.count(folder)) throw SourceError("no source holds the voices of \"" + folder + "\"");
  }
  for (const auto& [folder, count] : kPerformanceCounts) {
    if (!performanceFolders.count(folder)) throw SourceError("no source holds the Performances of \"" + folder + "\"");
  }
  std::vector<Row> voiceRows, performanceRows;
  // Shared by the sources of one kind, which is what makes names unique across folders.
  std::set<std::string> voiceNames, performanceNames;
  std::map<std::string, FactoryVoice> voices;
  for (const auto& [path, source] : voiceSources) {
    VoiceRows(source, Where{path.filename().string(), ""}, version, voiceNames, voices, voiceRows);
  }
  for (const auto& [path, source] : performanceSources) {
    PerformanceRows(source, Where{path.filename().string(), ""}, performanceNames, voices, performanceRows);
  }
  // The Performances come first in the result although they are built last.
  std::vector<Row> rows = std::move(performanceRows);
  rows.insert(rows.end(), voiceRows.begin(), voiceRows.end());
  return rows;
}

}  // namespace vzor::factory
