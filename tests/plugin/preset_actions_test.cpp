// The editor's preset actions: the envelope, the import guard and the
// operations on the library's own state.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/file_io.h"
#include "kit/base64.h"
#include "kit/web_view.h"
#include "preset_editor_fixture.h"
#include "presets/preset_library.h"
#include "support/log_mark.h"

namespace vzor {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::LogMark;
using test::Editor;

TEST(PresetActions, MalformedAndUnknownRequests) {
  Editor e;
  LogMark mark;
  // Valid JSON that is not an object gets the same answer as text that does not parse.
  EXPECT_EQ(e.One(json::parse("[1,2]")),
            json({{"operation", "unknown"}, {"status", "error"}, {"message", "Failed to parse preset action JSON"}}));
  EXPECT_EQ(e.Send("{\"operation\":").at(0)["message"], "Failed to parse preset action JSON");
  // An object without an operation is handled as the operation "unknown", so it fails as
  // unsupported and not as a parse error.
  EXPECT_EQ(e.One({{"path", "x"}}),
            json({{"operation", "unknown"}, {"status", "error"}, {"message", "Unsupported preset action: unknown"}}));
  EXPECT_TRUE(mark.Has("HandlePresetAction: unsupported operation 'unknown'"));
  // Operation names are matched by case: "loadVoice" exists, "LoadVoice" does not.
  EXPECT_EQ(e.One({{"operation", "LoadVoice"}})["message"], "Unsupported preset action: LoadVoice");
}

TEST(PresetActions, StateOperationsAnswerNothingAndRunDuringAnImport) {
  Editor e;
  // Set by hand and left on to the end, so each request below meets the import guard.
  e.p.plug().Link().importRunning = true;
  // The number among the paths is dropped and the strings keep their order. Without a kind the
  // request sets the voice scope.
  EXPECT_TRUE(e.Send(json({{"operation", "setNavScope"}, {"paths", {"a.klv", 3, "b.klv"}}}).dump()).empty());
  EXPECT_EQ(e.p.plug().VoiceNavScope(), (std::vector<std::string>{"a.klv", "b.klv"}));
  EXPECT_TRUE(e.Send(json({{"operation", "setNavScope"}, {"kind", "performance"}, {"paths", {"p.klp"}}}).dump()).empty());
  EXPECT_EQ(e.p.plug().PerformanceNavScope(), (std::vector<std::string>{"p.klp"}));
  // Null in place of a list empties the scope.
  EXPECT_TRUE(e.Send(json({{"operation", "setNavScope"}, {"paths", nullptr}}).dump()).empty());
  EXPECT_TRUE(e.p.plug().VoiceNavScope().empty());
  EXPECT_TRUE(e.Send(json({{"operation", "setBrowserState"}, {"state", {{"filter", "Bass"}}}}).dump()).empty());
  EXPECT_EQ(e.p.plug().BrowserState(), json({{"filter", "Bass"}}));
  // A state that is not an object replaces the stored one with null; the earlier filter does not
  // survive.
  EXPECT_TRUE(e.Send(json({{"operation", "setBrowserState"}, {"state", 5}}).dump()).empty());
  EXPECT_TRUE(e.p.plug().BrowserState().is_null());
  EXPECT_TRUE(e.Send(json({{"operation", "cancelHardwarePerformanceRead"}}).dump()).empty());
  // The library is still sent; the rest is refused.
  EXPECT_TRUE(e.Send(json({{"operation", "refreshLibrary"}}).dump()).empty());
  // The library goes out as its own message with tag 204, which is why the request itself has no
  // reply.
  EXPECT_EQ(e.Messages(204).size(), 1u);
  EXPECT_EQ(e.One({{"operation", "loadVoice"}, {"path", "builtin:init"}}),
            json({{"operation", "loadVoice"},
                  {"status", "error"},
                  {"message", "A Performance import from the TX81Z is in progress."}}));
}

TEST(PresetActions, RefreshTurnsTagsOnOnlyForTrue) {
  Editor e;
  fs::create_directories(e.Voices());
  testsupport::WriteAll(e.Voices() / "T.klv",
                        "{\"format\": \"com.kelvorin.voice\", \"kind\": \"voice\", \"meta\": {\"tags\": [\"Pad\"]}}");
  auto listed = [&](const json& includeTags) {
    e.Send(json({{"operation", "refreshLibrary"}, {"includeTags", includeTags}}).dump());
    return e.Messages(204).at(0)["voices"][0];
  };
  // The number 1 does not count as true. This case has to come first, because tags stay on once a
  // request has turned them on.
  EXPECT_FALSE(listed(1).contains("tags"));
  EXPECT_EQ(listed(true)["tags"], json({"Pad"}));
  EXPECT_EQ(listed(false)["tags"], json({"Pad"}));  // never cleared
}

TEST(PresetActions, SetTags) {
  Editor e;
  // Listings leave tags out until this is called, and the check after the refresh below reads them
  // from a listing.
  e.p.plug().IncludeTagsInListings();
  fs::create_directories(e.Voices() / "Bass");
  testsupport::WriteAll(e.Voices() / "Bass/Fat.klv", "{\"format\": \"com.kelvorin.voice\", \"kind\": \"voice\"}");
  // The content is a valid voice, so the refusal below comes from the file's name and not from
  // what it holds.
  testsupport::WriteAll(e.Voices() / "notes.txt", "{\"format\": \"com.kelvorin.voice\", \"kind\": \"voice\"}");
  e.p.plug().SendPresetLibrary();  // the cache knows the file untagged
  struct Refused {
    const char* kind;
    const char* path;
  };
  // The refused paths are a built-in voice, an Init Performance, a file without the voice
  // extension, an empty path and one that climbs out of the voice folder.
  for (const Refused& r : {Refused{"voice", "builtin:init"}, Refused{"performance", "- Initialize/Init DUAL.klp"},
                           Refused{"voice", "notes.txt"}, Refused{"voice", ""}, Refused{"voice", "../x.klv"}}) {
    EXPECT_EQ(e.One({{"operation", "setTags"}, {"kind", r.kind}, {"path", r.path}, {"tags", {"x"}}}),
              json({{"operation", "setTags"},
                    {"status", "error"},
                    {"message", "This preset cannot be tagged"},
                    {"presetKind", r.kind},
                    {"path", r.path}}));
  }
  // Without a kind the request means a voice. An empty list is a value of its own: it is written
  // to the file as [], and meta is created to hold it.
  EXPECT_EQ(e.One({{"operation", "setTags"}, {"path", "Bass/Fat.klv"}, {"tags", json::array()}}),
            json({{"operation", "setTags"},
                  {"status", "ok"},
                  {"presetKind", "voice"},
                  {"path", "Bass/Fat.klv"},
                  {"tags", json::array()}}));
  EXPECT_EQ(json::parse(testsupport::ReadAll(e.Voices() / "Bass/Fat.klv"))["meta"], json({{"tags", json::array()}}));
  e.One({{"operation", "setTags"}, {"path", "Bass/Fat.klv"}, {"tags", {"Bass", "Dark"}}});
  e.Send(json({{"operation", "refreshLibrary"}}).dump());
  EXPECT_EQ(e.Messages(204).at(0)["voices"][0]["tags"], json({"Bass", "Dark"}));  // the cache forgot the file
  // Leaving tags out removes them: the reply carries null, and meta, which held nothing else, goes
  // from the file too.
  const json removed = e.One({{"operation", "setTags"}, {"path", "Bass/Fat.klv"}});
  EXPECT_TRUE(removed.contains("tags") && removed["tags"].is_null());
  EXPECT_FALSE(json::parse(testsupport::ReadAll(e.Voices() / "Bass/Fat.klv")).contains("meta"));
  // A file that is no preset.
  testsupport::WriteAll(e.Voices() / "Map.klv", "{\"mappings\": []}");
  // The path is acceptable this time, so the refusal comes from the content and has a different
  // message.
  EXPECT_EQ(e.One({{"operation", "setTags"}, {"path", "Map.klv"}, {"tags", {"x"}}})["message"],
            "Not a Kelvorin voice or performance file");
}

// A page that sends more requests while the plug-in delivers a reply, as
// page messages and idle steps arrive during a file dialog's nested loop.
class BusyView final : public kit::WebView {
 public:
  // Both references are kept, so the plug-in and the list must outlive the view.
  BusyView(Kelvorin& plug, std::vector<std::string>& operations) : plug_(plug), operations_(operations) {}
  std::vector<std::string> duringReply;
  void EvaluateScript(const std::string& script, kit::ScriptCompletion done) override {
    if (script.rfind("SAMFD(203, ", 0) == 0) {
      // The reply is the Base64 text between the first and last single quote of the script, with
      // JSON inside.
      const size_t open = script.find('\'');
      std::vector<uint8_t> bytes;
      kit::Base64Decode(script.substr(open + 1, script.rfind('\'') - open - 1), bytes);
      const json reply = json::parse(bytes.begin(), bytes.end());
      operations_.push_back(reply["operation"].get<std::string>() + ":" + reply.value("message", ""));
      // The list is taken and emptied before anything is sent, because a request refused at once
      // is answered inside this loop and enters this function again. Otherwise that inner call
      // would send the same requests once more and change the list being walked.
      auto requests = std::move(duringReply);
      duringReply.clear();
      for (const std::string& r : requests) plug_.HandlePresetAction(r);
    }
    // Scripts with other tags are not recorded, but their completion is still called.
    if (done) done(nullptr);
  }
  void LoadFile(const std::string&) override {}
  void LoadHTML(const std::string&) override {}
  void SetBounds(int, int, int, int, float) override {}

