// The wire fixtures that the editor page's tests use, against the real
// plug-in: what the page posts reaches its handler, and what the plug-in
// sends is what the page was tested with, byte for byte.
//
// KELVORIN_RECORD_FIXTURES=1 writes param-schema.json from the plug-in's
// parameter table (after a change of the table, the page's tests then run
// on the new list).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "editor/param_real_value.h"
#include "kit/base64.h"
#include "kit/param_json.h"
#include "plugin_fixture.h"
#include "support/bridge_fixtures.h"

namespace vzor {
namespace {

using test::PluginHost;
using testsupport::BridgeFixtureEntry;
using Report = kit::HeadlessHost::ParamReport;

// Turns the base64 data of a fixture entry into its raw bytes. It throws on bad input, so a
// damaged fixture cannot pass as an empty text.
std::string Decoded(const nlohmann::json& entry) {
  std::vector<uint8_t> bytes;
  if (!kit::Base64Decode(entry.at("data").get<std::string>(), bytes)) throw std::runtime_error("bad base64");
  return {bytes.begin(), bytes.end()};
}

// A plug-in with its editor open, seen from the page's side. The constructor clears what the host
// recorded while opening, so a check sees only what its own messages caused.
struct Page {
  PluginHost p;
  Page() {
    p.host().OpenEditor(false);
    p.host().ClearRecordings();
  }
  // Looks up the named entry in page-to-host.json and hands its message to the plug-in as JSON
  // text, the way the page would post it.
  void Post(const std::string& name) {
    p.host().PostFromPage(BridgeFixtureEntry("page-to-host.json", name).at("message").dump());
  }
  Kelvorin& k() { return p.plug(); }
  kit::HeadlessHost& h() { return p.host(); }
};

TEST(BridgeFixtures, EveryPageMessageReachesItsHandler) {
  // Maps the name of a fixture to the check that runs after that single message was posted to a
  // fresh Page.
  const std::map<std::string, std::function<void(Page&)>> checks = {
      {"setParamValue",
       [](Page& pg) {
         EXPECT_NEAR(pg.k().GetParam(7)->GetNormalized(), 0.5, 0.01);
         // The three reports are begin, value and end, so the value is the one at index 1.
         ASSERT_EQ(pg.h().ParamReports().size(), 3u);  // no gesture: the plug-in frames it
         EXPECT_EQ(pg.h().ParamReports()[1].paramIdx, 7);
       }},
      {"beginParamChange", [](Page& pg) { EXPECT_TRUE(pg.k().GestureOpen(7)); }},
      {"endParamChange", [](Page& pg) { EXPECT_TRUE(pg.h().ParamReports().empty()); }},  // no begin before it
      {"pitchBendCentre",
       [](Page& pg) {
         pg.h().Process(64);
         EXPECT_EQ(pg.k().PitchBendShown(), 0.0);
         // A centred bend might also be the resting value, so the message in MIDI out is what
         // shows that it arrived.
         EXPECT_EQ(pg.h().MidiOut().size(), 1u);
       }},
      {"pitchBendTop",
       [](Page& pg) {
         pg.h().Process(64);
         EXPECT_NEAR(pg.k().PitchBendShown(), 8191.0 / 8192.0, 1e-12);
       }},
      {"modWheelFull",
       [](Page& pg) {
         pg.h().Process(64);
         EXPECT_EQ(pg.k().ModWheelShown(), 1.0);
       }},
      {"volumeWheelHalf",
       [](Page& pg) {
         pg.h().Process(64);
         // Controller values are whole numbers from 0 to 127, so half is sent as 64 and reads back
         // as about 0.504.
         EXPECT_EQ(pg.k().VolumeShown(), 64.0 / 127.0);
       }},
      {"requestInit",
       [](Page& pg) {
         // The schema test below counts 320 parameters; the reply to the page must hold more
         // scripts than that and one besides. The first and the last are pinned because their
         // order matters to the page.
         ASSERT_GT(pg.h().Scripts().size(), 321u);
         EXPECT_EQ(pg.h().Scripts().front().substr(0, 10), "SAMFD(-1, ");
         EXPECT_EQ(pg.h().Scripts().back().substr(0, 14), "JSON.stringify");
       }},
      {"resizeEditor",
       [](Page& pg) {
         EXPECT_TRUE(pg.h().ResizeRequests().empty());  // 1420 x 900 is the current size
         EXPECT_EQ(pg.k().GetEditorWidth(), 1420);
         EXPECT_EQ(pg.k().WindowSize().trackingUntilMs, 0);
       }},
      {"bankState",
       [](Page& pg) {
         EXPECT_EQ(pg.k().BankStateText(), R"({"patch":{"name":"Init","path":null},"loadedPatchParams":{}})");
       }},
      {"presetActionUtf8",
       [](Page& pg) {
         // The file does not exist; the reply names it, so the path arrived intact.
         ASSERT_EQ(pg.h().Scripts().size(), 1u);
         const std::string& script = pg.h().Scripts()[0];
         ASSERT_EQ(script.rfind("SAMFD(203, ", 0), 0u) << script;
         // The payload is base64 between single quotes: the text from just after the first quote
         // up to the last one is cut out and decoded.
         const size_t open = script.find('\'');
         std::vector<uint8_t> bytes;
         kit::Base64Decode(script.substr(open + 1, script.rfind('\'') - open - 1), bytes);
         const auto reply = nlohmann::json::parse(bytes.begin(), bytes.end());
         EXPECT_EQ(reply["operation"], "loadVoice");
         EXPECT_EQ(reply["status"], "error");
         const std::string message = reply["message"];
         // The name holds a two-byte and three three-byte UTF-8 characters, which a wrong text
         // conversion on the way would change.
         const std::string tail = "Voices/Bass/F\xC3\xBCnf \xE3\x83\x99\xE3\x83\xBC\xE3\x82\xB9.klv";
         // min keeps the start position from going below zero: a message shorter than the tail is
         // compared whole and fails as a normal mismatch, where substr would otherwise throw.
         EXPECT_EQ(message.substr(message.size() - std::min(message.size(), tail.size())), tail);
       }},
      {"uiPrefs", [](Page& pg) { EXPECT_TRUE(pg.h().Scripts().empty()); }},
      {"openUrl", [](Page& pg) { EXPECT_TRUE(pg.h().Scripts().empty()); }},
      {"midiPortSelect", [](Page& pg) { EXPECT_EQ(pg.h().Scripts().size(), 1u); }},
      {"midiPortRefresh", [](Page& pg) { EXPECT_EQ(pg.h().Scripts().size(), 1u); }},
      {"forwardKeyEvent", [](Page& pg) { EXPECT_TRUE(pg.h().Scripts().empty()); }},
      {"clipboardWrite", [](Page& pg) { EXPECT_TRUE(pg.h().Scripts().empty()); }},
      {"clipboardReadRequest",
       [](Page& pg) { EXPECT_EQ(pg.h().Scripts(), std::vector<std::string>{"SAMFD(217, 0, '')"}); }},
      {"midiLearnRequest",
       [](Page& pg) {
         EXPECT_EQ(pg.k().LearnedController(12), 74);
         const auto& scripts = pg.h().Scripts();  // the new learn state is among the replies
         EXPECT_TRUE(std::any_of(scripts.begin(), scripts.end(),
                                 [](const std::string& s) { return s.rfind("SAMFD(219, ", 0) == 0; }));
       }},
      {"openManualPdfJa", [](Page& pg) { EXPECT_TRUE(pg.h().Scripts().empty()); }},
      {"openManualPdfOther", [](Page& pg) { EXPECT_TRUE(pg.h().Scripts().empty()); }},
  };
  const auto entries = nlohmann::json::parse(testsupport::ReadBridgeFixture("page-to-host.json"));
  // The loop follows the fixture file, not the map, so a new entry without a check fails the test.
  for (const auto& entry : entries) {
    const std::string name = entry.at("name");
    SCOPED_TRACE(name);
    const auto check = checks.find(name);
    ASSERT_NE(check, checks.end()) << "a new page message needs its check here";
    // A new Page for every message keeps an open gesture or earlier reports from leaking into the
    // next check.
    Page pg;
    pg.Post(name);
    check->second(pg);
  }

  // An edit inside the page's gesture: begin, perform, end.
  Page pg;
  // Posted alone, setParamValue gets a begin and an end from the plug-in. Inside the page's own
  // gesture it must not, so the result is BvE with no second frame around the value.
  for (const char* name : {"beginParamChange", "setParamValue", "endParamChange"}) pg.Post(name);
  std::string kinds;
  for (const auto& r : pg.h().ParamReports()) kinds += r.kind == Report::kBegin ? 'B' : r.kind == Report::kEnd ? 'E' : 'v';
  EXPECT_EQ(kinds, "BvE");
}

TEST(BridgeFixtures, WhatThePageWasTestedWithIsWhatThePlugInSends) {
  const auto call = [](const char* name) {
    return BridgeFixtureEntry("host-to-page.json", name).at("call").get<std::string>();
  };
  {
    Page pg;
    // Encodes parameter 105 with the value -3.5; the script must match the recorded call in full,
    // not just in its payload.
    const auto record = EncodeParamRealValue(105, -3.5);
    pg.k().SendArbitraryMsgFromDelegate(207, static_cast<int>(record.size()), record.data());
    EXPECT_EQ(pg.h().Scripts(), std::vector<std::string>{call("paramRealValueOne")});
  }
  {
    Page pg;
    pg.Post("clipboardReadRequest");
    EXPECT_EQ(pg.h().Scripts(), std::vector<std::string>{call("clipboardEmpty")});
  }
  {
    Page pg;
    // Both texts have to be stored before SendInitialState, which sends them among many other
    // scripts; that is why they are searched for and not expected at a fixed place.
    pg.k().SetBankStateText(Decoded(BridgeFixtureEntry("host-to-page.json", "bankStateRestore")));
    pg.k().SetUiPrefsText(Decoded(BridgeFixtureEntry("host-to-page.json", "uiPrefs")));
    pg.k().SendInitialState();
    EXPECT_TRUE(test::HasScript(pg.h().Scripts(), call("bankStateRestore")));
    EXPECT_TRUE(test::HasScript(pg.h().Scripts(), call("uiPrefs")));
  }
  {
    Page pg;
    pg.k().GetParam(100)->Set(25);  // Transpose: 25 of 0..48
    // 25 on a range of 0 to 48 is 25 / 48, about 0.521 normalized.
    pg.k().SendParameterValueFromDelegate(100, pg.k().GetParam(100)->GetNormalized(), true);
    EXPECT_EQ(pg.h().Scripts().back(), call("paramValue"));
  }
  {
    Page pg;
    pg.h().Idle();
    // Idle alone has to produce this call, and it must be the first script sent.
    EXPECT_EQ(pg.h().Scripts().front(), call("controlValue"));
  }
}

TEST(BridgeFixtures, TheSchemaIsThePlugInsDescriptionList) {
  PluginHost p;
  const std::string text = p.plug().ParamDescriptionsJson();
  if (const char* record = std::getenv("KELVORIN_RECORD_FIXTURES"); record && std::string(record) == "1") {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is read back below. With any other value of the variable the file is only
    // compared.
    std::ofstream(testsupport::BridgeFixtureFolder() / "param-schema.json", std::ios::binary) << text << '\n';
  }
  EXPECT_EQ(testsupport::ReadBridgeFixture("param-schema.json"), text + '\n');
  const auto parsed = nlohmann::json::parse(text);
  EXPECT_EQ(parsed.at("params").size(), 320u);

  // The excerpt the page's unit tests use holds the same entries' texts.
  const auto excerpt = BridgeFixtureEntry("host-to-page.json", "paramSchema");
  // The ids come from the excerpt and the texts from the plug-in, so the excerpt may hold any
  // choice of parameters, but each entry must match byte for byte. The text is joined by hand,
  // since parsing and dumping it again could change the key order or the spelling of numbers.
  std::string expected = "{\"id\":\"params\",\"params\":[";
  bool first = true;
  const auto excerptParams = nlohmann::json::parse(Decoded(excerpt)).at("params");
  for (const auto& param : excerptParams) {
    const int id = param.at("id");
    expected += (first ? "" : ",") + kit::ParamDescriptionJson(id, *p.plug().GetParam(id));
    first = false;
  }
  expected += "]}";
  EXPECT_EQ(Decoded(excerpt), expected);
}

}  // namespace
}  // namespace vzor
