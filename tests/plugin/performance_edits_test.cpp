// Field edits of the Performance in force through the editor's preset actions.

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "preset_editor_fixture.h"

namespace vzor {
namespace {

using nlohmann::json;
using test::Editor;

std::string Generation(Kelvorin& k) {
  std::lock_guard<std::mutex> lock(k.StateMutex());
  return std::to_string(k.Model().performanceGeneration);
}

TEST(PerformanceEdits, ShapeGenerationAndPan) {
  Editor e;
  e.One({{"operation", "selectPerformance"}});
  Kelvorin& k = e.p.plug();
  struct Case {
    json request;
    std::string status, message;
  };
  const json g = Generation(k);
  const Case cases[] = {
      {{{"operation", "editPerformancePart"}, {"part", 0}, {"field", "pan"}, {"value", 0}, {"generation", 1}},
       "rejected", "Stale or unsupported Performance edit"},
      {{{"operation", "editPerformancePart"}, {"part", 0}, {"field", "pan"}, {"value", 0}}, "rejected",
       "Stale or unsupported Performance edit"},
      {{{"operation", "editPerformanceCommon"}, {"field", "nope"}, {"value", 0}, {"generation", g}}, "error",
       "Invalid Performance edit"},
      {{{"operation", "editPerformancePart"}, {"part", 0}, {"field", "pan"}, {"value", 201}, {"generation", g}},
       "error", "Invalid Performance edit"},
      {{{"operation", "editPerformancePart"}, {"part", 4294967299ull}, {"field", "pan"}, {"value", 0}, {"generation", g}},
       "error", "Invalid Performance edit"},
      {{{"operation", "editPerformancePart"}, {"part", 3.0}, {"field", "pan"}, {"value", 0}, {"generation", g}},
       "error", "Invalid Performance edit"},
      {{{"operation", "editPerformanceCommon"}, {"field", "effectData"}, {"index", 55}, {"value", 0}, {"generation", g}},
       "error", "Invalid Performance edit"},
      {{{"operation", "editPerformancePart"}, {"part", 2}, {"field", "voiceNumber"}, {"value", 5}, {"generation", g}},
       "rejected", "Stale or unsupported Performance edit"},  // no bank received
  };
  for (const Case& c : cases) {
    const json reply = e.One(c.request);
    EXPECT_EQ(reply["status"], c.status) << c.request;
    EXPECT_EQ(reply.value("message", ""), c.message) << c.request;
  }
  for (int value : {0, 100, 200}) {
    const json reply = e.One({{"operation", "editPerformancePart"}, {"part", 1}, {"field", "pan"}, {"value", value},
                              {"generation", Generation(k)}});
    EXPECT_EQ(reply["status"], "ok") << reply;
    std::lock_guard<std::mutex> lock(k.StateMutex());
    EXPECT_EQ(k.Model().activePerformance.pan[1], value - 100);
    EXPECT_TRUE(k.Model().performanceDirty);
  }
  EXPECT_EQ(e.One({{"operation", "initPerformanceTable"}, {"table", "pitch"}})["message"], "Invalid table request");
  EXPECT_EQ(e.One({{"operation", "initPerformanceTable"}, {"table", "octave"}, {"preset", 13}})["message"],
            "Invalid table request");
  EXPECT_EQ(e.One({{"operation", "initPerformanceTable"}, {"table", "program"}})["status"], "ok");
}

}  // namespace
}  // namespace vzor