 private:
  Kelvorin& plug_;
  std::vector<std::string>& operations_;
};

TEST(PresetActions, RequestsArrivingDuringOneWaitAndFollowInOrder) {
  Editor e;
  std::vector<std::string> operations;
  auto view = std::make_unique<BusyView>(e.p.plug(), operations);
  // The plug-in takes ownership of the view below, so the test keeps a reference to go on filling
  // duringReply.
  BusyView& busy = *view;
  e.p.plug().AttachWebView(std::move(view));
  busy.duringReply = {json({{"operation", "second"}}).dump(), json({{"operation", "third"}}).dump()};
  // The reply to "first" brings in the other two while "first" is still running. They wait and are
  // answered in the order they came.
  e.p.plug().HandlePresetAction(json({{"operation", "first"}}).dump());
  EXPECT_EQ(operations, (std::vector<std::string>{"first:Unsupported preset action: first",
                                                  "second:Unsupported preset action: second",
                                                  "third:Unsupported preset action: third"}));
  EXPECT_FALSE(e.p.plug().PresetActionRunning());
  // At most 64 wait; one more is refused at once.
  operations.clear();
  // op0 to op63 fill the 64 waiting places and op64 finds none left. With the reply to "first"
  // that makes 1 + 65 = 66 answers.
  for (int i = 0; i < 65; ++i) busy.duringReply.push_back(json({{"operation", "op" + std::to_string(i)}}).dump());
  e.p.plug().HandlePresetAction(json({{"operation", "first"}}).dump());
  ASSERT_EQ(operations.size(), 66u);
  // The refusal comes second because it is sent while the reply to "first" is still being
  // delivered, before any waiting request runs.
  EXPECT_EQ(operations[1], "op64:Too many preset actions are waiting");
  EXPECT_EQ(operations[2], "op0:Unsupported preset action: op0");
  EXPECT_EQ(operations[65], "op63:Unsupported preset action: op63");
}

}  // namespace
}  // namespace vzor
