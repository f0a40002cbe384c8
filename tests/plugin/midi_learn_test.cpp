// MIDI learn and the MIDI map through the plug-in object: control changes in
// blocks of the headless host, then idle ticks; the editor's learn requests
// and the map files through a scripted dialog.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <utility>
#include <fstream>
#include <string>
#include <vector>

#include "common/user_folders.h"
#include "editor/file_dialog.h"
#include "editor/message_tags.h"
#include "editor/midi_map.h"
#include "kit/base64.h"
#include "plugin/param_ids.h"
#include "plugin_fixture.h"
#include "support/log_mark.h"

namespace vzor {
namespace {

using json = nlohmann::json;
using test::LogMark;
using test::PluginHost;

// A plug-in with an open editor; records the page's messages.
struct Learn {
  PluginHost p;
  // Opening the editor sends scripts of its own; they are cleared so that a test sees what its own
  // steps caused.
  Learn() {
    p.host().OpenEditor(true);
    p.host().ClearRecordings();
  }
  Kelvorin& k() { return p.plug(); }
  // Sends a control change on the first MIDI channel and renders one block, so the audio side has
  // handled it on return. Whatever is left to the idle tick stays pending until Tick().
  void Cc(int controller, int value) {
    p.host().AddMidi(kit::IMidiMsg(0, 0xB0, static_cast<uint8_t>(controller), static_cast<uint8_t>(value)));
    p.host().Process(64);
  }
  void Tick() { p.host().Idle(1); }
  // An empty text goes out as size 0 with a null pointer, the form an empty message from the page
  // takes here.
  void Request(const std::string& text) {
    k().OnMessage(MsgTag::kMidiLearnRequest, -1, static_cast<int>(text.size()), text.empty() ? nullptr : text.data());
  }
  // Returns the decoded payloads of one tag, in sending order. The comma in the prefix keeps tag
  // 21 from matching 219, and the base64 text is what stands between the first and last quote of
  // the script.
  std::vector<std::string> Texts(int tag) {
    std::vector<std::string> out;
    const std::string prefix = "SAMFD(" + std::to_string(tag) + ", ";
    for (const std::string& script : p.host().Scripts()) {
      if (script.rfind(prefix, 0) != 0) continue;
      const size_t open = script.find('\'');
      std::vector<uint8_t> bytes;
      kit::Base64Decode(script.substr(open + 1, script.rfind('\'') - open - 1), bytes);
      out.emplace_back(bytes.begin(), bytes.end());
    }
    return out;
  }
  double Norm(int index) { return k().GetParam(index)->GetNormalized(); }
};

// The controller is captured in the audio block, but the assignment and the message to the page
// wait for the idle tick. Hence the checks both before and after Tick().
TEST(MidiLearn, CaptureAssignsAtTheNextTickAndSwallowsTheController) {
  Learn l;
  l.Request(R"({"op":"setActive","active":true})");
  l.Request(R"({"op":"selectTarget","paramIdx":5})");
  l.p.host().ClearRecordings();
  const double before = l.Norm(5);
  l.Cc(74, 127);
  EXPECT_EQ(l.Norm(5), before);  // learning only
  EXPECT_TRUE(l.Texts(MsgTag::kMidiLearnState).empty());
  l.Tick();
  // The controller of parameter i is itself stored as a parameter, at kParamCcMapFirst + i, and
  // LearnedController must agree with it.
  EXPECT_EQ(l.k().GetParam(kParamCcMapFirst + 5)->Value(), 74);
  EXPECT_EQ(l.k().LearnedController(5), 74);
  // The assignment uses up the target: selectedParamIdx is null again while learn mode stays on.
  EXPECT_EQ(l.Texts(MsgTag::kMidiLearnState),
            std::vector<std::string>{R"({"active":true,"assignments":{"5":74},"selectedParamIdx":null})"});
  EXPECT_EQ(l.Norm(5), before);  // learn is still on
}

TEST(MidiLearn, CapturesBeforeOneTick) {
  {
    SCOPED_TRACE("no target; channel mode controllers");
    Learn l;
    l.Request(R"({"op":"setActive","active":true})");
    // Controllers 120 to 127 are MIDI channel mode messages. Controller 30 is an ordinary one, but
    // with no target selected it has nothing to be assigned to.
    for (int cc = 120; cc <= 127; ++cc) l.Cc(cc, 100);
    l.Cc(30, 100);
    l.p.host().ClearRecordings();
    l.Tick();
    EXPECT_TRUE(l.Texts(MsgTag::kMidiLearnState).empty());
    for (int i = 0; i < 160; ++i) ASSERT_EQ(l.k().LearnedController(i), -1) << i;
  }
  {
    SCOPED_TRACE("two targets, then the same target twice");
    Learn l;
    l.Request(R"({"op":"setActive","active":true})");
    l.Request(R"({"op":"selectTarget","paramIdx":5})");
    l.Cc(74, 1);
    // Target indexes from 10000 are preset steps: 10000 is the previous preset, 10001 the next.
    l.Request(R"({"op":"selectTarget","paramIdx":10001})");
    l.Cc(20, 1);
    l.p.host().ClearRecordings();
    l.Tick();
    // Each capture keeps the target that was selected when it arrived, so one tick assigns 74 to 5
    // and 20 to 10001. The keys are sorted as strings, which puts "10001" before "5".
    EXPECT_EQ(l.Texts(MsgTag::kMidiLearnState),
              std::vector<std::string>{R"({"active":true,"assignments":{"10001":20,"5":74},"selectedParamIdx":null})"});
    l.Request(R"({"op":"selectTarget","paramIdx":5})");
    // The target stays selected until the tick, so both controllers are captured for parameter 5
    // and the later one, 75, wins.
    l.Cc(74, 1);
    l.Cc(75, 1);
    l.Tick();
    EXPECT_EQ(l.k().LearnedController(5), 75);
  }
  {
    SCOPED_TRACE("65 captures");
    Learn l;
    l.Request(R"({"op":"setActive","active":true})");
    l.Request(R"({"op":"selectTarget","paramIdx":7})");
    // Controllers 0 to 64 all arrive before one tick. 64 captures fit, so the last that counts is
    // controller 63.
    for (int cc = 0; cc < 65; ++cc) l.Cc(cc, 1);
    l.Tick();
    EXPECT_EQ(l.k().LearnedController(7), 63);  // the 65th never arrived
  }
}

TEST(MidiLearn, LearnedParameterFollowsInJumpModeWithoutTellingTheHost) {
  Learn l;
  l.k().LearnMap().SetKnobMode(MidiMap::kJump);
  l.Request(R"({"op":"assign","paramIdx":10,"cc":20})");
  // One controller may drive several targets: here 20 moves parameter 10 and also steps to the
  // next preset.
  l.Request(R"({"op":"assign","paramIdx":10001,"cc":20})");
  l.p.host().ClearRecordings();
  for (int v : {0, 100, 100, 30, 90}) {
    l.Cc(20, v);
    // In jump mode the parameter takes the controller's position directly, 100 giving 100/127 or
    // about 0.787. Constrain then rounds to a value the parameter can hold, so the expected number
    // takes the same way there and back.
    EXPECT_NEAR(l.Norm(10), l.k().GetParam(10)->ToNormalized(l.k().GetParam(10)->Constrain(
                                l.k().GetParam(10)->FromNormalized(v / 127.0))), 1e-12) << v;
  }
  // The host gets no parameter report for these moves; the page learns of them at the next tick.
  EXPECT_TRUE(l.p.host().ParamReports().empty());
  l.Tick();
  const std::string shown = "SPVFD(10, ";
  int count = 0;
  for (const auto& s : l.p.host().Scripts()) count += s.rfind(shown, 0) == 0;
  EXPECT_EQ(count, 1);  // coalesced per tick
}

// Every reset reaches the audio thread's record: in scale mode the next
// control change after it only sets the record's starting point.
TEST(MidiLearn, ResetsStartTheRecordAfresh) {
  // Each case assigns controller 20, sends 64, applies its reset and sends 96. If the record
  // survived, 96 moves the parameter away from 64; if it started afresh, 96 only becomes the new
  // starting point and the value stays put.
  const struct {
    const char* name;
    void (*reset)(Learn&);
    bool moves;
  } cases[] = {
      {"nothing", [](Learn&) {}, true},
      {"assigned again", [](Learn& l) { l.Request(R"({"op":"assign","paramIdx":10,"cc":20})"); }, false},
      {"cleared and assigned",
       [](Learn& l) {
         l.Request(R"({"op":"clearAll"})");
         l.Request(R"({"op":"assign","paramIdx":10,"cc":20})");
       },
       false},
      // A host reset keeps what was picked up; only a slot whose controller
      // changed meanwhile starts again.
      {"plug-in reset", [](Learn& l) { l.p.host().Reset(48000.0, 64); }, true},
      {"plug-in reset after the controller changed",
       [](Learn& l) {
         // Each host reset sees a different controller in the slot, 21 and then 20, so the slot
         // starts again although it ends with the controller it had at first.
         l.k().GetParam(kParamCcMapFirst + 10)->Set(21);
         l.p.host().Reset(48000.0, 64);
         l.k().GetParam(kParamCcMapFirst + 10)->Set(20);
         l.p.host().Reset(48000.0, 64);
       },
       false},
      {"restored controller changed",
       [](Learn& l) {
         // The same change without a host reset: refreshing the cache after each step is what lets
         // the map notice it.
         l.k().GetParam(kParamCcMapFirst + 10)->Set(21);
         l.k().LearnMap().RefreshCcCache();
         l.k().GetParam(kParamCcMapFirst + 10)->Set(20);
         l.k().LearnMap().RefreshCcCache();
       },
       false},
  };
  for (const auto& c : cases) {
    Learn l;
    l.Request(R"({"op":"assign","paramIdx":10,"cc":20})");
    l.Cc(20, 64);
    const double before = l.Norm(10);
    c.reset(l);
    l.Cc(20, 96);
    EXPECT_EQ(l.Norm(10) != before, c.moves) << c.name;
  }
}

TEST(MidiLearn, EffectKnobTargetFollowsTheSlotsType) {
  Learn l;
  Kelvorin& k = l.k();
  // Two types whose first knob is on different parameters, and one without.
  int typeA = -1, typeB = -1;
  // MapFxKnobToParam(108) gives the parameter behind that knob position for the slot's present
  // type, or -1 when the type has none there. The search takes the first type with a knob and the
  // next one whose knob lies on another parameter.
  for (int t = 1; t <= 12 && typeB < 0; ++t) {
    l.p.SetFromUi(FxTypeParam(0), t);
    const int param = k.MapFxKnobToParam(108);
    if (param < 0) continue;
    if (typeA < 0) typeA = t;
    else if (param != (l.p.SetFromUi(FxTypeParam(0), typeA), k.MapFxKnobToParam(108))) typeB = t;
  }
  ASSERT_GT(typeB, 0);
  l.Request(R"({"op":"assign","paramIdx":108,"cc":30})");
  k.LearnMap().SetKnobMode(MidiMap::kJump);
  // The assignment names the knob position, not a parameter, so after a change of type the same
  // controller moves the other parameter.
  for (int type : {typeA, typeB}) {
    l.p.SetFromUi(FxTypeParam(0), type);
    const int param = k.MapFxKnobToParam(108);
    l.Cc(30, 127);
    EXPECT_EQ(l.Norm(param), 1.0) << type;
    l.Cc(30, 0);
    EXPECT_EQ(l.Norm(param), 0.0) << type;
  }
  // In scale mode, a position without a knob leaves the record alone.
  k.LearnMap().SetKnobMode(MidiMap::kScale);
  l.p.SetFromUi(FxTypeParam(0), typeA);
  const int param = k.MapFxKnobToParam(108);
  l.Cc(30, 64);
  // With type 13 the position has no knob. The controller value 100 must then change none of the
  // parameters 107 to 151, nor the stored position 64.
  l.p.SetFromUi(FxTypeParam(0), 13);
  ASSERT_EQ(k.MapFxKnobToParam(108), -1);
  std::vector<double> before;
  for (int i = 107; i <= 151; ++i) before.push_back(l.Norm(i));
  l.Cc(30, 100);
  for (int i = 107; i <= 151; ++i) EXPECT_EQ(l.Norm(i), before[static_cast<size_t>(i - 107)]) << i;
  l.p.SetFromUi(FxTypeParam(0), typeA);
  const double c = l.Norm(param);
  l.Cc(30, 96);  // moves on from 64, not from 100
  // Scale mode covers the share of the remaining way that the controller covers: from 64 to 96 is
  // 32 of the 63 steps left to 127. A value of 0.5 would go to 0.5 + 32/63 * 0.5, about 0.754. Had
  // 100 been recorded, 96 would count as a move down.
  EXPECT_NEAR(l.Norm(param), k.GetParam(param)->ToNormalized(k.GetParam(param)->Constrain(
                                 k.GetParam(param)->FromNormalized(c + 32.0 / 63.0 * (1.0 - c)))), 1e-9);
}

TEST(MidiLearn, MixerVolumeMovesThePlayingPerformance) {
  Learn l;
  Kelvorin& k = l.k();
  k.LearnMap().SetKnobMode(MidiMap::kJump);
  // Targets from 20000 are mixer slots, four to a part in the order pan, volume, mute, solo; 20001
  // is the volume of the first part.
  l.Request(R"({"op":"assign","paramIdx":20001,"cc":21})");  // part 1 volume
  l.Cc(21, 127);  // Single mode: nothing
  l.Tick();
  PerformanceState state;
  // Starts well below the top, so that the final 99 can only come from the controller.
  state.pced.parts[0].volume = 40;
  k.ActivatePerformance(state, "", false);
  // The audio side takes over the performance in a block, so one must run before
  // PerformanceModeOnAudio() holds.
  l.p.host().Process(64);
  ASSERT_TRUE(k.PerformanceModeOnAudio());
  l.Cc(21, 127);
  // The way of a mixer move: the block notes the controller, the tick submits the edit, and the
  // next block applies it to the audio copy. Controller value 127 stands for volume 99.
  l.Tick();
  l.p.host().Process(64);
  EXPECT_EQ(k.AudioPerformance().state.pced.parts[0].volume, 99);
}

// A map bound to a plug-in's parameters but to a host that records preset
// steps and mixer edits.
struct RecordingHost final : MidiMapHost {
  bool performance = true;
  // Returned for whichever part is asked for, so a test sets the state of the part it is about to
  // move.
  PartMixer mixer;
  int32_t solo = -1;
  bool actionRunning = false;
  std::vector<int> steps;
  std::vector<std::array<int, 3>> edits;  // kind, part, value
  bool PlaysPerformance() const override { return performance; }
  PartMixer AudioPartMixer(int) const override { return mixer; }
  int32_t SoloPart() const override { return solo; }
  int MapFxKnobToParam(int) const override { return -1; }
  void PushParamValue(int, double) override {}
  int32_t ExchangeSoloPart(int32_t part) override { return std::exchange(solo, part); }
  // Recorded as kind -1 with the solo part in force after the exchange, which lets solo changes
  // share one list with the mixer edits.
  void MarkLibraryStateChanged() override { edits.push_back({-1, -1, solo}); }
  void SubmitMixerEdit(int kind, int part, int value) override { edits.push_back({kind, part, value}); }
  void StepPreset(int n) override { steps.push_back(n); }
  bool PresetActionRunning() const override { return actionRunning; }
  void SendMapMessage(int, const nlohmann::json&) override {}
  kit::NativeWindow* DialogOwner() const override { return nullptr; }
  std::filesystem::path LibraryRoot() const override { return {}; }
};

TEST(MidiLearn, PresetStepsAndMixerFunctions) {
  PluginHost p;
  RecordingHost host;
  MidiMap map(p.plug(), host);
  map.SetKnobMode(MidiMap::kJump);
  map.SetActionCc(1, 20);
  // Steps come from presses, not from values: 0 to 100 is a press, the second 100 is still held,
  // 30 releases and 90 presses again. The two presses drain as a single step of 2.
  for (int v : {0, 100, 100, 30, 90}) map.HandleCc(20, v);
  map.DrainPresetSteps();
  EXPECT_EQ(host.steps, std::vector<int>{2});
  map.SetActionCc(0, 21);  // the edge state starts again
  map.HandleCc(20, 0);
  for (int v : {100, 0, 100, 0, 100}) map.HandleCc(20, v);
  map.HandleCc(21, 100);
  host.actionRunning = true;  // a save dialog is open
  // While a preset action runs, draining must neither step nor lose anything. The presses stay
  // pending and later ones add to them.
  map.DrainPresetSteps();
  map.HandleCc(21, 0);
  map.HandleCc(21, 100);
  map.DrainPresetSteps();
  EXPECT_EQ(host.steps, std::vector<int>{2});
  host.actionRunning = false;
  // The kept presses now come out as one net step: 3 - 2 = 1, added to the list after the earlier
  // 2.
  map.DrainPresetSteps();
  EXPECT_EQ(host.steps, (std::vector<int>{2, 1}));  // 3 next, 2 previous

  // Volume of part 1 in jump mode, then once the audio copy shows 99.
  map.SetPerformanceCc(1, 7);
  host.mixer.volume = 40;
  map.HandleCc(7, 127);
  map.DrainActions();
  host.mixer.volume = 99;
  map.HandleCc(7, 127);
  map.DrainActions();
  // One edit for two controller messages: the second finds the volume already at 99 and submits
  // nothing.
  EXPECT_EQ(host.edits, (std::vector<std::array<int, 3>>{{2, 0, 99}}));
  host.edits.clear();
  // Mute of part 2 (slot 6) and solo of part 3 (slot 11).
  map.SetPerformanceCc(6, 8);
  map.SetPerformanceCc(11, 9);
  // A high value switches on and a low one off, and an edit follows only if that changes the state
  // given. The last case matters most: a low value on the third part's solo must not end the solo
  // of another part, here index 5.
  const struct {
    int cc, value;
    bool muted;
    int32_t solo;
    std::vector<std::array<int, 3>> edits;
  } cases[] = {
      {8, 100, false, -1, {{13, 1, 1}}}, {8, 100, true, -1, {}},  {8, 10, true, -1, {{13, 1, 0}}},
      {8, 10, false, -1, {}},            {9, 100, false, -1, {{-1, -1, 2}}}, {9, 100, false, 2, {}},
      {9, 10, false, 2, {{-1, -1, -1}}}, {9, 10, false, 5, {}},
  };
  for (const auto& c : cases) {
    host.edits.clear();
    host.mixer.muted = c.muted;
    host.solo = c.solo;
    map.HandleCc(c.cc, c.value);
    map.DrainActions();
    EXPECT_EQ(host.edits, c.edits) << c.cc << " " << c.value << " " << c.muted << " " << c.solo;
  }
  // Single mode: mixer controllers do nothing.
  host.performance = false;
  host.edits.clear();
  map.HandleCc(8, 100);
  map.DrainActions();
  EXPECT_TRUE(host.edits.empty());
}

TEST(MidiLearn, LearnRequests) {
  // Every case starts with target 3 selected. A request that cannot be read, or whose op is
  // unknown, gets no reply and leaves 3 selected. A readable one with a bad target or controller
  // still gets a reply, assigns nothing and drops the selection. 4294977297 is 2^32 + 10001, which
  // would turn into the valid target 10001 if cut to 32 bits. Index 160 is one past the last
  // parameter.
  const struct {
    const char* payload;
    const char* state;  // the 219 text, "" for none
    int selected;
  } cases[] = {
      {R"({"op":"setActive","active":true})", R"({"active":true,"assignments":{},"selectedParamIdx":3})", 3},
      {R"({"op":"setActive"})", R"({"active":false,"assignments":{},"selectedParamIdx":null})", -1},
      {R"({"op":"selectTarget","paramIdx":20031})", R"({"active":false,"assignments":{},"selectedParamIdx":20031})",
       20031},
      {R"({"op":"selectTarget","paramIdx":null})", R"({"active":false,"assignments":{},"selectedParamIdx":null})", -1},
      {R"({"op":"selectTarget","paramIdx":160})", R"({"active":false,"assignments":{},"selectedParamIdx":null})", -1},
      {R"({"op":"selectTarget","paramIdx":-5})", R"({"active":false,"assignments":{},"selectedParamIdx":null})", -1},
      {R"({"op":"selectTarget","paramIdx":4294977297})",
       R"({"active":false,"assignments":{},"selectedParamIdx":null})", -1},
      {R"({"op":"assign","paramIdx":12,"cc":74})", R"({"active":false,"assignments":{"12":74},"selectedParamIdx":null})",
       -1},
      {R"({"op":"assign","paramIdx":12,"cc":120})", R"({"active":false,"assignments":{},"selectedParamIdx":null})", -1},
      {R"({"op":"assign","paramIdx":12,"cc":74.0})", R"({"active":false,"assignments":{},"selectedParamIdx":null})", -1},
      {R"({"op":"assign","paramIdx":-1,"cc":74})", R"({"active":false,"assignments":{},"selectedParamIdx":null})", -1},
      {R"({"op":5})", "", 3},
      {R"({"op":"setActive","active":"yes"})", "", 3},
      {R"([1])", "", 3},
      {R"({"op":)", "", 3},
      {"", "", 3},
      {R"({"op":"dance"})", "", 3},
  };
  for (const auto& c : cases) {
    Learn l;
    l.Request(R"({"op":"selectTarget","paramIdx":3})");
    l.p.host().ClearRecordings();
    l.Request(c.payload);
    const auto sent = l.Texts(MsgTag::kMidiLearnState);
    if (*c.state) EXPECT_EQ(sent, std::vector<std::string>{c.state}) << c.payload;
    else EXPECT_TRUE(sent.empty()) << c.payload;
    // Checked even where no reply is expected, since an ignored request must not change the
    // selection silently.
    EXPECT_EQ(l.k().LearnMap().SelectedTarget(), c.selected) << c.payload;
  }
}

TEST(MidiLearn, ClearRequests) {
  Learn l;
  // One preset step, one mixer slot (the second part's volume) and the first and last parameter,
  // so clearing is tried on each kind of target and at both ends of the range.
  l.Request(R"({"op":"assign","paramIdx":10001,"cc":20})");
  l.Request(R"({"op":"assign","paramIdx":20005,"cc":21})");
  l.Request(R"({"op":"assign","paramIdx":0,"cc":22})");
  l.Request(R"({"op":"assign","paramIdx":159,"cc":23})");
  l.Request(R"({"op":"selectTarget","paramIdx":12})");
  l.Request(R"({"op":"clearTarget","paramIdx":10001})");
  EXPECT_EQ(l.k().LearnMap().ActionCc(1), -1);
  // Clearing one assignment, or all of them below, does not touch the selection.
  EXPECT_EQ(l.k().LearnMap().SelectedTarget(), 12);
  l.p.host().ClearRecordings();
  l.Request(R"({"op":"clearAll"})");
  EXPECT_EQ(l.Texts(MsgTag::kMidiLearnState),
            std::vector<std::string>{R"({"active":false,"assignments":{},"selectedParamIdx":12})"});
  // Each controller parameter that changed was announced in a gesture.
  using Report = kit::HeadlessHost::ParamReport;
  // The recordings were cleared just before clearAll, so these reports are its own: for each of
  // the two, begin, one value and end, the gesture a host needs to record the change.
  for (int index : {kParamCcMapFirst, kParamCcMapFirst + 159}) {
    std::vector<Report::Kind> kinds;
    for (const auto& r : l.p.host().ParamReports()) {
      if (r.paramIdx == index) kinds.push_back(r.kind);
    }
    EXPECT_EQ(kinds, (std::vector<Report::Kind>{Report::kBegin, Report::kValue, Report::kEnd})) << index;
  }
  EXPECT_EQ(l.k().LearnMap().PerformanceCc(5), -1);
}

// A scripted dialog: answers with the next path, "" for cancel, and records
// what it was asked.
struct ScriptedDialog final : kit::FileDialogs {
  std::vector<std::filesystem::path> answers;
  std::vector<std::pair<int, std::string>> asked;  // mode, proposed name
  // The dialog installs itself by raw pointer and takes itself out again in the destructor, so it
  // must stay in scope while requests that open a dialog are made.
  ScriptedDialog() { FileDialog::Install(this); }
  ~ScriptedDialog() override { FileDialog::Install(nullptr); }
  // Both an empty list and an empty path answer as a cancel. The path is taken off the list, so
  // each dialog uses up one answer.
  bool PickFile(kit::NativeWindow*, const kit::FileDialogRequest& request, std::string& chosen) override {
    EXPECT_EQ(request.extension, FileDialog::Extension(FileDialog::kMidiMap));
    asked.emplace_back(request.save ? FileDialog::kSave : FileDialog::kOpen, request.name);
    if (answers.empty()) return false;
    chosen = answers.front().string();
    answers.erase(answers.begin());
    return !chosen.empty();
  }
  bool PickFolder(kit::NativeWindow*, const std::string&, const std::string&, std::string&) override { return false; }
};

// Read as binary, so the golden text is compared byte for byte; a file that cannot be opened gives
// an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(MidiMapFiles, GoldenTextAndRoundTrip) {
  Learn l;
  const auto folder = test::PrivateFolders().path() / "maps";
  std::filesystem::create_directories(folder);
  // Assigned out of order on purpose. The file lists parameters by index, then preset steps, then
  // mixer slots, whatever the order of assignment.
  for (const char* r : {R"({"op":"assign","paramIdx":159,"cc":5})", R"({"op":"assign","paramIdx":0,"cc":7})",
                        R"({"op":"assign","paramIdx":20031,"cc":9})", R"({"op":"assign","paramIdx":20000,"cc":8})",
                        R"({"op":"assign","paramIdx":10001,"cc":3})", R"({"op":"assign","paramIdx":10000,"cc":2})"}) {
    l.Request(r);
  }
  ScriptedDialog dialog;
  // The first answer has no extension, so the save must add ".qvm"; the second is a cancel and
  // must give a reply without a path.
  dialog.answers = {folder / "MyMap", ""};
  l.p.host().ClearRecordings();
  l.Request(R"({"op":"save"})");
  l.Request(R"({"op":"save"})");
  EXPECT_EQ(dialog.asked, (std::vector<std::pair<int, std::string>>{{1, "MidiMap.qvm"}, {1, "MidiMap.qvm"}}));
  const auto path = folder / "MyMap.qvm";
  EXPECT_EQ(l.Texts(MsgTag::kMidiLearnActionResult),
            (std::vector<std::string>{R"({"filePath":")" + path.string() + R"(","op":"save","status":"ok"})",
                                      R"({"op":"save","status":"cancel"})"}));
  // Parameters are stored by index, while preset steps and mixer slots are stored by name and a
  // part number that counts from 1: target 20031 is 7 * 4 + 3, the solo of part 8.
  const std::string golden = std::string(R"({
  "assignments": [
    {
      "cc": 7,
      "paramIdx": 0,
      "paramName": ")") + l.k().GetParam(0)->GetName() + R"("
    },
    {
      "cc": 5,
      "paramIdx": 159,
      "paramName": ")" + l.k().GetParam(159)->GetName() + R"("
    },
    {
      "action": "presetPrev",
      "cc": 2,
      "paramName": "Preset Prev"
    },
    {
      "action": "presetNext",
      "cc": 3,
      "paramName": "Preset Next"
    },
    {
      "cc": 8,
      "paramName": "Part 1 Pan",
      "perfField": "pan",
      "perfPart": 1
    },
    {
      "cc": 9,
      "paramName": "Part 8 Solo",
      "perfField": "solo",
      "perfPart": 8
    }
  ],
  "format": "com.kelvorin.midi-map",
  "kind": "midi-map",
  "pluginVersion": "1.0.2",
  "version": 1
}
)";
  EXPECT_EQ(ReadFile(path), golden);

  // Loaded into an instance with other assignments, it replaces them all.
  Learn other;
  other.Request(R"({"op":"assign","paramIdx":50,"cc":60})");
  other.Request(R"({"op":"assign","paramIdx":20010,"cc":61})");
  dialog.answers = {path};
  other.p.host().ClearRecordings();
  other.Request(R"({"op":"load"})");
  EXPECT_EQ(other.Texts(MsgTag::kMidiLearnState).size(), 1u);
  const auto& scripts = other.p.host().Scripts();
  // Both start past the end, so a state message that never came fails the order check below.
  size_t state = scripts.size(), result = scripts.size();
  for (size_t i = 0; i < scripts.size(); ++i) {
    if (scripts[i].rfind("SAMFD(219, ", 0) == 0) state = i;
    if (scripts[i].rfind("SAMFD(220, ", 0) == 0) result = i;
  }
  EXPECT_LT(state, result);  // the state before the reply
  // The snapshots must be equal as a whole, so the other instance's own assignments to 50 and
  // 20010 have to be gone.
  EXPECT_EQ(other.k().LearnMap().Snapshot().paramCc, l.k().LearnMap().Snapshot().paramCc);
  EXPECT_EQ(other.k().LearnMap().Snapshot().mixerCc, l.k().LearnMap().Snapshot().mixerCc);
  EXPECT_EQ(other.k().LearnMap().Snapshot().presetStepCc, l.k().LearnMap().Snapshot().presetStepCc);

  // An empty map writes an empty list, and loading it clears the map.
  Learn empty;
  // A name that already has an extension keeps it: the file is found as empty.json, not with
  // ".qvm" added.
  dialog.answers = {folder / "empty.json", folder / "empty.json"};
  empty.Request(R"({"op":"save"})");
  EXPECT_NE(ReadFile(folder / "empty.json").find(R"("assignments": [],)"), std::string::npos);
  other.Request(R"({"op":"load"})");
  const auto s = other.k().LearnMap().Snapshot();
  for (int cc : s.paramCc) EXPECT_EQ(cc, -1);
  for (int cc : s.mixerCc) EXPECT_EQ(cc, -1);
  for (int cc : s.presetStepCc) EXPECT_EQ(cc, -1);
}

