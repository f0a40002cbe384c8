// Every number the native side writes keeps its "." under a locale with a
// decimal comma, as GTK or a host may set one for the whole process.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/log_mark.h"
#include "common/log.h"
#include "plugin/developer_dumps.h"
#include "plugin_fixture.h"

namespace vzor {
namespace {

// A German locale compiled into a private folder; empty when the machine
// cannot build one.
std::string CommaLocaleFolder(const testsupport::TempDir& dir) {
  const std::string out = (dir.path() / "locales").string();
  const std::string cmd = "localedef -i de_DE -f UTF-8 '" + out + "/de_DE.UTF-8' >/dev/null 2>&1";
  std::filesystem::create_directories(out);
  // localedef can return a failure status for mere warnings although it wrote the locale, so the
  // folder's existence counts as success too.
  return std::system(cmd.c_str()) == 0 || std::filesystem::exists(out + "/de_DE.UTF-8") ? out : std::string();
}

struct Texts {
  std::string spvfd, scvfd, descriptions, schema, curves, display;
};

// The recordings are cleared first, so the two sends below are scripts 0 and 1. The same calls run
// once in each locale, which makes the two results comparable field by field.
Texts Produce(test::PluginHost& p) {
  p.host().ClearRecordings();
  p.plug().SendParameterValueFromDelegate(3, 0.5, true);
  p.plug().SendControlValueFromDelegate(0, -6.0206);
  const auto& s = p.host().Scripts();
  return {s.at(0), s.at(1), p.plug().ParamDescriptionsJson(), MakeSchemaDump(p.plug()), MakeCurvesDump(p.plug()),
          p.plug().GetParam(kParamMasterVolume)->GetDisplay(-3.5)};
}

// The reference texts are made in the test process before the locale changes, and the two literal
// checks pin them to a decimal point, so a comma in both runs could not pass as equal.
TEST(NumbersWithoutLocale, ACommaLocaleChangesNoNumberWeWrite) {
  testsupport::TempDir dir;
  const std::string locales = CommaLocaleFolder(dir);
  if (locales.empty()) GTEST_SKIP() << "localedef cannot build de_DE.UTF-8 here";
  test::PluginHost p;
  p.host().OpenEditor(false);
  const Texts c = Produce(p);
  EXPECT_EQ(c.spvfd, "SPVFD(3, 0.500000)");
  EXPECT_EQ(c.scvfd, "SCVFD(0, -6.020600)");

  // setlocale changes the whole process, so the comparison runs in a child process that ends with
  // _Exit; the other tests keep their locale. LOCPATH must be set before setlocale, which looks
  // there for the compiled folder.
  EXPECT_EXIT(
      {
        setenv("LOCPATH", locales.c_str(), 1);
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
          // Exit code 2 means the locale could not be set, 1 that a check failed; the parent
          // accepts 0 alone.
          std::fprintf(stderr, "no locale\n");
          std::_Exit(2);
        }
        char probe[32];
        std::snprintf(probe, sizeof probe, "%.1f", 0.5);
        bool ok = std::string(probe) == "0,5";  // the locale is in force
        const Texts de = Produce(p);
        const auto same = [&ok](const char* what, const std::string& a, const std::string& b) {
          // Differences go to stderr and the run continues, so one failure shows every text that
          // changed.
          if (a != b) std::fprintf(stderr, "%s differs: %s\n", what, b.substr(0, 200).c_str());
          ok = ok && a == b;
        };
        same("SPVFD", c.spvfd, de.spvfd);
        same("SCVFD", c.scvfd, de.scvfd);
        same("descriptions", c.descriptions, de.descriptions);
        same("schema dump", c.schema, de.schema);
        same("curves dump", c.curves, de.curves);
        same("display", c.display, de.display);
        ok = ok && nlohmann::json::accept(de.descriptions) && nlohmann::json::accept(de.schema) &&
             nlohmann::json::accept(de.curves);
        test::LogMark log;
        Logger::Instance().Printf("OnReset: sampleRate=%.1f", 44100.0);
        Logger::Instance().Printf("ChunkExt: %s=%g", "masterTune", 0.25);
        ok = ok && log.Has("OnReset: sampleRate=44100.0") && log.Has("ChunkExt: masterTune=0.25");
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vzor
