// Field edits of the Performance in force through the editor's preset actions.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/micro_tuning.h"
#include "plugin/param_ids.h"
#include "preset_editor_fixture.h"
#include "support/log_lines.h"
#include "support/midi_loopback.h"

namespace vzor {
namespace {

using nlohmann::json;
using test::Editor;
using LinesMark = testsupport::LogMark;

// Returns the generation as the text a request must carry. It takes StateMutex itself, so a caller
// holding that lock would block forever.
std::string Generation(Kelvorin& k) {
  std::lock_guard<std::mutex> lock(k.StateMutex());
  return std::to_string(k.Model().performanceGeneration);
}

TEST(PerformanceEdits, ShapeGenerationAndPan) {
  // Separates two kinds of refusal. An edit of the wrong shape or range ends in "error", while a
  // well-formed one that does not fit the present state, or lacks a valid generation, ends in
  // "rejected".
  Editor e;
  e.One({{"operation", "selectPerformance"}});
  Kelvorin& k = e.p.plug();
  struct Case {
    json request;
    std::string status, message;
  };
  // One generation serves the whole table because none of these requests is accepted. The first
  // case sends a number where text is needed, and the second leaves the generation out; here,
  // unlike in loadPartVoice, that is refused.
  const json g = Generation(k);
  const Case cases[] = {
      {{{"operation", "editPerformancePart"}, {"part", 0}, {"field", "pan"}, {"value", 0}, {"generation", 1}},
       "rejected", "Stale or unsupported Performance edit"},
      {{{"operation", "editPerformancePart"}, {"part", 0}, {"field", "pan"}, {"value", 0}}, "rejected",
       "Stale or unsupported Performance edit"},
      {{{"operation", "editPerformanceCommon"}, {"field", "nope"}, {"value", 0}, {"generation", g}}, "error",
       "Invalid Performance edit"},
      {{{"operation", "editPerformancePart"}, {"part", 0}, {"field", "pan"}, {"value", 201}, {"generation", g}},
       "error", "Invalid Performance edit"},
      {{{"operation", "editPerformancePart"}, {"part", 4294967299ull}, {"field", "pan"}, {"value", 0}, {"generation", g}},
       "error", "Invalid Performance edit"},
      {{{"operation", "editPerformancePart"}, {"part", 3.0}, {"field", "pan"}, {"value", 0}, {"generation", g}},
       "error", "Invalid Performance edit"},
      {{{"operation", "editPerformanceCommon"}, {"field", "effectData"}, {"index", 55}, {"value", 0}, {"generation", g}},
       "error", "Invalid Performance edit"},
      {{{"operation", "editPerformancePart"}, {"part", 2}, {"field", "voiceNumber"}, {"value", 5}, {"generation", g}},
       "rejected", "Stale or unsupported Performance edit"},  // no bank received
  };
  for (const Case& c : cases) {
    const json reply = e.One(c.request);
    EXPECT_EQ(reply["status"], c.status) << c.request;
    EXPECT_EQ(reply.value("message", ""), c.message) << c.request;
  }
  for (int value : {0, 100, 200}) {
    // The generation is read again before each edit, so the loop does not depend on whether the
    // edit before it moved the counter.
    const json reply = e.One({{"operation", "editPerformancePart"}, {"part", 1}, {"field", "pan"}, {"value", value},
                              {"generation", Generation(k)}});
    EXPECT_EQ(reply["status"], "ok") << reply;
    std::lock_guard<std::mutex> lock(k.StateMutex());
    // Requests carry pan as 0 to 200 and the Performance stores it around zero: 0 becomes -100,
    // 100 becomes 0 and 200 becomes 100.
    EXPECT_EQ(k.Model().activePerformance.pan[1], value - 100);
    EXPECT_TRUE(k.Model().performanceDirty);
  }
  EXPECT_EQ(e.One({{"operation", "initPerformanceTable"}, {"table", "pitch"}})["message"], "Invalid table request");
  EXPECT_EQ(e.One({{"operation", "initPerformanceTable"}, {"table", "octave"}, {"preset", 13}})["message"],
            "Invalid table request");
  EXPECT_EQ(e.One({{"operation", "initPerformanceTable"}, {"table", "program"}})["status"], "ok");
}


// Builds an edit of one part's field. The generation is an argument so that a caller can read it
// just before sending.
json Part(const std::string& generation, int part, const std::string& field, int value) {
  return {{"operation", "editPerformancePart"}, {"generation", generation}, {"part", part}, {"field", field},
          {"value", value}};
}

// Builds an edit of a field common to all parts. A negative index leaves the member out, which is
// how fields without entries, such as microTuneTable, are addressed.
json Common(const std::string& generation, const std::string& field, int index, int value) {
  json r = {{"operation", "editPerformanceCommon"}, {"generation", generation}, {"field", field}, {"value", value}};
  if (index >= 0) r["index"] = index;
  return r;
}

// The rules the Performance itself sets, one case after another on the
// Init SINGLE Performance (part 0 plays 8 notes, no tuning table present).
TEST(PerformanceEdits, CommandRulesOfThePerformance) {
  Editor e;
  e.One({{"operation", "selectPerformance"}});
  Kelvorin& k = e.p.plug();
  VoiceParams bankVoice{};
  InitVoiceParams(bankVoice);
  bankVoice[kOpOutputLevel] = 42;
  {
    // The cases below rest on these two facts: part 0 takes all 8 notes, and there is no octave
    // table to tune from.
    std::lock_guard<std::mutex> lock(k.StateMutex());
    ASSERT_EQ(k.Model().activePerformance.pced.parts[0].maxNotes, 8);
    ASSERT_FALSE(k.Model().activePerformance.tuning.IsPresent(kOctaveTable));
  }
  // With 8 voices the notes of part 0 already use up the limit, so a single further note in any
  // part breaks the sum rule.
  k.SetParameterValue(kParamPolyphony, 0.0);  // 8 voices
  ASSERT_EQ(k.PolyphonyVoices(), 8);
  struct Case {
    const char* what;
    // The request is built only when its turn comes, so that it can carry the generation of that
    // moment.
    std::function<json(const std::string&)> request;
    const char* status;
  };
  // The order matters, since accepted cases change the state for those after them. Part 0 at 8
  // notes leaves no room for 1 more in part 1; once lowered to 4, it leaves room for 4, as 4 + 4 =
  // 8. In the same way, preset scale 5 has to be chosen before part 0 can switch micro tuning on,
  // and from then on the absent full table is refused.
  const std::vector<Case> cases = {
      {"voice 5 before a bank arrived", [](auto& g) { return Part(g, 2, "voiceNumber", 5); }, "rejected"},
      {"chord note 50", [](auto& g) { return Common(g, "effectData", 8, 50); }, "rejected"},
      {"max notes raised above the voice count", [](auto& g) { return Part(g, 0, "maxNotes", 9); }, "rejected"},
      {"max notes of another part beyond the sum", [](auto& g) { return Part(g, 1, "maxNotes", 1); }, "rejected"},
      {"max notes lowered", [](auto& g) { return Part(g, 0, "maxNotes", 4); }, "ok"},
      {"another part within the sum", [](auto& g) { return Part(g, 1, "maxNotes", 4); }, "ok"},
      {"micro tune on without the octave table", [](auto& g) { return Part(g, 0, "microTune", 1); }, "rejected"},
      {"the absent full table while no part tunes", [](auto& g) { return Common(g, "microTuneTable", -1, 1); },
       "ok"},
      {"a preset scale", [](auto& g) { return Common(g, "microTuneTable", -1, 5); }, "ok"},
      {"micro tune on with a preset scale", [](auto& g) { return Part(g, 0, "microTune", 1); }, "ok"},
      {"the absent full table under a tuning part", [](auto& g) { return Common(g, "microTuneTable", -1, 1); },
       "rejected"},
      {"program table entry", [](auto& g) { return Common(g, "programTable", 10, 20); }, "ok"},
      {"a voice number beyond the unit's", [](auto& g) { return Part(g, 2, "voiceNumber", 40); }, "rejected"},
  };
  for (const Case& c : cases) {
    const json reply = e.One(c.request(Generation(k)));
    EXPECT_EQ(reply["status"], c.status) << c.what << " " << reply;
  }
  {
    std::lock_guard<std::mutex> lock(k.StateMutex());
    const PerformanceModel& m = k.Model();
    EXPECT_EQ(m.activePerformance.pced.parts[0].maxNotes, 4);
    // Still the preset scale, because the later change to the absent full table was refused.
    EXPECT_EQ(m.activePerformance.pced.microTuneTable, 5);
    EXPECT_EQ(m.activePerformance.programTable[10], 20);
    EXPECT_EQ(m.programChangeTable.entries[10], 20);  // the plug-in's own table follows
    EXPECT_EQ(m.programChangeTable.set[10], 1);
  }
  // A received bank: voice 5 carries its values into the part.
  {
    std::lock_guard<std::mutex> lock(k.StateMutex());
    // Filled in directly instead of through a received dump. The reference points into the model,
    // so it is used only while the lock is held.
    InternalVoiceBank& bank = k.Model().internalVmemBank;
    bank.voices[5] = bankVoice;
    bank.received = true;
  }
  // The same request as the first case of the table, now accepted because a bank is present.
  EXPECT_EQ(e.One(Part(Generation(k), 2, "voiceNumber", 5))["status"], "ok");
  // Refused even with a bank, which shows that the number itself is out of range; in the table
  // above, the missing bank alone could have explained it.
  EXPECT_EQ(e.One(Part(Generation(k), 2, "voiceNumber", 40))["status"], "rejected");
  {
    std::lock_guard<std::mutex> lock(k.StateMutex());
    EXPECT_EQ(k.Model().activePerformance.pced.parts[2].voiceNumber, 5);
    // The whole voice is copied, not just its number. The output level of 42 set earlier makes it
    // differ from the initial voice.
    EXPECT_EQ(k.Model().activePerformance.partVoices[2], bankVoice);
  }
  // No active Performance.
  const std::string g = Generation(k);
  // The generation is read before this switch, so the edit that follows is one an editor could
  // still send after the Performance was left.
  e.One({{"operation", "selectSingle"}});
  EXPECT_EQ(e.One(Part(g, 0, "pan", 50))["status"], "rejected");
}

TEST(PerformanceEdits, AcceptedEditsAreLoggedQueuedAndShown) {
  Editor e;
  e.One({{"operation", "selectPerformance"}});
  Kelvorin& k = e.p.plug();
  e.p.host().Idle(1);  // takes the refresh of the selection
  ASSERT_FALSE(k.UiRefreshPending());
  LinesMark mark;
  // The character is sent as its code, so 'Z' appears as 90 in the log line below.
  EXPECT_EQ(e.One(Common(Generation(k), "name", 3, 'Z'))["status"], "ok");
  EXPECT_TRUE(k.UiRefreshPending());
  {
    std::lock_guard<std::mutex> lock(k.StateMutex());
    const PerformanceCommandLog& log = k.Model().commandLog;
    ASSERT_EQ(log.count, 1u);
    EXPECT_EQ(log.entries[0].command.kind, kCmdName);
    EXPECT_EQ(log.entries[0].command.param, 3);
    EXPECT_EQ(log.entries[0].command.value, 'Z');
    EXPECT_TRUE(k.Model().performanceDirty);
  }
  e.One({{"operation", "editPerformanceParameter"}, {"generation", Generation(k)}, {"part", 1}, {"flatIndex", 0},
         {"value", 1}});
  // Refused because the Init Performance has no octave table. It is sent to get a rejected line
  // into the log.
  e.One(Part(Generation(k), 0, "microTune", 1));
  // Members that a request leaves out are logged as -1, or as an empty field name. The accepted
  // lines include flatIndex and the rejected one does not.
  EXPECT_EQ(mark.Lines("Performance: edit "),
            (std::vector<std::string>{
                "Performance: edit accepted editPerformanceCommon field='name' part=-1 flatIndex=-1 index=3 value=90",
                "Performance: edit accepted editPerformanceParameter field='' part=1 flatIndex=0 index=-1 value=1",
                "Performance: edit rejected editPerformancePart field='microTune' part=0 index=-1 value=1"}));
}

// An accepted edit takes a place both in the command log and in the ring towards the audio thread,
// and either one being full refuses the next edit. The test fills them separately, so that each
// refusal has a single cause.
TEST(PerformanceEdits, FullLogOrFullRing) {
  Editor e;
  e.One({{"operation", "selectPerformance"}});
  Kelvorin& k = e.p.plug();
  {
    std::lock_guard<std::mutex> lock(k.StateMutex());
    // Only the count is raised and the ring is not touched, so the refusal below comes from the
    // log.
    k.Model().commandLog.count = PerformanceCommandLog::kEntries;  // unconfirmed edits, the ring emptied
  }
  json reply = e.One(Part(Generation(k), 0, "volume", 1));
  EXPECT_EQ(reply["status"], "error");
  EXPECT_EQ(reply["message"], "Performance edit queue is full");
  {
    std::lock_guard<std::mutex> lock(k.StateMutex());
    k.Model().commandLog.count = 0;
  }
  // No audio block runs, so nothing is confirmed or consumed.
  for (int i = 0; i < 256; ++i) {
    // The remainder keeps the volume between 0 and 99, so no edit can fail for its value and the
    // 256 are limited by space alone.
    ASSERT_EQ(e.One(Part(Generation(k), 0, "volume", i % 100))["status"], "ok") << i;
  }
  reply = e.One(Part(Generation(k), 0, "volume", 1));
  EXPECT_EQ(reply["status"], "error");
  EXPECT_EQ(reply["message"], "Performance edit queue is full");
  // A publication empties the log but not the ring, which still holds 256.
  EXPECT_EQ(e.One({{"operation", "initPerformanceTable"}, {"table", "program"}})["status"], "ok");
  {
    std::lock_guard<std::mutex> lock(k.StateMutex());
    // With the log proved empty, the last refusal can only come from the ring.
    ASSERT_EQ(k.Model().commandLog.count, 0u);
  }
  reply = e.One(Part(Generation(k), 0, "volume", 1));
  EXPECT_EQ(reply["status"], "error");
  EXPECT_EQ(reply["message"], "Performance edit queue is full");
}

// A MIDI output towards the unit, so that the link's sends can be seen.
struct LinkedEditor {
  // Declared before the editor, so the loopback exists when the plug-in is created and is
  // destroyed after it.
  testsupport::ScopedLoopbackMidi loopback;
  Editor e;
  // The port has to be listed before it is selected, and under the same name.
  LinkedEditor() {
    loopback.midi.SetOutPorts({"TX81Z Out 1"});
    e.p.plug().MidiPortSelect(R"({"direction":"out","name":"TX81Z Out 1"})");
  }
};

// Initialises each of the three tables in turn and follows the effect into the Performance, its
// generation, the log and the hardware link.
TEST(PerformanceTables, InitialisationResetsPresetsAndSendsTheTable) {
  LinkedEditor le;
  Editor& e = le.e;
  Kelvorin& k = e.p.plug();
  // A well-formed request gets as far as the check of the mode. The malformed ones below get a
  // different message although Single mode is still on, so the shape is checked first.
  EXPECT_EQ(e.One({{"operation", "initPerformanceTable"}, {"table", "octave"}})["message"], "No Performance is active");
  // A preset and a key have to come together, so either one alone is refused. 4294967298 is 2^32 +
  // 2 and must not be cut down to preset 2.
  for (const json& bad : {json{{"table", "pitch"}}, json{{"table", "octave"}, {"preset", 1}},
                          json{{"table", "full"}, {"preset", 13}}, json{{"table", "octave"}, {"key", 12}},
                          json{{"table", "octave"}, {"preset", 4294967298ull}}}) {
    json request = bad;
    request["operation"] = "initPerformanceTable";
    EXPECT_EQ(e.One(request)["message"], "Invalid table request") << bad;
  }
  e.One({{"operation", "selectPerformance"}});
  // Returns copies made under the lock, so the checks need no lock of their own. A copy does not
  // follow later changes, which is why it is taken again after every initialisation.
  auto state = [&] {
    std::lock_guard<std::mutex> lock(k.StateMutex());
    return std::make_tuple(k.Model().activePerformance, k.Model().performanceGeneration, k.Model().performanceDirty);
  };
  {
    std::lock_guard<std::mutex> lock(k.StateMutex());
    // Cleared so that the flag found set below must come from the initialisation and not from an
    // earlier step.
    k.Model().performanceDirty = false;
  }
  LinesMark mark;
  const uint64_t before = std::get<1>(state());
  ASSERT_EQ(e.One({{"operation", "initPerformanceTable"}, {"table", "octave"}})["status"], "ok");
  auto [s, generation, dirty] = state();
  // An initialisation publishes a new generation, so an edit that still carries the old one is
  // stale.
  EXPECT_GT(generation, before);
  EXPECT_TRUE(dirty);
  EXPECT_TRUE(k.UiRefreshPending());
  // Codes count 64 to the semitone and the twelve entries stand for notes 60 to 71, so entry 9 is
  // 69 * 64 = 4416.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(s.tuning.GetEntry(kOctaveTable, i), (60 + i) * 64) << i;
  EXPECT_FALSE(s.tuning.IsPresent(kFullTable));  // the other table is left alone
  // A request without preset and key is logged as preset -1 and key 0.
  EXPECT_EQ(mark.Lines("Performance: octave"),
            std::vector<std::string>{"Performance: octave table initialised (preset -1, key 0)"});
  EXPECT_EQ(mark.Lines("HardwareLink: table initialised"),
            std::vector<std::string>{
                "HardwareLink: table initialised -> the octave table goes to the TX81Z (memory protect off first)"});
  EXPECT_FALSE(k.Link().SendQueue().empty());

  ASSERT_EQ(e.One({{"operation", "initPerformanceTable"}, {"table", "full"}})["status"], "ok");
  s = std::get<0>(state());
  // Without a preset, each note keeps its own pitch within 13 to 108: entry 0 is raised to 13 * 64
  // = 832 and entry 127 lowered to 108 * 64 = 6912.
  EXPECT_EQ(s.tuning.GetEntry(kFullTable, 0), 13 * 64);
  EXPECT_EQ(s.tuning.GetEntry(kFullTable, 60), 60 * 64);
  EXPECT_EQ(s.tuning.GetEntry(kFullTable, 127), 108 * 64);

  // Preset 10 (a quarter tone up) clamps at both ends of the full table.
  ASSERT_EQ(e.One({{"operation", "initPerformanceTable"}, {"table", "full"}, {"preset", 10}, {"key", 3}})["status"],
            "ok");
  s = std::get<0>(state());
  // A quarter tone adds 32, so note 60 gives 3840 + 32 = 3872. Note 12 would give 800 and is
  // raised to 832. Note 109 would give 7008 and is held at 6975, which is 108 * 64 + 63, the
  // highest code.
  for (const auto& [index, code] : std::vector<std::pair<int, int>>{
           {0, 832}, {12, 832}, {13, 864}, {60, 3872}, {108, 6944}, {109, 6975}, {127, 6975}}) {
    EXPECT_EQ(s.tuning.GetEntry(kFullTable, index), code) << index;
  }
  // A just scale of D: the octave table holds notes 60 to 71 of it.
  ASSERT_EQ(e.One({{"operation", "initPerformanceTable"}, {"table", "octave"}, {"preset", 4}, {"key", 2}})["status"],
            "ok");
  s = std::get<0>(state());
  // The expected codes come from MicroTunePresetPitch itself, so the comparison alone would also
  // pass if the preset had no effect. At least one entry has to differ from equal temperament.
  bool differsFromEqual = false;
  for (int i = 0; i < 12; ++i) {
    // The pitch is in semitones and is rounded to the nearest 64th.
    const int code = static_cast<int>(std::lround(MicroTunePresetPitch(4, 60 + i, 2) * 64.0));
    EXPECT_EQ(s.tuning.GetEntry(kOctaveTable, i), code) << i;
    differsFromEqual |= code != (60 + i) * 64;
  }
  EXPECT_TRUE(differsFromEqual);

  {
    std::lock_guard<std::mutex> lock(k.StateMutex());
    // Both the Performance's table and the plug-in's own are spoiled, so each must be reset for
    // the checks below to pass.
    k.Model().activePerformance.programTable[7] = 99;
    k.Model().programChangeTable.entries[7] = 99;
  }
  ASSERT_EQ(e.One({{"operation", "initPerformanceTable"}, {"table", "program"}})["status"], "ok");
  s = std::get<0>(state());
  for (int i = 0; i < 128; ++i) EXPECT_EQ(s.programTable[i], i) << i;
  // Held to the end of the test, so state() must not be called after it. Being declared last, it
  // is released before the editor is destroyed.
  std::lock_guard<std::mutex> lock(k.StateMutex());
  EXPECT_EQ(k.Model().programChangeTable.entries[7], 7);  // the publication loads the plug-in's table
}

}  // namespace
}  // namespace vzor