TEST(MidiMapFiles, ControllerAboveTheMapsRangeIsStoredButInert) {
  Learn l;
  const auto path = test::PrivateFolders().path() / "cc127.qvm";
  // The second entry has a controller that is not an integer; it is skipped without failing the
  // load, and parameter 6 stays at -1.
  std::ofstream(path) << R"({"kind":"midi-map","assignments":[{"paramIdx":4,"cc":127},{"paramIdx":6,"cc":7.5}]})";
  ScriptedDialog dialog;
  dialog.answers = {path, test::PrivateFolders().path() / "again.qvm"};
  l.p.host().ClearRecordings();
  l.Request(R"({"op":"load"})");
  // The parameter keeps 127 as the file gave it, but the lookup, the state for the page and the
  // next save all treat the slot as unassigned.
  EXPECT_EQ(l.k().GetParam(kParamCcMapFirst + 4)->Value(), 127);
  EXPECT_EQ(l.k().LearnedController(4), -1);
  EXPECT_EQ(l.k().GetParam(kParamCcMapFirst + 6)->Value(), -1);
  EXPECT_EQ(l.Texts(MsgTag::kMidiLearnState)[0], R"({"active":false,"assignments":{},"selectedParamIdx":null})");
  l.Request(R"({"op":"save"})");
  EXPECT_NE(ReadFile(test::PrivateFolders().path() / "again.qvm").find(R"("assignments": [],)"), std::string::npos);
}

