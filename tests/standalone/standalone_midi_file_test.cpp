// standalone-midi.json: the hardware link's port names between runs.

#include "host_fixture.h"
#include "standalone/standalone_midi.h"

namespace {

using LinesMark = testsupport::LogMark;

class StandaloneMidiFile : public hosttest::HostFixture {
 protected:
  std::filesystem::path File() const { return dir_ / "data" / "Kelvorin" / "standalone-midi.json"; }
  void Write(const std::string& text) {
    std::filesystem::create_directories(File().parent_path());
    testsupport::WriteAll(File(), text);
  }
  // Stands in for the plug-in: what Load hands it.
  struct Plug {
    // Counts the calls, because empty names alone can't tell a request with nothing in it from no
    // request.
    int restores = 0;
    std::string in, out;
    void RequestLinkPortRestore(const std::string& i, const std::string& o) { ++restores, in = i, out = o; }
    std::string LinkInPortName() const { return in; }
    std::string LinkOutPortName() const { return out; }
  };
};

// One name is enough for a restore. A missing file and a value that is not a string both pass
// silently, without a request. An array is valid JSON but no object, so it is logged with empty
// parentheses, whereas damaged text puts the parser's message there.
TEST_F(StandaloneMidiFile, LoadCases) {
  const struct {
    const char* what;
    const char* text;  // nullptr: no file
    int restores;
    std::string in, out;
    std::string logLine;  // "" : no StandaloneMidi line
  } cases[] = {
      {"missing", nullptr, 0, "", "", ""},
      {"not a text", R"({"in": 5})", 0, "", "", ""},
      {"in only", R"({"in": "A", "out": ""})", 1, "A", "", "StandaloneMidi: restore pending in='A' out=''"},
      {"both", R"({"out": "TX", "in": "A"})", 1, "A", "TX", "StandaloneMidi: restore pending in='A' out='TX'"},
      {"an array", R"(["A"])", 0, "", "", "StandaloneMidi: load failed/invalid ()"},
      {"damaged", R"({"in": )", 0, "", "", "StandaloneMidi: load failed/invalid ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the file of the case before, which the "missing" case depends on.
    std::filesystem::remove_all(File().parent_path());
    if (c.text) Write(c.text);
    LinesMark mark;
    Plug plug;
    vzor::StandaloneMidi::Load(plug);
    EXPECT_EQ(plug.restores, c.restores);
    EXPECT_EQ(plug.in, c.in);
    EXPECT_EQ(plug.out, c.out);
    const auto lines = mark.Lines("StandaloneMidi:");
    if (c.logLine.empty()) {
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      // Compared as a prefix, since the parser's wording after the parenthesis belongs to the JSON
      // library.
      EXPECT_EQ(lines[0].rfind(c.logLine, 0), 0u) << lines[0];
    }
  }
  // A damaged file names the parser's error.
  Write(R"({"in": )");
  LinesMark mark;
  Plug plug;
  vzor::StandaloneMidi::Load(plug);
  ASSERT_EQ(mark.Lines("StandaloneMidi:").size(), 1u);
  // Longer than the line with empty parentheses means that some reason stands between them,
  // whatever its wording.
  EXPECT_GT(mark.Lines("StandaloneMidi:")[0].size(), std::string("StandaloneMidi: load failed/invalid ()").size());
}

TEST_F(StandaloneMidiFile, SaveWritesTheExactFileOrLogsWhy) {
  Plug plug;
  plug.in = "TX81Z In";
  plug.out = "TX81Z Out";
  vzor::StandaloneMidi::Save(plug);
  EXPECT_EQ(testsupport::ReadAll(File()), "{\n  \"in\": \"TX81Z In\",\n  \"out\": \"TX81Z Out\"\n}\n");
  // The data folder cannot be made: a file stands in its place.
  std::filesystem::remove_all(File().parent_path());
  // With a plain file under the folder's name, creating the folder fails on the file system
  // itself. Save must report that in one log line and not throw.
  testsupport::WriteAll(File().parent_path(), "in the way");
  LinesMark mark;
  vzor::StandaloneMidi::Save(plug);
  const auto lines = mark.Lines("StandaloneMidi:");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("StandaloneMidi: save failed (Failed to ", 0), 0u) << lines[0];
}

}  // namespace
