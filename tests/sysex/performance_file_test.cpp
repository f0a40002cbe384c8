/*
 * Writes Performance states to JSON documents and reads them back, expecting either the same state
 * byte for byte or a refusal that leaves the output alone. A document holds the state twice over:
 * a data array with the unit's own records, and a layer with what those cannot express, such as
 * larger note counts and pans between the sides. The tests edit one valid document in many ways,
 * drop its optional members, send random valid states through the round trip and compare the
 * default state with a stored file. Written and Reads wrap the two directions and carry part of
 * the checks themselves.
 */
#include "sysex/performance_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "common/file_io.h"
#include "engine/voice_params.h"
#include "support/temp_env.h"
#include "sysex/tx81z_records.h"

namespace vzor {
namespace {

using nlohmann::json;

// Without the environment variable the data folder is looked for under the working directory.
std::filesystem::path DataDir() {
  const char* dir = std::getenv("KELVORIN_TEST_DATA");
  return std::filesystem::path(dir ? dir : ".") / "data";
}

// Compares whole objects, so bytes left behind a text's terminator count as a difference just like
// any field.
bool SameState(const PerformanceState& a, const PerformanceState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A state with three parts of 8, 4 and 4 notes and some of everything the
// layer carries.
PerformanceState ThreeParts() {
  // The counts add up to 16, which is more than the unit's 8, so the PCED can hold only a reduced
  // version of them. Part 1 pairs output 1 with a pan of -100, the values that belong together.
  PerformanceState s;
  s.pced.parts[0].maxNotes = 8;
  s.pced.parts[1].maxNotes = 4;
  s.pced.parts[2].maxNotes = 4;
  s.pced.parts[1].output = 1;
  s.pan[1] = -100;
  std::strcpy(s.sources[0].path, "Voices/Bass/Deep.klv");
  std::strcpy(s.sources[2].hardwareName, "E.PIANO  1");
  s.sources[2].edited = true;
  s.lfoOwn[1] = true;
  s.multiTimbral = false;
  s.programTable[5] = 170;
  return s;
}

// A refused write is reported as a failure here, and the caller goes on with a null document.
json Written(const PerformanceState& s) {
  json doc;
  EXPECT_TRUE(WritePerformanceJson(s, doc));
  return doc;
}

// Reading into a sentinel state: a refusal must leave it untouched.
bool Reads(const json& doc, PerformanceState* read = nullptr) {
  PerformanceState sentinel;
  // The mark sits in the last part's path, so the output differs from a default state and a reader
  // that resets it before refusing is noticed.
  std::strcpy(sentinel.sources[7].path, "sentinel");
  PerformanceState out = sentinel;
  const bool ok = ReadPerformanceJson(doc, out);
  if (!ok) { EXPECT_TRUE(SameState(out, sentinel)) << "a refused read wrote its output"; }
  if (read) *read = out;
  return ok;
}

TEST(PerformanceFile, RefusesAndAcceptsDocuments) {
  // Each case changes a fresh copy of this accepted document, so a refusal can come only from that
  // one change.
  const json base = Written(ThreeParts());
  struct Case {
    const char* what;
    std::function<void(json&)> change;
    bool accepted;
  };
  // The data array has 1281 elements: a header of 4, the PCED from 4 with 12 per part, the effect
  // from 114, the voices from 169 and the tuning tables at the end. For the PCED case, element 4 +
  // 2 * 12 is part 2's count; raising it from 2 to 3 gives 4 + 2 + 3 = 9, one over the unit's 8,
  // and the larger counts in the layer do not excuse that. The layer itself may total 32: 8 + 4 +
  // 4 + 16 passes and 17 in the last place fails. Numbers must be JSON integers, so 1.0 and 3.0
  // are refused.
  const Case cases[] = {
      {"unchanged", [](json&) {}, true},
      {"format 2", [](json& d) { d["format"] = 2; }, false},
      {"format \"1\"", [](json& d) { d["format"] = "1"; }, false},
      {"format 1.0", [](json& d) { d["format"] = 1.0; }, false},
      {"no format", [](json& d) { d.erase("format"); }, false},
      {"no data", [](json& d) { d.erase("data"); }, false},
      {"data of 1280", [](json& d) { d["data"].erase(d["data"].size() - 1); }, false},
      {"data of 1282", [](json& d) { d["data"].push_back(0); }, false},
      {"data element 256", [](json& d) { d["data"][1100] = 256; }, false},
      {"data element -1", [](json& d) { d["data"][1100] = -1; }, false},
      {"data element 3.0", [](json& d) { d["data"][1100] = 3.0; }, false},
      {"data element \"3\"", [](json& d) { d["data"][1100] = "3"; }, false},
      {"header byte 0 not 1", [](json& d) { d["data"][0] = 2; }, false},
      {"controller mode 18", [](json& d) { d["data"][1] = 18; }, false},
      {"controller mode 17", [](json& d) { d["data"][1] = 17; }, true},
      {"pitch bend mode 18", [](json& d) { d["data"][2] = 18; }, false},
      {"table bits 4", [](json& d) { d["data"][3] = 4; }, false},
      {"octave bit without a valid table", [](json& d) { d["data"][3] = 1; }, false},
      {"PCED with 9 notes, layer holding them", [](json& d) { d["data"][4 + 2 * 12] = 3; }, false},
      {"effect byte out of range", [](json& d) { d["data"][114 + 3] = 100; }, false},
      {"voice byte out of range", [](json& d) { d["data"][169 + kAlgorithm] = 8; }, false},
      {"layer maxNotes summing to 33", [](json& d) { d["layer"]["maxNotes"] = {8, 4, 4, 17, 0, 0, 0, 0}; }, false},
      {"layer maxNotes summing to 32", [](json& d) { d["layer"]["maxNotes"] = {8, 4, 4, 16, 0, 0, 0, 0}; }, true},
      {"layer maxNotes of 7", [](json& d) { d["layer"]["maxNotes"].erase(7); }, false},
      {"layer pan 101", [](json& d) { d["layer"]["pan"][0] = 101; }, false},
      {"layer not an object", [](json& d) { d["layer"] = json::array(); }, false},
      {"multiTimbral not a boolean", [](json& d) { d["layer"]["multiTimbral"] = 1; }, false},
      {"lfoOwn of 9", [](json& d) { d["layer"]["lfoOwn"].push_back(true); }, false},
      {"path of 223 bytes", [](json& d) { d["layer"]["voices"][0]["path"] = std::string(223, 'a'); }, true},
      {"path of 224 bytes", [](json& d) { d["layer"]["voices"][0]["path"] = std::string(224, 'a'); }, false},
      // Byte lengths: 112 two-byte characters are 224 bytes.
      {"path of 112 two-byte characters", [](json& d) {
         std::string s;
         for (int i = 0; i < 112; ++i) s += "\xC3\xA4";
         d["layer"]["voices"][0]["path"] = s;
       }, false},
      {"hardwareName of 10 bytes", [](json& d) { d["layer"]["voices"][1]["hardwareName"] = "ABCDEFGHIJ"; }, true},
      {"hardwareName of 11 bytes", [](json& d) { d["layer"]["voices"][1]["hardwareName"] = "ABCDEFGHIJK"; }, false},
      {"voices entry without members", [](json& d) { d["layer"]["voices"][1] = json::object(); }, true},
      {"edited not a boolean", [](json& d) { d["layer"]["voices"][1]["edited"] = 0; }, false},
      {"programTable entry 184", [](json& d) { d["programTable"][3] = 184; }, false},
      {"programTable of 127", [](json& d) { d["programTable"].erase(0); }, false},
      {"unknown members", [](json& d) {
         // Members the reader does not know are ignored whatever their type, so a document with
         // additions still loads.
         d["effects"] = "anything";
         d["patch"] = 5;
         d["meta"] = json::array();
         d["future"] = json::object();
       }, true},
      {"not an object", [](json& d) { d = json::array({1}); }, false},
  };
  for (const Case& c : cases) {
    json doc = base;
    c.change(doc);
    EXPECT_EQ(Reads(doc), c.accepted) << c.what;
  }
}

TEST(PerformanceFile, LayerCarriesTheBudgetAndThePcedItsProjection) {
  const PerformanceState s = ThreeParts();
  const json doc = Written(s);
  // Behind the 4 header elements the counts of parts 0, 1 and 2 stand at 4, 16 and 28.
  const uint8_t pcedNotes[3] = {doc["data"][4].get<uint8_t>(), doc["data"][4 + 12].get<uint8_t>(),
                                doc["data"][4 + 24].get<uint8_t>()};
  // The 16 notes are scaled to the unit's 8, which halves each count.
  EXPECT_EQ(pcedNotes[0], 4);
  EXPECT_EQ(pcedNotes[1], 2);
  EXPECT_EQ(pcedNotes[2], 2);
  EXPECT_EQ(doc["layer"]["maxNotes"], json({8, 4, 4, 0, 0, 0, 0, 0}));
  PerformanceState back;
  ASSERT_TRUE(Reads(doc, &back));
  // The full counts return from the layer; the data array alone would give 4, 2 and 2.
  EXPECT_EQ(back.pced.parts[0].maxNotes, 8);
  EXPECT_EQ(back.pced.parts[1].maxNotes, 4);
  EXPECT_EQ(back.pced.parts[2].maxNotes, 4);
  EXPECT_TRUE(SameState(back, s));
}

TEST(PerformanceFile, DocumentWithoutLayerTakesTheUnitsView) {
  PerformanceState s = ThreeParts();
  s.pced.parts[3].maxNotes = 0;
  // Part 0 keeps the default output 3 and part 1 has 1, so with this one the three audible outputs
  // all occur.
  s.pced.parts[2].output = 2;
  json doc = Written(s);
  doc.erase("layer");
  PerformanceState back;
  ASSERT_TRUE(Reads(doc, &back));
  // With the layer gone, the reduced counts in the PCED are the only ones left, and the pans have
  // to be derived from the outputs.
  EXPECT_EQ(back.pced.parts[0].maxNotes, 4);  // projected counts
  EXPECT_EQ(back.pced.parts[1].maxNotes, 2);
  EXPECT_EQ(back.pced.parts[2].maxNotes, 2);
  EXPECT_EQ(back.pan[0], 0);      // output 3
  EXPECT_EQ(back.pan[1], -100);   // output 1
  EXPECT_EQ(back.pan[2], 100);    // output 2
  EXPECT_TRUE(back.multiTimbral);
  for (int p = 0; p < kPartCount; ++p) {
    EXPECT_FALSE(back.lfoOwn[p]);
    // Reads starts from a state whose part 7 has a path, so this also shows that the reader clears
    // old sources instead of keeping them.
    EXPECT_EQ(back.sources[p].path[0], 0);
    EXPECT_EQ(back.sources[p].hardwareName[0], 0);
  }
  // And without a program table, the identity.
  doc.erase("programTable");
  ASSERT_TRUE(Reads(doc, &back));
  // The written state had 170 in this entry, and the first read still took it from the table.
  EXPECT_EQ(back.programTable[5], 5);
}

TEST(PerformanceFile, WriterRefusesAnInvalidStateAndLeavesItsOutput) {
  PerformanceState s;
  // One note over the budget of 32 makes the state invalid.
  s.pced.parts[0].maxNotes = 33;
  json out = "untouched";
  EXPECT_FALSE(WritePerformanceJson(s, out));
  EXPECT_EQ(out, "untouched");
}

// Draws each field from its valid range, with the dependent ones (note counts, tuning tables and
// the table selection) drawn in an order that keeps the whole state valid. A new field with a
// limited range needs a line here, or the round trip sees only its default.
PerformanceState RandomValidState(std::mt19937& rng) {
  auto r = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  PerformanceState s;
  int budget = 32;
  for (int p = 0; p < kPartCount; ++p) {
    PerformancePart& part = s.pced.parts[p];
    // About half the parts stay silent. The others take at most what is left of the 32: after a
    // part with 20 notes the next can draw no more than 12.
    part.maxNotes = static_cast<uint8_t>(r(0, 1) ? r(0, budget) : 0);
    budget -= part.maxNotes;
    part.voiceNumber = static_cast<uint8_t>(r(0, 159));
    part.receiveChannel = static_cast<uint8_t>(r(0, 16));
    part.lowNote = static_cast<uint8_t>(r(0, 127));
    part.highNote = static_cast<uint8_t>(r(0, 127));
    part.detune = static_cast<uint8_t>(r(0, 14));
    part.noteShift = static_cast<uint8_t>(r(0, 48));
    part.volume = static_cast<uint8_t>(r(0, 99));
    part.output = static_cast<uint8_t>(r(0, 3));
    part.lfoSelect = static_cast<uint8_t>(r(0, 3));
    part.microTune = static_cast<uint8_t>(r(0, 1));
    // Voice parameters have individual limits, so the range is looked up for each index.
    for (int i = 0; i < kVoiceParamCount; ++i) s.partVoices[p][static_cast<size_t>(i)] = r(VoiceParamMin(i), VoiceParamMax(i));
    s.pan[p] = static_cast<int8_t>(r(-100, 100));
    s.lfoOwn[p] = r(0, 1) != 0;
    const int pathLength = r(0, 223);
    // Zero is left out because it would end the text early. The bytes need not form valid UTF-8;
    // that works here since the document is handed over as an object, while nlohmann's default
    // dump throws on such text.
    for (int i = 0; i < pathLength; ++i) s.sources[p].path[i] = static_cast<char>(r(1, 255));
    const int nameLength = r(0, 10);
    for (int i = 0; i < nameLength; ++i) s.sources[p].hardwareName[i] = static_cast<char>(r(32, 126));
    s.sources[p].edited = r(0, 1) != 0;
  }
  // The tables are present or absent independently, which covers the four combinations. This has
  // to come before the loops below, which fill only tables that are present.
  if (r(0, 1)) s.tuning.Reset(kOctaveTable);
  if (r(0, 1)) s.tuning.Reset(kFullTable);
  for (int i = 0; i < 12; ++i) {
    if (s.tuning.octavePresent) s.tuning.octave[i] = static_cast<int16_t>(r(kMinKeyCode, kMaxKeyCode));
  }
  for (int i = 0; i < 128; ++i) {
    if (s.tuning.fullPresent) s.tuning.full[i] = static_cast<int16_t>(r(kMinKeyCode, kMaxKeyCode));
  }
  // A table selection that the parts with micro-tune on can use.
  s.pced.microTuneTable = static_cast<uint8_t>(r(2, 12));
  // Selection 0 needs the octave table, so it is drawn only when that one exists; the values 2 to
  // 12 need neither table.
  if (s.tuning.octavePresent && r(0, 1)) s.pced.microTuneTable = 0;
  s.pced.assignMode = static_cast<uint8_t>(r(0, 1));
  s.pced.effectSelect = static_cast<uint8_t>(r(0, 3));
  s.pced.microTuneKey = static_cast<uint8_t>(r(0, 11));
  for (char& c : s.pced.name) c = static_cast<char>(r(32, 127));
  const int effectMax[7] = {127, 48, 7, 99, 1, 3, 99};
  for (int i = 0; i < kEffectDataSize; ++i) {
    // The first seven effect bytes have their own limits, the later ones share 49.
    s.effect.bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(r(0, i < 7 ? effectMax[i] : 49));
  }
  s.controllerReceiveMode = static_cast<uint32_t>(r(0, 17));
  s.pitchBendReceiveMode = static_cast<uint32_t>(r(0, 17));
  s.multiTimbral = r(0, 1) != 0;
  for (uint8_t& e : s.programTable) e = static_cast<uint8_t>(r(0, 183));
  return s;
}

TEST(PerformanceFile, RandomValidStatesSurviveWriteAndRead) {
  // The fixed seed repeats the same states on each run with one standard library, so the index
  // printed on a failure leads back to the state.
  std::mt19937 rng(2814);
  for (int n = 0; n < 300; ++n) {
    const PerformanceState s = RandomValidState(rng);
    // Checked first, so that a mistake in the generator is not taken for one in the reader or
    // writer.
    ASSERT_TRUE(PerformanceState::IsValid(s)) << n;
    PerformanceState back;
    ASSERT_TRUE(Reads(Written(s), &back)) << n;
    ASSERT_TRUE(SameState(back, s)) << n;
  }
}

TEST(PerformanceFile, FromBytesRefusesAVoiceByteOutOfItsRange) {
  uint8_t pced[kPcedBytes];
  ASSERT_TRUE(EncodePced(PcedRecord{}, pced));
  uint8_t effect[kEffectDataSize];
  EffectDataToSysEx(EffectData{}, effect);
  uint8_t voices[kPartVoiceBytes];
  PartVoicesToBytes(PerformanceState{}, voices);
  PerformanceState out;
  // The unchanged bytes must be accepted first; otherwise the refusal below would prove nothing
  // about the changed byte.
  EXPECT_TRUE(PerformanceFromBytes(pced, sizeof pced, effect, sizeof effect, voices, out));
  // A voice takes 104 bytes, so this is the transpose of the last part, at 728 plus its index. It
  // shows that the check reaches the end of the array.
  voices[104 * 7 + kTranspose] = 49;
  // Marks the output, which the refused call must not write.
  out.pan[0] = 55;
  EXPECT_FALSE(PerformanceFromBytes(pced, sizeof pced, effect, sizeof effect, voices, out));
  EXPECT_EQ(out.pan[0], 55);
  EXPECT_FALSE(PerformanceFromBytes(pced, sizeof pced - 1, effect, sizeof effect, voices, out));
}

// The file form of the default state: sorted members, two-blank indent and
// the final line feed, byte for byte.
TEST(PerformanceFile, DefaultStateFileMatchesTheGoldenText) {
  testsupport::TempDir dir;
  const auto path = dir.path() / "Default.klp";
  std::string error;
  ASSERT_TRUE(WriteJsonFile(path, Written(PerformanceState{}), error)) << error;
  // A change to the default state, the member names or the layout of the text shows up here and
  // needs a new stored file.
  EXPECT_TRUE(FilesEqual(path, DataDir() / "default-state.klp"));
}

}  // namespace
}  // namespace vzor
