// The plug-in and the editor page talking through the headless host: the
// page's tagged messages, the initial state, the idle pushes and the wire
// forms the page expects.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/log_mark.h"
#include "common/user_folders.h"
#include "editor/action_reply.h"
#include "editor/param_real_value.h"
#include "kit/param_json.h"
#include "kit/base64.h"
#include "kit/recording_web_view.h"
#include "plugin_fixture.h"

namespace vzor {
namespace {

using test::LogMark;
using test::PluginHost;

// Builds the text the page would post for a tagged message: the payload travels as Base64 inside
// the JSON, so it may hold bytes of any value.
std::string Samfui(int tag, const std::string& payload) {
  return nlohmann::json{{"msg", "SAMFUI"}, {"msgTag", tag}, {"ctrlTag", -1},
                        {"data", kit::Base64Encode(payload.data(), payload.size())}}
      .dump();
}

// The script expected for a tagged message to the page. It uses the kit's own encoder, so
// comparisons with it check tag and payload; the count and form of the script are checked
// literally in the first test.
std::string Samfd(int tag, const std::string& payload) {
  return kit::EditorDelegate::MakeArbitraryMsgScript(tag, static_cast<int>(payload.size()), payload.data());
}

// Two 32-bit integers in little-endian order, whatever the machine's own order: 500 (0x1F4)
// becomes F4 01 00 00. The cast to unsigned comes before the shift, so a negative value gives its
// two's complement bytes.
std::string Le32(int32_t a, int32_t b) {
  std::string out(8, '\0');
  for (int i = 0; i < 4; ++i) {
    out[static_cast<size_t>(i)] = static_cast<char>(static_cast<uint32_t>(a) >> (8 * i));
    out[static_cast<size_t>(4 + i)] = static_cast<char>(static_cast<uint32_t>(b) >> (8 * i));
  }
  return out;
}

// The kind of each script: "SPVFD", "SCVFD", "SAMFD(207" and so on, the
// probe as "probe".
std::vector<std::string> Kinds(const std::vector<std::string>& scripts) {
  std::vector<std::string> out;
  for (const auto& s : scripts) {
    // Cut at the first comma, which keeps the tag: "SAMFD(207, 5121, ..." becomes "SAMFD(207".
    if (s.rfind("SAMFD(", 0) == 0) out.push_back(s.substr(0, s.find(',')));
    else if (s.rfind("JSON.stringify", 0) == 0) out.push_back("probe");
    else out.push_back(s.substr(0, 5));
  }
  return out;
}

// A plug-in with an open editor whose page has not reported its load.
struct Bridge {
  PluginHost p;
  Bridge() {
    p.host().OpenEditor(false);
    // Whatever opening the editor recorded is dropped, so a test sees only what it causes itself.
    p.host().ClearRecordings();
  }
  Kelvorin& k() { return p.plug(); }
  kit::HeadlessHost& h() { return p.host(); }
  const std::vector<std::string>& Scripts() { return p.host().Scripts(); }
  bool Send(int tag, const std::string& payload) {
    // An empty payload is passed as a null pointer with size 0, so every handler tested with one
    // must cope with null.
    return k().OnMessage(tag, -1, static_cast<int>(payload.size()), payload.empty() ? nullptr : payload.data());
  }
};

TEST(EditorWire, TaggedMessageCountsAndOneScriptPerMessage) {
  Bridge b;
  const std::string bytes = "\x01\x02\x03\x04";
  // The count is the length of the Base64 text plus one, or 0 for no data. One to three bytes give
  // 4 characters, hence 5; four bytes give 8, hence 9.
  const int expected[] = {0, 5, 5, 5, 9};
  for (int size = 0; size <= 4; ++size) {
    b.h().ClearRecordings();
    b.k().SendArbitraryMsgFromDelegate(217, size, size ? bytes.data() : nullptr);
    ASSERT_EQ(b.Scripts().size(), 1u);
    const std::string& s = b.Scripts()[0];
    EXPECT_EQ(s.substr(0, s.find('\'')), "SAMFD(217, " + std::to_string(expected[size]) + ", ") << size;
  }
  b.h().ClearRecordings();
  b.k().SendArbitraryMsgFromDelegate(217, 0, nullptr);
  EXPECT_EQ(b.Scripts().at(0), "SAMFD(217, 0, '')");
  // Far past the kit's script limit: still one evaluation.
  b.h().ClearRecordings();
  const std::string big(1 << 20, 'x');
  b.k().SendArbitraryMsgFromDelegate(204, static_cast<int>(big.size()), big.data());
  ASSERT_EQ(b.Scripts().size(), 1u);
  EXPECT_EQ(b.Scripts()[0], Samfd(204, big));
}

TEST(EditorWire, InvalidUtf8InAReplyBecomesReplacementCharacters) {
  Bridge b;
  // The byte FF never occurs in valid UTF-8, and strict JSON output would refuse it. The reply has
  // to replace it with U+FFFD (EF BF BD) and still go out.
  b.k().SendPresetActionResult(MakeActionReply("importSysEx", "error", std::string("bad \xFF name")));
  ASSERT_EQ(b.Scripts().size(), 1u);
  EXPECT_EQ(b.Scripts()[0],
            Samfd(203, "{\"message\":\"bad \xEF\xBF\xBD name\",\"operation\":\"importSysEx\",\"status\":\"error\"}"));
}

TEST(EditorWire, KeyMessagesNeverReachTheKit) {
  Bridge b;
  // A page text whose "msg" is SKPFUI is dropped; one that only mentions it
  // is a parameter edit like any other.
  b.h().PostFromPage(R"({"msg":"SKPFUI","utf8":"a"})");
  b.h().PostFromPage(R"({"msg":"SPVFUI","paramIdx":7,"value":0.5,"why":"SKPFUI"})");
  EXPECT_NEAR(b.k().GetParam(7)->GetNormalized(), 0.5, 0.01);  // snapped to its step
  b.h().PostFromPage(R"({"msg":"SKPFUI","keyCode":65})");
  b.h().PostFromPage(R"({"msg":"SAMFUI","msgTag":222,"x":"SKPFUI")");  // unparsable: the kit drops it
  // The count covers the whole test: the single parameter edit accounts for all three reports, so
  // the other texts added none.
  EXPECT_EQ(b.h().ParamReports().size(), 3u);
}

// One plug-in serves all the blocks, so their order matters: the bank state stored in one block is
// what the next expects to find unchanged or to clear.
TEST(EditorMessages, TaggedMessagesAndTheirAnswers) {
  Bridge b;
  {
    LogMark log;
    EXPECT_TRUE(b.Send(222, ""));
    EXPECT_TRUE(log.Has("OnMessage[RequestInit]: re-sending initial state to UI"));
    EXPECT_EQ(Kinds(b.Scripts()).back(), "probe");
    EXPECT_EQ(b.Scripts().front().substr(0, 10), "SAMFD(-1, ");
  }
  {
    // Tag 200 stores the page's bank state as it came, and the next initial state hands it back
    // under tag 201.
    EXPECT_TRUE(b.Send(200, R"({"patch":1})"));
    EXPECT_EQ(b.k().BankStateText(), R"({"patch":1})");
    LogMark log;
    b.h().ClearRecordings();
    b.k().SendInitialState();
    EXPECT_TRUE(log.Has("BankStateRestore sent: 11 bytes"));
    EXPECT_NE(std::find(b.Scripts().begin(), b.Scripts().end(), Samfd(201, R"({"patch":1})")), b.Scripts().end());
  }
  {
    // One byte over the limit of 1048576. The message still counts as handled, but the earlier
    // bank state stays.
    const std::string tooBig((1 << 20) + 1, ' ');
    LogMark log;
    EXPECT_TRUE(b.Send(200, tooBig));
    EXPECT_TRUE(log.Has("OnMessage[BankState]: payload too large (1048577 bytes)"));
    EXPECT_EQ(b.k().BankStateText(), R"({"patch":1})");
  }
  {
    // An empty payload is no error here: it clears the stored state, and the restore message is
    // then left out altogether.
    EXPECT_TRUE(b.Send(200, ""));
    EXPECT_EQ(b.k().BankStateText(), "");
    LogMark log;
    b.h().ClearRecordings();
    b.k().SendInitialState();
    EXPECT_TRUE(log.Has("BankStateRestore skipped (empty)"));
    for (const auto& kind : Kinds(b.Scripts())) EXPECT_NE(kind, "SAMFD(201");
  }
  {
    LogMark log;
    b.h().ClearRecordings();
    // Even a request without content gets an error reply, so the page can end its wait.
    EXPECT_TRUE(b.Send(202, ""));
    EXPECT_EQ(b.Scripts(), std::vector<std::string>{Samfd(
                               203, R"({"message":"Preset action payload is empty","operation":"unknown","status":"error"})")});
    EXPECT_TRUE(log.Has("PresetAction: unknown -> error: Preset action payload is empty"));
  }
  {
    LogMark log;
    // A size needs two 32-bit integers, 8 bytes. With one byte less the message is reported as not
    // handled and the host is not asked.
    EXPECT_FALSE(b.Send(100, std::string(7, '\0')));
    EXPECT_TRUE(log.Has("OnMessage[ResizeEditor]: bad payload (size=7)"));
    EXPECT_TRUE(b.h().ResizeRequests().empty());
  }
  for (const std::string& payload : {std::string(), std::string(R"({"direction":"in","name":"TX81Z"})")}) {
    b.h().ClearRecordings();
    EXPECT_TRUE(b.Send(209, payload));
    ASSERT_EQ(Kinds(b.Scripts()), std::vector<std::string>{"SAMFD(208"});
  }
  b.h().ClearRecordings();
  EXPECT_TRUE(b.Send(210, ""));
  EXPECT_EQ(Kinds(b.Scripts()), std::vector<std::string>{"SAMFD(208"});
  b.h().ClearRecordings();
  EXPECT_TRUE(b.Send(216, ""));
  EXPECT_EQ(b.Scripts(), std::vector<std::string>{"SAMFD(217, 0, '')"});
  // Tags 201, 203, 207 and -1 are used towards the page, and 999 is used nowhere here. Coming from
  // the page, each is turned down without a script or a log line.
  for (int tag : {201, 999, -1, 203, 207}) {
    LogMark log;
    b.h().ClearRecordings();
    EXPECT_FALSE(b.Send(tag, "x")) << tag;
    EXPECT_TRUE(b.Scripts().empty()) << tag;
    EXPECT_TRUE(log.Lines().empty()) << tag;
  }
}

TEST(EditorMessages, PreferencesAreKeptForThePageAndSetTheKnobMode) {
  Bridge b;
  const auto file = GetSettingsFolder() / "preferences.json";
  EXPECT_TRUE(b.Send(205, R"({"lang":"ja","knobMode":"jump"})"));
  // The stored text is the parsed JSON written out again, with its keys in sorted order, so it
  // differs from what the page sent.
  EXPECT_EQ(b.k().UiPrefsText(), R"({"knobMode":"jump","lang":"ja"})");
  EXPECT_EQ(b.k().KnobMode(), 0);
  EXPECT_TRUE(std::filesystem::exists(file));
  {
    LogMark log;
    EXPECT_TRUE(b.Send(205, "{broken"));
    // Broken JSON leaves the stored text as it was, though the message counts as handled.
    EXPECT_EQ(b.k().UiPrefsText(), R"({"knobMode":"jump","lang":"ja"})");
    EXPECT_TRUE(log.Has("UIPrefs: knobMode=0"));  // read again all the same
  }
  b.h().ClearRecordings();
  b.k().SendInitialState();
  EXPECT_TRUE(test::HasScript(b.Scripts(), Samfd(205, R"({"knobMode":"jump","lang":"ja"})")));
  // A new instance on the same settings folder starts with them.
  EXPECT_EQ(PluginHost().plug().UiPrefsText(), R"({"knobMode":"jump","lang":"ja"})");
  // An empty payload clears the text; the file stays.
  EXPECT_TRUE(b.Send(205, ""));
  EXPECT_EQ(b.k().UiPrefsText(), "");
  // With the text cleared the knob mode goes from 0 ("jump") to 2, so the mode follows the text
  // and not the file that stays behind.
  EXPECT_EQ(b.k().KnobMode(), 2);
  EXPECT_TRUE(std::filesystem::exists(file));
  // New instances read this file when they start, so leaving it would change the outcome of later
  // tests.
  std::filesystem::remove(file);
}

TEST(EditorWindow, ANewInstanceOpensAtTheSizeTheUserLeft) {
  // The private folders are set up by hand because the file must be in place before the plug-in is
  // constructed: the size is checked right after construction, with no editor opened.
  test::PrivateFolders();
  const auto file = GetSettingsFolder() / "window-state.json";
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << R"({"editorWidth": 1600, "editorHeight": 1000})";
  PluginHost p;
  EXPECT_EQ(p.plug().GetEditorWidth(), 1600);
  EXPECT_EQ(p.plug().GetEditorHeight(), 1000);
  std::filesystem::remove(file);
}

TEST(EditorMessages, ResizeFromThePageWithoutAParentWindow) {
  // Width and height are limited separately, to at least 1020x620 and at most 100000 in height: -5
  // by 200000 becomes 1020 by 100000. The third payload has 12 bytes, of which only the first 8
  // count. 1420x900 changes nothing, so the host is not asked.
  const struct {
    std::string payload;
    int width, height;
    bool asked;
  } cases[] = {
      {Le32(500, 300), 1020, 620, true},
      {Le32(1420, 900), 1420, 900, false},
      {Le32(1500, 1000) + Le32(7, 0).substr(0, 4), 1500, 1000, true},
      {Le32(-5, 200000), 1020, 100000, true},
  };
  for (const auto& c : cases) {
    // A new plug-in for each case, so that a size set by one does not become the starting size of
    // the next.
    Bridge b;
    LogMark log;
    EXPECT_TRUE(b.Send(100, c.payload));
    EXPECT_EQ(b.k().GetEditorWidth(), c.width);
    EXPECT_EQ(b.k().GetEditorHeight(), c.height);
    const std::string first = "OnMessage[ResizeEditor]: logical=" + std::to_string(c.width) + "x" +
                              std::to_string(c.height) + ", toHost=" + std::to_string(c.width) + "x" +
                              std::to_string(c.height) + ", current=";
    // Only the start of the line is compared, as the size after "current=" is left open here.
    EXPECT_EQ(log.CountStartingWith(first), 1u) << c.width;
    if (c.asked) {
      EXPECT_EQ(b.h().ResizeRequests(), (std::vector<std::pair<int, int>>{{c.width, c.height}}));
      EXPECT_TRUE(log.Has("OnMessage[ResizeEditor]: after EditorResize, current=" + std::to_string(c.width) + "x" +
                          std::to_string(c.height)));
      // The tracking deadline is set only when the host was asked for a new size.
      EXPECT_GT(b.k().WindowSize().trackingUntilMs, 0);
    } else {
      EXPECT_TRUE(b.h().ResizeRequests().empty());
      EXPECT_EQ(log.CountStartingWith("OnMessage[ResizeEditor]: after"), 0u);
      EXPECT_EQ(b.k().WindowSize().trackingUntilMs, 0);
    }
  }
}

TEST(EditorInitialState, WholeStateInOrderThenTheProbe) {
  Bridge b;
  b.k().SetBankStateText(R"({"patch":{"name":"Init"}})");
  b.k().SetUiPrefsText(R"({"lang":"ja"})");
  b.k().SetBrowserState({{"query", "bass"}});
  // A script result is itself JSON, here a string that holds JSON text, hence the double quoting.
  // The log line further down shows it with one layer removed.
  b.h().SetScriptResult(R"("{\"iw\":1420,\"rootKids\":1,\"err\":null}")");
  LogMark log;
  b.k().OnWebContentLoaded();
  EXPECT_EQ(log.Lines().front(), "OnWebContentLoaded");

  // Positions follow from this list: index 0 is the description, 1 to 320 are the single values,
  // 321 is the block of real values, and the other tagged messages follow up to the probe at 328.
  std::vector<std::string> expected{"SAMFD(-1"};
  expected.insert(expected.end(), 320, "SPVFD");
  for (const char* k : {"SAMFD(207", "SAMFD(201", "SAMFD(204", "SAMFD(205", "SAMFD(203", "SAMFD(208", "SAMFD(219", "probe"})
    expected.push_back(k);
  EXPECT_EQ(Kinds(b.Scripts()), expected);
  const auto& s = b.Scripts();
  EXPECT_EQ(s[0], Samfd(-1, b.k().ParamDescriptionsJson()));
  std::vector<uint8_t> values;
  // The records of all 320 parameters are joined into one message. Its count of 5121 means 5120
  // Base64 characters, which is 3840 bytes or 12 per parameter.
  for (int i = 0; i < 320; ++i) AppendParamRealValue(values, i, b.k().GetParam(i)->Value());
  EXPECT_EQ(s[321], Samfd(207, std::string(values.begin(), values.end())));
  EXPECT_EQ(s[321].substr(0, 16), "SAMFD(207, 5121,");
  EXPECT_EQ(s[322], Samfd(201, R"({"patch":{"name":"Init"}})"));
  EXPECT_EQ(s[324], Samfd(205, R"({"lang":"ja"})"));
  EXPECT_EQ(s[325], Samfd(203, R"({"operation":"browserState","state":{"query":"bass"},"status":"ok"})"));
  // The browser state travels under tag 203 like the reply to a preset action, but it answers no
  // action and so is not logged as one.
  EXPECT_EQ(log.CountStartingWith("PresetAction:"), 0u);
  EXPECT_TRUE(log.Has("UIPrefs sent: 13 bytes"));
  EXPECT_TRUE(log.Has(R"(Viewport: {"iw":1420,"rootKids":1,"err":null})"));

  // A second request sends the same again; a view without a result logs (null).
  const std::vector<std::string> first = s;
  // The scripts were copied just above because s refers to the host's own list, which this call
  // empties.
  b.h().ClearRecordings();
  b.h().SetScriptResult(std::nullopt);
  LogMark again;
  EXPECT_TRUE(b.Send(222, ""));
  EXPECT_EQ(b.Scripts(), first);
  EXPECT_TRUE(again.Has("Viewport: (null)"));
}

TEST(EditorInitialState, NothingStoredSendsNoBankPrefsOrBrowserState) {
  Bridge b;
  b.k().SetUiPrefsText("");  // as after a preferences file that could not be used
  LogMark log;
  b.k().SendInitialState();
  std::vector<std::string> expected{"SAMFD(-1"};
  expected.insert(expected.end(), 320, "SPVFD");
  for (const char* k : {"SAMFD(207", "SAMFD(204", "SAMFD(208", "SAMFD(219", "probe"}) expected.push_back(k);
  EXPECT_EQ(Kinds(b.Scripts()), expected);
  EXPECT_TRUE(log.Has("BankStateRestore skipped (empty)"));
  EXPECT_TRUE(log.Has("UIPrefs: no preferences file yet"));
  // A browser state that is not a JSON object counts as none, so the expected list stays the same.
  b.k().SetBrowserState(nlohmann::json::array({1}));  // not an object
  b.h().ClearRecordings();
  b.k().SendInitialState();
  EXPECT_EQ(Kinds(b.Scripts()), expected);
}

// The scripts of one idle tick.
std::vector<std::string> Tick(Bridge& b) {
  // Clearing first makes the result the output of this tick alone. It is returned as a copy, so it
  // survives the next tick.
  b.h().ClearRecordings();
  b.h().Idle();
  return b.Scripts();
}

TEST(EditorIdle, MetersDecayAndControlsFollowTheAudioSide) {
  Bridge b;
  // A silent tick: meters at the floor, wheels at rest, 120 bpm.
  EXPECT_EQ(Tick(b), (std::vector<std::string>{"SCVFD(0, -60.000000)", "SCVFD(1, -60.000000)", "SCVFD(2, 0.500000)",
                                               "SCVFD(3, 0.000000)", "SCVFD(4, 1.000000)", "SCVFD(5, 0.120000)"}));
  // The wheel value is divided by 16384: 8192 gives exactly 0.5, and 16383 gives 0.999939, so the
  // top position never quite reaches 1.
  const struct {
    int bend14;
    const char* shown;
  } bends[] = {{0, "SCVFD(2, 0.000000)"}, {8192, "SCVFD(2, 0.500000)"}, {16383, "SCVFD(2, 0.999939)"}};
  // Only what changed goes out: an idle editor costs the page nothing.
  EXPECT_TRUE(Tick(b).empty());
  for (const auto& c : bends) {
    // A pitch bend message carries the low seven bits first, then the high seven: 8192 is sent as
    // 0 and 64.
    b.h().AddMidi(kit::IMidiMsg(0, 0xE0, c.bend14 & 0x7F, c.bend14 >> 7));
    b.h().Process(64);
    EXPECT_EQ(Tick(b), std::vector<std::string>{c.shown});
  }
  b.h().AddMidi(kit::IMidiMsg::ControlChange(0, 1, 127, 0));
  b.h().AddMidi(kit::IMidiMsg::ControlChange(0, 7, 0, 0));
  b.h().Process(64);
  auto scripts = Tick(b);
  EXPECT_EQ(scripts, (std::vector<std::string>{"SCVFD(3, 1.000000)", "SCVFD(4, 0.000000)"}));

  // Meters fall at every tick but go out at every other one, in half-decibel steps.
  const struct {
    // Levels are linear and shown in decibels: 1.0 is 0 dB, and 0.5 is about -6.02 dB, rounded to
    // -6.0. By the third tick a level has fallen by 1.5 dB.
    float left, right;
    std::vector<std::string> first, third;
  } meters[] = {
      {1.0f, 0.0f, {"SCVFD(0, 0.000000)", "SCVFD(1, -60.000000)"}, {"SCVFD(0, -1.500000)"}},
      {0.5f, 0.0f, {"SCVFD(0, -6.000000)", "SCVFD(1, -60.000000)"}, {"SCVFD(0, -7.500000)"}},
  };
  for (const auto& m : meters) {
    Bridge fresh;
    fresh.k().RaiseMeters(m.left, m.right);
    scripts = Tick(fresh);
    // Only the two meters are compared; the first tick of a new editor also sends its four
    // controls.
    EXPECT_EQ(std::vector<std::string>(scripts.begin(), scripts.begin() + 2), m.first);
    EXPECT_TRUE(Tick(fresh).empty());
    // The silent right meter stays where the page has it.
    EXPECT_EQ(Tick(fresh), m.third);
  }
  // A level back within half a step of what the page shows sends nothing.
  Bridge steady;
  // After these two ticks the next one is a tick at which meters may go out. 0.98 is about -0.18
  // dB, which rounds to the 0 dB the page already shows, so the silence comes from the rounding
  // and not from the pause between sends.
  steady.k().RaiseMeters(1.0f, 1.0f);
  Tick(steady);
  Tick(steady);
  steady.k().RaiseMeters(0.98f, 0.98f);
  EXPECT_TRUE(Tick(steady).empty());
  // A new page gets the meters with every control at its first tick.
  steady.k().SendInitialState();
  EXPECT_EQ(Tick(steady).size(), 6u);
}

TEST(EditorIdle, ControllerValuesAreCoalescedPerParameter) {
  Bridge b;
  // Of two values for parameter 96 only the later goes out, in the place of the earlier one. The
  // entry for 200 is not sent at all. The total of 8 is these two values plus the six meters and
  // controls of a first tick.
  auto& fifo = b.k().GetParamFifo();
  fifo.Push({96, 0.25});
  fifo.Push({96, 0.5});
  fifo.Push({200, 0.1});
  fifo.Push({12, 0.3});
  const auto scripts = Tick(b);
  EXPECT_EQ(std::vector<std::string>(scripts.begin(), scripts.begin() + 2),
            (std::vector<std::string>{"SPVFD(96, 0.500000)", "SPVFD(12, 0.300000)"}));
  EXPECT_EQ(scripts.size(), 8u);
  EXPECT_TRUE(b.h().ParamReports().empty());  // the host is not told

  // Controller 5 on the audio side reaches the page at the next tick.
  b.h().AddMidi(kit::IMidiMsg::ControlChange(0, 5, 64, 0));
  b.h().Process(64);
  // The expected text is built before the tick, so the parameter must already hold the
  // controller's value once the audio block is done.
  const std::string expected = "SPVFD(96, " + kit::FormatFixed6(b.k().GetParam(96)->GetNormalized()) + ")";
  EXPECT_EQ(Tick(b).at(0), expected);
}

TEST(EditorIdle, FlagsAreTakenOnceAndStepsRunInOrder) {
  Bridge b;
  // The three sources are marked in a different order from the one they go out in, so the result
  // shows the fixed order of the idle steps: voice parameters, queued values, then the full
  // refresh.
  b.k().MarkVoiceParamsChanged();
  b.k().GetParamFifo().Push({12, 0.3});
  b.k().MarkStateRestored();
  auto kinds = Kinds(Tick(b));
  std::vector<std::string> expected;
  // Each of the 104 voice parameters sends a value and a real-value record, 208 scripts in all.
  // The queued value therefore sits at index 208 and the refresh starts at 209.
  for (int i = 0; i < 104; ++i) expected.insert(expected.end(), {"SPVFD", "SAMFD(207"});
  expected.push_back("SPVFD");                     // the controller value
  expected.insert(expected.end(), 320, "SPVFD");   // every value after a restore
  expected.insert(expected.end(), 6, "SCVFD");     // meters, then controls
  EXPECT_EQ(kinds, expected);
  const auto& s = b.Scripts();
  EXPECT_EQ(s[0], "SPVFD(0, " + kit::FormatFixed6(b.k().GetParam(0)->GetNormalized()) + ")");
  const auto record = EncodeParamRealValue(0, b.k().GetParam(0)->Value());
  EXPECT_EQ(s[1], Samfd(207, std::string(record.begin(), record.end())));
  EXPECT_EQ(s[208], "SPVFD(12, 0.300000)");
  EXPECT_EQ(s[209], "SPVFD(0, " + kit::FormatFixed6(b.k().GetParam(0)->GetNormalized()) + ")");
  EXPECT_TRUE(Tick(b).empty());  // once; unchanged controls stay unsent
}

TEST(EditorIdle, WithoutAnEditorEveryQueueIsStillDrained) {
  PluginHost p;
  auto& fifo = p.plug().GetParamFifo();
  // Pushes until the queue refuses, so a single idle call has to empty a full queue even though
  // there is no page to send to.
  while (fifo.Push({96, 0.5})) {
  }
  p.plug().MarkStateRestored();
  p.host().Idle();
  vzor::ParamFifoEntry e;
  EXPECT_FALSE(fifo.Pop(e));
  EXPECT_FALSE(p.plug().FullParamRefreshDue());
  EXPECT_TRUE(p.host().Scripts().empty());
}

// A view whose page posts messages while a script runs, as page messages
// arrive in the nested loop of a dialog.
class ChattyView final : public kit::WebView {
public:
  ChattyView(Kelvorin& plug, std::vector<std::string>& scripts) : plug_(plug), scripts_(scripts) {}
  std::vector<std::string> whileProbing;
  void EvaluateScript(const std::string& script, kit::ScriptCompletion done) override {
    scripts_.push_back(script);
    if (script.rfind("JSON.stringify", 0) == 0) {
      // The list is moved out and cleared before posting, because a posted message may run the
      // probe again and come back into this function. Without that the same messages would be
      // posted over and over.
      auto posts = std::move(whileProbing);
      whileProbing.clear();
      for (const auto& text : posts) plug_.OnMessageFromWebView(text.c_str());
    }
    // The completion is called with null, as for a view that has no result, so each probe ends
    // with a Viewport log line.
    if (done) done(nullptr);
  }
  void LoadFile(const std::string&) override {}
  void LoadHTML(const std::string&) override {}
  void SetBounds(int, int, int, int, float) override {}

private:
  Kelvorin& plug_;
  std::vector<std::string>& scripts_;
};

TEST(EditorMessages, MessagesArrivingDuringAHandlerFollowItInOrder) {
  PluginHost p;
  std::vector<std::string> scripts;
  auto view = std::make_unique<ChattyView>(p.plug(), scripts);
  // The reference is taken before ownership moves to the plug-in and is good only while the
  // plug-in keeps this view.
  ChattyView& chatty = *view;
  p.plug().AttachWebView(std::move(view));
  // Both messages arrive while the first request is still at its probe, the last script of the
  // initial state.
  chatty.whileProbing = {Samfui(200, R"({"patch":2})"), Samfui(222, "")};
  LogMark order;
  EXPECT_TRUE(p.plug().OnMessage(222, -1, 0, nullptr));
  // The first initial state ends, its probe answered; then the bank state is
  // stored and the second request answered with it, in arrival order.
  std::vector<std::string> steps;
  // Other log lines are skipped, and each kept line is cut at its first colon or bracket, so
  // "BankStateRestore sent: 11 bytes" becomes "BankStateRestore sent".
  for (const auto& line : order.Lines()) {
    if (line.rfind("OnMessage[RequestInit]", 0) == 0 || line.rfind("Viewport:", 0) == 0 ||
        line.rfind("BankStateRestore", 0) == 0)
      steps.push_back(line.substr(0, line.find_first_of(":[")));
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"OnMessage", "BankStateRestore skipped (empty)", "Viewport", "OnMessage",
                                             "BankStateRestore sent", "Viewport"}));
  EXPECT_EQ(p.plug().BankStateText(), R"({"patch":2})");
  EXPECT_TRUE(test::HasScript(scripts, Samfd(201, R"({"patch":2})")));

