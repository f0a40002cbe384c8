/*
 * Runs the standalone program as a child process with environment variables that name dump files,
 * then checks its exit code, its log and the JSON it wrote. RunProgram builds the shell command
 * and gathers code and log into a ProgramRun, and each test supplies its own settings and a fresh
 * temporary folder. That folder serves as both HOME and TMPDIR, so runs share no files and the log
 * is read from there once the program has ended.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "support/temp_env.h"

namespace {

struct ProgramRun {
  // The program's exit code, or -1 when it did not end by exiting, for example after a signal.
  int exitCode;
  std::string log;
};

// Runs the standalone program with the given environment settings.
ProgramRun RunProgram(const testsupport::TempDir& dir, const std::string& env) {
  // The three variables are unset first, so that settings in the developer's own shell cannot
  // start a dump; the assignments in env come later on the command line and still apply. Single
  // quotes keep paths with spaces whole.
  const std::string command = "env -u VZOR_DUMP_SCHEMA_PATH -u VZOR_DUMP_CURVES_PATH -u VZOR_DUMP_FX_LAYOUT_PATH TMPDIR='" +
                              dir.path().string() + "' HOME='" + dir.path().string() + "' " + env + " '" +
                              KELVORIN_PROGRAM + "' 2>/dev/null";
  // std::system returns a wait status, not the exit code, so it has to be unpacked with the wait
  // macros.
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testsupport::ReadAll(dir / "kelvorin.log")};
}

TEST(DeveloperDumps, AllThreeWrittenInOrderThenExitZero) {
  testsupport::TempDir dir;
  const auto schema = dir / "schema.json", curves = dir / "curves.json", layout = dir / "layout.json";
  const ProgramRun run = RunProgram(dir, "VZOR_DUMP_SCHEMA_PATH='" + schema.string() + "' VZOR_DUMP_CURVES_PATH='" +
                                      curves.string() + "' VZOR_DUMP_FX_LAYOUT_PATH='" + layout.string() + "'");
  EXPECT_EQ(run.exitCode, 0);
  // Positions in the log stand for the order of the dumps. A missing line gives npos, the largest
  // value: a missing curves line fails c < l, and the other two are checked for npos directly.
  const auto s = run.log.find("wrote parameter schema"), c = run.log.find("wrote value curves"),
             l = run.log.find("wrote effect knob layout");
  ASSERT_NE(s, std::string::npos);
  EXPECT_LT(s, c);
  EXPECT_LT(c, l);
  ASSERT_NE(l, std::string::npos);

  const std::string schemaText = testsupport::ReadAll(schema);
  EXPECT_TRUE(schemaText.starts_with(
      "[\n  {\"id\":0, \"name\":\"OP1 On/Off\", \"type\":\"float\", \"min\":0.000000, \"max\":1.000000, "
      "\"default\":1.000000, \"display_type\":0, \"rate\":\"control\", \"default_normalized\":1},\n"));
  EXPECT_TRUE(schemaText.ends_with("\"default_normalized\":0}\n]\n"));
  const auto schemaJson = nlohmann::json::parse(schemaText);
  ASSERT_EQ(schemaJson.size(), 320u);
  EXPECT_EQ(schemaJson[104]["name"], "Master Volume");
  EXPECT_EQ(schemaJson[104]["display_type"], 1);
  EXPECT_EQ(schemaJson[159]["type"], "enum");
  // One third has no short decimal form, so this holds only if the file carries practically full
  // double precision.
  EXPECT_DOUBLE_EQ(schemaJson[159]["default_normalized"].get<double>(), 1.0 / 3.0);
  EXPECT_EQ(schemaJson[319]["name"], "CC Map: Polyphony");

  const auto curvesJson = nlohmann::json::parse(testsupport::ReadAll(curves));
  EXPECT_EQ(curvesJson["samples_per_param"], 21);
  ASSERT_EQ(curvesJson["params"].size(), 320u);
  const auto& tune = curvesJson["params"][105];
  EXPECT_EQ(tune["name"], "Master Tune");
  // The 21 samples are 1/20 = 0.05 apart in normalized value, so index 0 is the lower end of the
  // range and index 20 the upper end.
  EXPECT_EQ(tune["real"].size(), 21u);
  EXPECT_EQ(tune["real"][0], -64.0);
  EXPECT_EQ(tune["real"][20], 63.0);
  EXPECT_TRUE(testsupport::ReadAll(curves).starts_with(
      "{\n  \"samples_per_param\": 21,\n  \"norm_values\": [0, 0.050000000000000003, 0.10000000000000001,"));

  const auto layoutJson = nlohmann::json::parse(testsupport::ReadAll(layout));
  EXPECT_EQ(layoutJson["numTypes"], 13);
  EXPECT_EQ(layoutJson["layouts"].size(), 13u);
}

// A dump whose folder is missing fails with exit code 1 and a log line, and the folder is not
// created.
TEST(DeveloperDumps, UnwritablePathFailsTheProgram) {
  testsupport::TempDir dir;
  const auto curves = dir / "curves.json";
  const ProgramRun run = RunProgram(dir, "VZOR_DUMP_SCHEMA_PATH='" + (dir / "missing" / "schema.json").string() +
                                      "' VZOR_DUMP_CURVES_PATH='" + curves.string() + "'");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.log.find("Dump: cannot write parameter schema"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  EXPECT_TRUE(std::filesystem::exists(curves));  // the other dumps still run
}

TEST(DeveloperDumps, WithoutADumpTheProgramSaysItIsNotBuilt) {
  testsupport::TempDir dir;
  const ProgramRun run = RunProgram(dir, "");
  EXPECT_NE(run.exitCode, 0);
  // The constructor's log line shows that the program started and got as far as creating the
  // plug-in before it gave up.
  EXPECT_NE(run.log.find("ctor: Kelvorin v1.0.2 APP"), std::string::npos);
}

}  // namespace
