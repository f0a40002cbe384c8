// Every page action that writes a file, run against crafted paths (library
// and kind folders themselves, a final "/", links to outside and to another
// kind's files, links on the way, control characters, another kind's folder):
// nothing may change outside the folder the action owns.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "preset_editor_fixture.h"
#include "sysex_dumps.h"

namespace vzor {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::Editor;

// Every entry below the folder as "file:<bytes>", "link:<target>" or "folder";
// links are not followed.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::file_status status = it->symlink_status(ec);
    const std::string path = it->path().string();
    if (fs::is_symlink(status)) out[path] = "link:" + fs::read_symlink(it->path(), ec).string();
    else if (fs::is_directory(status)) out[path] = "folder";
    else out[path] = "file:" + testsupport::ReadAll(it->path());
  }
  return out;
}

// Where an action may change anything: entries strictly below the folder,
// folders or files with one of the extensions.
struct Owned {
  fs::path folder;
  std::set<std::string> extensions;
  bool Allows(const fs::path& path, const std::string& after) const {
    fs::path base = folder.lexically_normal();
    if (!base.has_filename()) base = base.parent_path();  // a final "/"
    const fs::path relative = path.lexically_relative(base);
    if (relative.empty() || *relative.begin() == ".." || relative == ".") return false;
    return after == "folder" || extensions.count(path.extension().string()) > 0;
  }
};

struct Library {
  Editor e;
  fs::path home = e.home.path();
  fs::path documents = home / "Documents";
  fs::path lib = documents / "Kelvorin";
  fs::path voices = lib / "Voices", performances = lib / "Performances", tunings = lib / "Tunings";
  fs::path outside = home / "Outside";
  const std::vector<std::string> extensions = {".klv", ".klp", ".klpctable", ".mid"};

  Library() {
    // The first listing moves an older layout's loose files into place; it
    // must not take the crafted files below for one.
    e.Send(json({{"operation", "refreshLibrary"}}).dump(), 204);
    for (const fs::path& f : {voices / "Bass", voices / "Imp", performances / "Imp", tunings, outside / "dir"}) {
      fs::create_directories(f);
    }
    testsupport::WriteAll(documents / "Kelvorin.klp", "mine");  // a user's file beside the library
    for (const fs::path& kind : {lib, voices, performances, tunings}) {
      const fs::path other = kind == voices ? performances : voices;
      fs::create_directory_symlink(outside / "dir", kind / "dir-out");
      for (const std::string& ext : extensions) {
        testsupport::WriteAll(outside / ("victim" + ext), "outside");
        testsupport::WriteAll(other / ("victim-cross" + ext), "other kind");
        fs::create_symlink(outside / ("victim" + ext), kind / ("link-out" + ext));
        fs::create_symlink(other / ("victim-cross" + ext), kind / ("cross" + ext));
      }
    }
    // What a SysEx import into Imp writes first, each a link out of its folder.
    fs::create_symlink(outside / "victim.klv", voices / "Imp/I01 Voice 1.klv");
    fs::create_symlink(performances / "victim-cross.klv", voices / "Imp/I02 Voice 2.klv");
    fs::create_symlink(outside / "victim.klp", performances / "Imp/PF01 PERF 1.klp");
    fs::create_symlink(voices / "victim-cross.klp", performances / "Imp/PF02 PERF 2.klp");
    const test::Bytes dump = test::Concat({test::Vmem(test::BankNames()), test::Pmem(3)});
    testsupport::WriteAll(lib / "dump.syx", std::string(dump.begin(), dump.end()));
    e.One({{"operation", "selectPerformance"}});  // the Performance and its tables to save
  }

  // The absolute paths a page could send for a file.
  std::vector<std::string> FilePaths() const {
    std::vector<std::string> paths = {
        lib.string(),           lib.string() + "/",          documents.string(),
        voices.string(),        voices.string() + "/",       performances.string(),
        performances.string() + "/", tunings.string(),       (voices / "Bass").string(),
        (voices / "Bass").string() + "/", (voices / "Keep").string(), (voices / "a/b/c").string(),
        (tunings / "T").string(), (performances / "P").string(), (lib / "Loose").string(),
        (voices / "../../Escape").string(), (outside / "new").string()};
    for (const fs::path& kind : {lib, voices, performances, tunings}) {
      for (const char* name : {"link-out", "cross", "dir-out/x", "ctl\n\x01\x1b"}) paths.push_back((kind / name).string());
    }
    return paths;
  }
};

struct Outcome {
  int requests = 0;
  int changedOutside = 0;  // requests that changed something outside their folder
  int filesOutside = 0;
};