  // At most 64 wait; later ones are dropped with a log line.
  for (int i = 0; i < 66; ++i) chatty.whileProbing.push_back(Samfui(210, ""));
  // The earlier requests have sent lists too, so the scripts are emptied before the lists are
  // counted.
  scripts.clear();
  LogMark log;
  EXPECT_TRUE(p.plug().OnMessage(222, -1, 0, nullptr));
  size_t lists = 0;
  for (const auto& k : Kinds(scripts)) lists += k == "SAMFD(208";
  EXPECT_EQ(lists, 1u + 64u);  // the initial state's own, then the 64 that waited
  // 66 messages were posted and 64 could wait, which leaves two drops, each with its own line.
  EXPECT_EQ(log.CountStartingWith("OnMessage: 64 messages waiting, dropped message 210"), 2u);
}

// Loading the page sends the missing end for parameter 7, so the host is not left with a gesture
// that never closes. The old page's own end then finds no open gesture and is not reported;
// otherwise there would be a fourth report.
TEST(EditorGestures, APageLoadedAgainEndsTheOpenGestures) {
  Bridge b;
  b.h().PostFromPage(R"({"msg":"BPCFUI","paramIdx":7})");
  b.h().PostFromPage(R"({"msg":"SPVFUI","paramIdx":7,"value":0.5})");
  b.k().OnWebContentLoaded();
  b.h().PostFromPage(R"({"msg":"EPCFUI","paramIdx":7})");  // the old page's late end
  const auto& r = b.h().ParamReports();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].kind, kit::HeadlessHost::ParamReport::kBegin);
  EXPECT_EQ(r[1].kind, kit::HeadlessHost::ParamReport::kValue);
  EXPECT_EQ(r[2].kind, kit::HeadlessHost::ParamReport::kEnd);
}

}  // namespace
}  // namespace vzor
