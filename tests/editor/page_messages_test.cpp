/*
 * Checks the small pure functions between the page and the native side. Incoming text is
 * classified by IsKeyPressMessage and IsEditorDrawnMessage; outgoing JSON, packed parameter
 * values, action replies and meter levels are compared with their exact text or bytes. The
 * functions work on their arguments alone, so the tests need no window and no set-up.
 */
#include "editor/page_messages.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/action_reply.h"
#include "editor/idle_values.h"
#include "editor/param_real_value.h"
#include "kit/base64.h"

namespace vzor {
namespace {

// The decision rests on the parsed "msg" field and not on a search in the text: "SKPFUI" inside a
// note, in another field or as the start of a longer name must not drop a message.
TEST(PageMessages, OnlyAKeyMessageIsKeptFromTheKit) {
  const struct {
    const char* text;
    bool dropped;
  } cases[] = {
      {R"({"msg":"SKPFUI","keyCode":65,"utf8":"a","S":false,"C":false,"A":false,"isUp":false})", true},
      {R"({"msg":"SKPFUI"})", true},  // no key code: the kit would raise an error
      {R"({"msg":"SPVFUI","paramIdx":3,"value":0.5,"note":"SKPFUI"})", false},
      {R"({"msg":"SAMFUI","msgTag":215,"data":"U0tQRlVJ","x":"SKPFUI"})", false},
      {R"({"msg":"SKPFUI")", false},  // does not parse: the kit drops it itself
      {R"(["SKPFUI"])", false},
      {R"({"msg":"SKPFUI2"})", false},
      {R"({"msg":"SPVFUI","paramIdx":1,"value":1})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsKeyPressMessage(c.text), c.dropped) << c.text;
}

// Both fields must fit: msg "SAMFUI" and msgTag as the number 223. The string "223" does not
// count, and text that fails to parse is simply not the report.
TEST(PageMessages, OnlyTheTaggedDrawnReportIsTheEditorDrawn) {
  const struct {
    const char* text;
    bool drawn;
  } cases[] = {
      {R"({"msg":"SAMFUI","msgTag":223,"ctrlTag":-1,"data":""})", true},
      {R"({"msg":"SAMFUI","msgTag":222,"ctrlTag":-1,"data":""})", false},
      {R"({"msg":"SAMFUI","msgTag":"223"})", false},
      {R"({"msg":"SPVFUI","msgTag":223})", false},
      {R"({"msg":"SAMFUI","msgTag":223)", false},  // does not parse
      {R"(["SAMFUI",223])", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsEditorDrawnMessage(c.text), c.drawn) << c.text;
}

TEST(PageMessages, JsonTextIsCompactSortedAndSurvivesInvalidUtf8) {
  nlohmann::json v = nlohmann::json::object();
  v["status"] = "ok";
  // The byte FF cannot occur in UTF-8, and the JSON library's default dump throws on it.
  // JsonMessageText must put U+FFFD in its place, so that a strange port name cannot lose the
  // whole message.
  v["message"] = std::string("port \xFF name");
  v["name"] = "ベース";
  v["b"] = {1, 2.5};
  EXPECT_EQ(JsonMessageText(v), "{\"b\":[1,2.5],\"message\":\"port \xEF\xBF\xBD name\",\"name\":\"ベース\",\"status\":\"ok\"}");
}

TEST(PageMessages, ViewportProbeAndItsLogText) {
  // The script is compared as a whole; its field names are what ends up in the log.
  EXPECT_STREQ(kViewportProbeScript,
               "JSON.stringify({iw: window.innerWidth,ih: window.innerHeight,dpr: window.devicePixelRatio,docW: "
               "document.documentElement.scrollWidth,docH: document.documentElement.scrollHeight,bodyW: document.body "
               "? document.body.scrollWidth : -1,bodyH: document.body ? document.body.scrollHeight : -1,rootKids: "
               "(function(r){return r ? r.childNodes.length : -1})(document.getElementById('root')),err: "
               "window.__vzorFirstError || null,ua: navigator.userAgent})");
  // The probe returns a string, and the script result is JSON in its turn, so the object arrives
  // quoted twice. One layer is taken off here.
  EXPECT_EQ(ViewportLogText(R"("{\"iw\":1420,\"rootKids\":1}")"), R"({"iw":1420,"rootKids":1})");
  EXPECT_EQ(ViewportLogText(nullptr), "(null)");
  // A script result of null reads the same in the log as no result at all.
  EXPECT_EQ(ViewportLogText("null"), "(null)");
  // Text that is not a JSON string is logged as it came, whether it parses or not.
  EXPECT_EQ(ViewportLogText("{\"iw\":3}"), "{\"iw\":3}");
  EXPECT_EQ(ViewportLogText("not json"), "not json");
}

// A record is a 4-byte index followed by an 8-byte double, without padding between them. For index
// 1 and 0.5 that is 01 00 00 00, six zero bytes, then E0 3F.
TEST(ParamRealValue, RecordsArePacked12BytesLittleEndian) {
  const auto one = EncodeParamRealValue(1, 0.5);
  EXPECT_EQ(kit::Base64Encode(one.data(), one.size()), "AQAAAAAAAAAAAOA/");
  const auto other = EncodeParamRealValue(105, -3.5);
  EXPECT_EQ(kit::Base64Encode(other.data(), other.size()), "aQAAAAAAAAAAAAzA");
  std::vector<uint8_t> block;
  // 320 records of 12 bytes make 3840. Multiples of 0.25 are exact in a double, so the values read
  // back can be compared with ==.
  for (int i = 0; i < 320; ++i) AppendParamRealValue(block, i, i * 0.25 - 12);
  ASSERT_EQ(block.size(), 3840u);
  const auto back = DecodeParamRealValues(block.data(), block.size() + 0);
  ASSERT_EQ(back.size(), 320u);
  EXPECT_EQ(back[319].index, 319);
  EXPECT_EQ(back[319].value, 319 * 0.25 - 12);
  // 23 bytes hold one record and 11 bytes of the next.
  EXPECT_EQ(DecodeParamRealValues(block.data(), 23).size(), 1u);  // a partial record is not read
}

TEST(ActionReply, LogLineAndPresetFileErrors) {
  EXPECT_EQ(ActionReplyLogLine(MakeActionReply("saveVoice", "cancelled", "")), "PresetAction: saveVoice -> cancelled");
  EXPECT_FALSE(MakeActionReply("saveVoice", "cancelled", "").contains("message"));
  EXPECT_EQ(ActionReplyLogLine(MakeActionReply("unknown", "error", "Preset action payload is empty")),
            "PresetAction: unknown -> error: Preset action payload is empty");
  // The log line must not fail on an odd reply: a field that is missing or not a string shows as
  // "?", and so do both when the reply is no object.
  EXPECT_EQ(ActionReplyLogLine({{"status", "ok"}}), "PresetAction: ? -> ok");
  EXPECT_EQ(ActionReplyLogLine({{"operation", 3}}), "PresetAction: ? -> ?");
  EXPECT_EQ(ActionReplyLogLine(nlohmann::json::array()), "PresetAction: ? -> ?");

  // The flag chooses the presetKind: false for a voice, true for a performance.
  const auto voice = MakePresetFileErrorReply("setPresetTags", false, "Bass/A.klv", "This preset cannot be tagged");
  EXPECT_EQ(JsonMessageText(voice),
            R"({"message":"This preset cannot be tagged","operation":"setPresetTags","path":"Bass/A.klv",)"
            R"("presetKind":"voice","status":"error"})");
  EXPECT_EQ(MakePresetFileErrorReply("loadPerformance", true, "P.klp", "x")["presetKind"], "performance");
}

TEST(IdleValues, MetersInDecibelsFromTheFloor) {
  EXPECT_EQ(MeterLevelDb(0.0f), -60.0);
  EXPECT_EQ(MeterLevelDb(-1.0f), -60.0);
  // 1e-9 would be -180 dB; everything below the floor reads as -60. Zero and negative levels,
  // which have no logarithm to use, read the same.
  EXPECT_EQ(MeterLevelDb(1e-9f), -60.0);
  EXPECT_EQ(MeterLevelDb(1.0f), 0.0);
  // In whole half-decibel steps: a smaller change moves no pixel of the page's meter.
  EXPECT_EQ(MeterLevelDb(0.5f), -6.0);
  // Rounded to the nearest half: 0.98 is -0.18 dB and becomes 0, while 0.97 is -0.26 dB and
  // becomes -0.5.
  EXPECT_EQ(MeterLevelDb(0.98f), 0.0);
  EXPECT_EQ(MeterLevelDb(0.97f), -0.5);
  // NaN compares false with every number, so a level check written as "below the floor" would miss
  // it.
  EXPECT_EQ(MeterLevelDb(std::numeric_limits<float>::quiet_NaN()), -60.0);
}

}  // namespace
}  // namespace vzor