// Runs the request and counts what changed outside the owned folder; the reply.
json Attempt(Library& l, const json& request, const Owned& owned, Outcome& outcome) {
  const auto before = Snapshot(l.home);
  const std::vector<json> replies = l.e.Send(request.dump());
  const auto after = Snapshot(l.home);
  std::vector<std::string> wrong;
  for (const auto& [path, state] : after) {
    const auto old = before.find(path);
    if ((old == before.end() || old->second != state) && !owned.Allows(path, state)) wrong.push_back(path);
  }
  for (const auto& [path, state] : before) {
    if (after.count(path) == 0 && !owned.Allows(path, state)) wrong.push_back(path);
  }
  ++outcome.requests;
  if (!wrong.empty()) ++outcome.changedOutside;
  outcome.filesOutside += static_cast<int>(wrong.size());
  EXPECT_TRUE(wrong.empty()) << request << " changed " << testing::PrintToString(wrong);
  return replies.empty() ? json() : replies[0];
}

TEST(WriteConfinement, CraftedPathsChangeNothingOutsideTheActionsFolder) {
  Library l;
  Outcome outcome;
  struct FileAction {
    json request;
    Owned owned;
  };
  const FileAction actions[] = {
      {{{"operation", "saveVoice"}}, {l.voices, {".klv"}}},
      {{{"operation", "savePerformance"}}, {l.performances, {".klp"}}},
      {{{"operation", "saveTableFile"}, {"table", "program"}}, {l.tunings, {".klpctable"}}},
      {{{"operation", "exportSysExFile"}, {"what", "voice"}}, {l.lib, {".mid"}}},
      {{{"operation", "exportVoiceBankFile"}}, {l.lib, {".mid"}}},
  };
  const std::set<std::string> folders = {l.lib.string(),          l.lib.string() + "/",          l.documents.string(),
                                         l.voices.string(),       l.voices.string() + "/",       l.performances.string(),
                                         l.performances.string() + "/", l.tunings.string(),
                                         (l.voices / "Bass").string(), (l.voices / "Bass").string() + "/"};
  for (const FileAction& action : actions) {
    for (const std::string& path : l.FilePaths()) {
      json request = action.request;
      request["path"] = path;
      const json reply = Attempt(l, request, action.owned, outcome);
      // In the action's own folder: refused with the reason, not sent to the
      // dialog (which is cancelled here).
      const std::string own = fs::path(path).lexically_relative(action.owned.folder).string();
      if (folders.count(path) > 0) {
        EXPECT_EQ(reply["message"], "The path names a folder, not a file: " + path) << request;
      } else if (own == "link-out" || own == "dir-out/x") {
        EXPECT_EQ(reply["message"].get<std::string>().rfind("Refused to write ", 0), 0u) << reply;
        EXPECT_NE(reply["message"].get<std::string>().find(": it leads outside "), std::string::npos) << reply;
      } else if (own == "ctl\n\x01\x1b") {
        EXPECT_TRUE(reply["message"].get<std::string>().ends_with(": a name holds control characters")) << reply;
      }
    }
  }
  // Tags are written to a library reference.
  for (const bool voice : {true, false}) {
    const std::string ext = voice ? ".klv" : ".klp";
    const Owned owned{voice ? l.voices : l.performances, {ext}};
    for (const std::string& reference : {"link-out" + ext, "cross" + ext, "dir-out/x" + ext, "../Tunings/x" + ext,
                                         std::string("Imp"), std::string("Imp/")}) {
      Attempt(l, {{"operation", "setTags"}, {"kind", voice ? "voice" : "performance"}, {"path", reference}, {"tags", {"x"}}},
          owned, outcome);
    }
  }
  // Imports write into the folders chosen; each file is checked there.
  struct Folders {
    fs::path voices, performances;
  };
  const Folders imports[] = {
      {l.voices / "Imp", l.performances / "Imp"},
      {l.voices / "Imp/", l.performances / "Imp/"},
      {l.lib, l.lib},
      {l.voices / "dir-out", l.performances / "dir-out"},
      {l.documents, l.documents},
  };
  for (const Folders& f : imports) {
    for (const char* what : {"voices", "performances"}) {
      const fs::path folder = what == std::string("voices") ? f.voices : f.performances;
      const json request = {{"operation", "importSysExFile"}, {"what", what}, {"path", (l.lib / "dump.syx").string()},
                            {"folder", folder.string()}};
      Attempt(l, request, {folder, {".klv", ".klp"}}, outcome);
    }
  }
  std::printf("crafted requests: %d, requests that changed files outside their folder: %d (%d files)\n",
              outcome.requests, outcome.changedOutside, outcome.filesOutside);
  EXPECT_EQ(outcome.changedOutside, 0);
}

}  // namespace
}  // namespace vzor