TEST(MidiMapFiles, FailuresLeaveTheMapAsItWas) {
  const auto dir = test::PrivateFolders().path() / "bad";
  // A directory of that name makes opening for writing fail, whatever rights the user running the
  // test has.
  std::filesystem::create_directories(dir / "folder.qvm");
  std::ofstream(dir / "damaged.qvm") << R"({"kind":"midi-map",)";
  std::ofstream(dir / "array.qvm") << R"([{"kind":"midi-map"}])";
  // 2 MiB of blanks. The expected message is about reading, not parsing, so the size must be
  // refused before the text reaches the parser.
  std::ofstream(dir / "big.qvm") << std::string(2u << 20, ' ');
  const struct {
    const char* op;
    std::filesystem::path path;
    std::string message;
  } cases[] = {
      {"save", dir / "folder.qvm", "Failed to open file for writing: " + (dir / "folder.qvm").string() + " (Is a directory)"},
      {"load", dir / "damaged.qvm", "Failed to parse JSON: " + (dir / "damaged.qvm").string()},
      {"load", dir / "missing.qvm", "Failed to open file: " + (dir / "missing.qvm").string()},
      {"load", dir / "big.qvm", "Failed to read file: " + (dir / "big.qvm").string()},
      {"load", dir / "array.qvm", "Not a Kelvorin MIDI map file (.qvm)"},
  };
  for (const auto& c : cases) {
    Learn l;
    // A parameter and a mixer slot are both assigned, to show that a failed load leaves each kind
    // of assignment in place.
    l.Request(R"({"op":"assign","paramIdx":9,"cc":19})");
    l.Request(R"({"op":"assign","paramIdx":20002,"cc":18})");
    ScriptedDialog dialog;
    dialog.answers = {c.path};
    l.p.host().ClearRecordings();
    l.Request(std::string(R"({"op":")") + c.op + R"("})");
    const std::string reply = json{{"message", c.message}, {"op", c.op}, {"status", "error"}}.dump();
    EXPECT_EQ(l.Texts(MsgTag::kMidiLearnActionResult), std::vector<std::string>{reply}) << c.path;
    // No state message either: the page is told of the failure, not of a map that did not change.
    EXPECT_TRUE(l.Texts(MsgTag::kMidiLearnState).empty());
    EXPECT_EQ(l.k().LearnedController(9), 19);
    EXPECT_EQ(l.k().LearnMap().PerformanceCc(2), 18);
  }
}

TEST(MidiMapFiles, DefaultMapForNewInstances) {
  test::PrivateFolders();  // the settings folder is the test's own before it is named
  const auto path = MidiMap::DefaultMapPath();
  EXPECT_EQ(path, GetSettingsFolder() / "default-midi-map.qvm");
  // The folder is shared within the process, so a default map left there would decide the outcome
  // of this test.
  std::filesystem::remove(path);
  {
    Learn l;
    l.Request(R"({"op":"assign","paramIdx":3,"cc":33})");
    l.Request(R"({"op":"assign","paramIdx":10000,"cc":34})");
    LogMark mark;
    l.p.host().ClearRecordings();
    l.Request(R"({"op":"setDefault"})");
    EXPECT_EQ(l.Texts(MsgTag::kMidiLearnActionResult),
              std::vector<std::string>{R"({"filePath":")" + path.string() + R"(","op":"setDefault","status":"ok"})"});
    EXPECT_TRUE(mark.Has("MidiMap: saved default map to " + path.string()));
  }
  {
    // Marked before the instance exists, because the default map is applied, and logged, while it
    // is being built.
    LogMark mark;
    PluginHost fresh;
    EXPECT_EQ(fresh.plug().LearnedController(3), 33);
    EXPECT_EQ(fresh.plug().LearnMap().ActionCc(0), 34);
    // A new instance takes its assignments without reporting them to the host as changes.
    EXPECT_TRUE(fresh.host().ParamReports().empty());
    EXPECT_TRUE(mark.Has("MidiMap: applied default map (2 assignments) from " + path.string()));
  }
  const struct {
    const char* text;
    std::string line;
  } broken[] = {
      {R"({"kind":)", "MidiMap: default map load failed (Failed to parse JSON: " + path.string() + ")"},
      {R"({"kind":"voice","assignments":[{"paramIdx":3,"cc":33}]})",
       "MidiMap: " + path.string() + " is not a MIDI map file, ignoring"},
  };
  for (const auto& b : broken) {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // next instance reads it.
    std::ofstream(path) << b.text;
    LogMark mark;
    PluginHost fresh;
    // Even the readable file of another kind must leave parameter 3 unassigned, although its entry
    // would be valid in a map.
    EXPECT_EQ(fresh.plug().LearnedController(3), -1) << b.text;
    EXPECT_TRUE(mark.Has(b.line)) << b.text;
  }
  // Without this, instances made later in the same folder would start with the last broken file.
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace vzor
