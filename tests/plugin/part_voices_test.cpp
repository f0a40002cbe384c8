// The voices of a Performance's parts through the editor's preset actions:
// loading, capturing, taking into Single mode, saving, and the solo part.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <mutex>
#include <string>

#include "common/file_io.h"
#include "preset_editor_fixture.h"
#include "presets/builtin_performances.h"
#include "presets/preset_library.h"

namespace vzor {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::Editor;

// Names a single member on purpose of the load test: output level 50 arrives at voice index 7, and
// the other values have to come from the defaults.
const char* kVoiceText = R"({"format": "com.kelvorin.voice", "kind": "voice", "voice": {"op1.output_level": 50}})";

struct Part {
  VoiceParams voice;
  std::string source;
};

// Copies the part's voice and source under one lock, so the two belong together and can be checked
// after the lock is gone. The caller must not hold StateMutex, which is not recursive.
Part PartOf(Kelvorin& k, int part) {
  std::lock_guard<std::mutex> lock(k.StateMutex());
  const PerformanceState& s = k.Model().activePerformance;
  return {s.partVoices[static_cast<size_t>(part)], s.sources[part].path};
}

// Gives the generation as decimal text, the form in which a request has to carry it; the load test
// shows that a plain number is refused.
std::string Generation(Kelvorin& k) {
  std::lock_guard<std::mutex> lock(k.StateMutex());
  return std::to_string(k.Model().performanceGeneration);
}

TEST(PartVoices, PartMustBeAnIntegerInRange) {
  Editor e;
  for (const char* operation : {"loadPartVoice", "capturePartVoice", "editPartVoiceInSingle", "savePartVoice"}) {
    // 8 is one past the last part. 4294967299 is 2^32 + 3 and would pass as part 3 if it were cut
    // to 32 bits, and 3.0 is refused because JSON keeps it as a floating-point number. The editor
    // is still in Single mode, so the part is checked before the mode.
    for (const json& part : {json(8), json(-1), json(4294967299ull), json(3.0), json("3"), json()}) {
      EXPECT_EQ(e.One({{"operation", operation}, {"part", part}, {"path", "builtin:init"}})["message"], "Invalid part")
          << operation << " " << part;
    }
  }
}

TEST(PartVoices, LoadAndCapture) {
  Editor e;
  fs::create_directories(e.Voices());
  testsupport::WriteAll(e.Voices() / "Lead.klv", kVoiceText);
  testsupport::WriteAll(e.Voices() / "Bad.klv", "{");
  // Valid JSON of the wrong kind, so that its refusal differs from the parse failure of Bad.klv.
  testsupport::WriteAll(e.Voices() / "Perf.klv",
                        PresetLibrary::FindBuiltinPerformance("builtin:init")->document.dump());
  const json load = {{"operation", "loadPartVoice"}, {"part", 2}, {"path", "Lead.klv"}};
  EXPECT_EQ(e.One(load)["message"], "Stale or unsupported Performance edit");  // Single mode
  e.One({{"operation", "selectPerformance"}});

  EXPECT_EQ(e.One(load)["status"], "ok");
  Part p = PartOf(e.p.plug(), 2);
  EXPECT_EQ(p.voice[7], 50);
  EXPECT_EQ(p.voice[6], 3);  // missing members take their defaults
  EXPECT_EQ(p.source, "Lead.klv");
  {
    // The scope ends before Generation and PartOf run, as both lock the same mutex.
    std::lock_guard<std::mutex> lock(e.p.plug().StateMutex());
    EXPECT_TRUE(e.p.plug().Model().performanceDirty);
  }

  struct Case {
    json request;
    std::string message;
  };
  const std::string bad = (e.Voices() / "Bad.klv").string();
  // Each case holds only what differs; the loop adds the operation and part 2. The last two name a
  // generation, once as a number and once as text that is not current. A load without any
  // generation is accepted, as the first one above shows.
  for (const Case& c : {Case{{{"path", "../x.klv"}}, "Invalid voice path"},
                        Case{{{"path", "/elsewhere/x.klv"}}, "Invalid voice path"},
                        Case{{{"path", "Bad.klv"}}, "Failed to parse JSON: " + bad},
                        Case{{{"path", "Perf.klv"}}, "Not a Kelvorin voice file (.klv)"},
                        Case{{{"path", "Lead.klv"}, {"generation", 1}}, "Stale or unsupported Performance edit"},
                        Case{{{"path", "Lead.klv"}, {"generation", "999"}}, "Stale or unsupported Performance edit"}}) {
    json request = c.request;
    request["operation"] = "loadPartVoice";
    request["part"] = 2;
    EXPECT_EQ(e.One(request)["message"], c.message) << request;
  }
  EXPECT_EQ(e.One({{"operation", "loadPartVoice"}, {"part", 1}, {"path", "builtin:init"},
                   {"generation", Generation(e.p.plug())}})["status"],
            "ok");
  // 99 is the default output level of operator 1, so the built-in voice has replaced the part's
  // values.
  EXPECT_EQ(PartOf(e.p.plug(), 1).voice[7], 99);
  EXPECT_EQ(PartOf(e.p.plug(), 1).source, "builtin:init");

  // Capture takes the Single voice's parameters and keeps the source text
  // only when the field holds it whole.
  e.p.SetFromUi(7, 12.0);
  e.One({{"operation", "capturePartVoice"}, {"part", 4}, {"sourcePath", std::string(223, 'a')}});
  EXPECT_EQ(PartOf(e.p.plug(), 4).voice[7], 12);
  EXPECT_EQ(PartOf(e.p.plug(), 4).source, std::string(223, 'a'));
  // 223 characters fit and 224 do not. The longer text is dropped, not cut short, and the source
  // kept by the capture before it goes too.
  e.One({{"operation", "capturePartVoice"}, {"part", 4}, {"sourcePath", std::string(224, 'a')}});
  EXPECT_EQ(PartOf(e.p.plug(), 4).source, "");
}

TEST(PartVoices, EditPartVoiceInSingle) {
  Editor e;
  const json request = {{"operation", "editPartVoiceInSingle"}, {"part", 2}};
  EXPECT_EQ(e.One(request)["message"], "No Performance is active");
  e.One({{"operation", "selectPerformance"}});
  // Part 0 gets a source and part 2 none, so the two ways of naming the voice in Single mode can
  // be compared below.
  e.One({{"operation", "capturePartVoice"}, {"part", 0}, {"sourcePath", "Bass/Fat.klv"}});
  e.p.SetFromUi(7, 30.0);
  e.One({{"operation", "capturePartVoice"}, {"part", 2}});

  const json reply = e.One(request);
  // Without a source the name is made from the part number counted from one, so part 2 becomes
  // Inst 3, and the path is null.
  EXPECT_EQ(reply["fileRef"], json({{"name", "Inst 3"}, {"path", nullptr}}));
  EXPECT_EQ(e.p.plug().CurrentVoiceName(), "Inst 3");
  // 104 are the voice parameters, indices 0 to 103, and 45 are the five effect slots with one type
  // and eight values each.
  EXPECT_EQ(reply["values"].size(), 104u + 45u + 1u);  // the Single effects came back
  EXPECT_DOUBLE_EQ(e.p.plug().GetParam(7)->Value(), 30.0);
  EXPECT_EQ(e.Messages(204).size(), 1u);
  EXPECT_EQ(e.p.plug().Link().lastEditBufferRequest, "voice:part voice edited in Single");
  {
    std::lock_guard<std::mutex> lock(e.p.plug().StateMutex());
    // The Performance is left but kept as dormant, which is why selecting it again below still
    // finds the source captured for part 0.
    EXPECT_FALSE(e.p.plug().Model().performanceActive);
    EXPECT_TRUE(e.p.plug().Model().performanceDormant);
  }

  e.One({{"operation", "selectPerformance"}});
  const json sourced = e.One({{"operation", "editPartVoiceInSingle"}, {"part", 0}});
  // With a source, the name is the file name without folder and extension, while the path stays
  // whole.
  EXPECT_EQ(sourced["fileRef"], json({{"name", "Fat"}, {"path", "Bass/Fat.klv"}}));
  EXPECT_EQ(e.p.plug().CurrentVoiceName(), "Fat");
}

TEST(PartVoices, SavePartVoice) {
  Editor e;
  fs::create_directories(e.Voices());
  e.One({{"operation", "selectPerformance"}});
  e.p.SetFromUi(7, 77.0);
  e.One({{"operation", "capturePartVoice"}, {"part", 5}});
  // The first answer has the wrong extension, which the save replaces with .klv; the empty second
  // answer stands for a cancelled dialog.
  e.dialogs.answers = {(e.Voices() / "Lead.txt").string(), ""};
  const json reply = e.One({{"operation", "savePartVoice"}, {"part", 5}});
  EXPECT_EQ(reply["fileRef"], json({{"name", "Lead"}, {"path", "Lead.klv"}}));
  EXPECT_EQ(e.dialogs.shown.at(0).name, "Voice.klv");
  EXPECT_EQ(e.dialogs.shown.at(0).startFolder, e.Voices().string());
  const json saved = json::parse(testsupport::ReadAll(e.Voices() / "Lead.klv"));
  // The name in the document follows the chosen file name, not the name the dialog suggested.
  EXPECT_EQ(saved["name"], "Lead");
  EXPECT_EQ(saved["voice"]["op1.output_level"], 77);
  EXPECT_EQ(PartOf(e.p.plug(), 5).source, "Lead.klv");
  EXPECT_EQ(e.Messages(204).size(), 1u);
  EXPECT_EQ(e.One({{"operation", "savePartVoice"}, {"part", 5}}),
            json({{"operation", "savePartVoice"}, {"status", "cancelled"}}));

  // Saved outside the library: the file is written, the part keeps no source.
  testsupport::TempDir elsewhere;
  e.dialogs.answers = {(elsewhere / "Out.klv").string()};
  EXPECT_EQ(e.One({{"operation", "savePartVoice"}, {"part", 5}})["status"], "ok");
  EXPECT_TRUE(fs::exists(elsewhere / "Out.klv"));
  EXPECT_EQ(PartOf(e.p.plug(), 5).source, "");

  // A full disk: the writer's message, no file and the part's source as it was.
  e.dialogs.answers = {(e.Voices() / "Full.klv").string()};
  e.p.host().ClearRecordings();
  // The size limit below holds for a whole process and its hard value cannot be raised again
  // without privilege, so a child takes it and the other tests keep writing normally. The child
  // starts with a copy of the editor, including the dialog answer set above.
  const pid_t child = fork();
  if (child == 0) {
    // Passing the limit raises SIGXFSZ, which would end the child. Ignored, it lets the write fail
    // with an error that the writer can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{64, 64};
    setrlimit(RLIMIT_FSIZE, &limit);
    e.p.plug().HandlePresetAction(json({{"operation", "savePartVoice"}, {"part", 5}}).dump());
    const auto replies = e.Messages(203);
    const bool ok = replies.size() == 1 &&
                    replies[0]["message"] == "Failed to write file: " + (e.Voices() / "Full.klv").string() + " (File too large)" &&
                    PartOf(e.p.plug(), 5).source.empty();
    // Leaves without running destructors or exit handlers, which belong to the parent: the
    // temporary folders have to survive for the check below. The result travels in the exit
    // status, since a failed expectation in the child would not be counted in the parent.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Counting the entries also catches a partial or temporary file left behind by the failed write.
  EXPECT_EQ(std::distance(fs::directory_iterator(e.Voices()), fs::directory_iterator()), 1);  // Lead.klv alone
}

TEST(PartVoices, Solo) {
  Editor e;
  const auto solo = [&e] { return e.p.plug().SoloPart(); };
  // Solo is accepted in Single mode too, as no Performance has been selected yet.
  EXPECT_EQ(e.One({{"operation", "setPerformanceSolo"}, {"part", 7}})["status"], "ok");
  EXPECT_EQ(solo(), 7);
  EXPECT_EQ(e.Messages(204).size(), 1u);
  EXPECT_EQ(e.One({{"operation", "setPerformanceSolo"}, {"part", 8}})["message"], "Invalid part");
  EXPECT_EQ(solo(), 7);
  // Here -1 is a valid part and means no solo, unlike in the part voice operations.
  e.One({{"operation", "setPerformanceSolo"}, {"part", -1}});
  EXPECT_EQ(solo(), -1);
  e.One({{"operation", "setPerformanceSolo"}, {"part", 3}});
  e.One({{"operation", "selectPerformance"}});  // publishing clears it
  EXPECT_EQ(solo(), -1);
}

}  // namespace
}  // namespace vzor
