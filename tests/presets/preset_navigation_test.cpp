// Stepping through presets: folder order, scopes and wrapping.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "presets/preset_library.h"

namespace vzor {
namespace {

// Builds entries in the order given, so that a test can pass names unsorted and see the navigation
// sort them.
std::vector<NavEntry> Folder(const std::string& folder, const std::vector<std::string>& names) {
  std::vector<NavEntry> cache;
  for (const std::string& name : names) cache.push_back({folder + "/" + name + ".klv", name, false});
  return cache;
}

TEST(PresetNavigation, FolderStepsWrapBothWays) {
  // In folder order A..E; another folder's entries are not counted.
  std::vector<NavEntry> cache = Folder("Bass", {"E", "c", "A", "D", "b"});
  cache.push_back({"Pads/Z.klv", "Z", false});
  struct Case {
    const char* from;
    int steps;
    const char* to;
  };
  // The order is A, b, c, D, E. From D (3), -4 gives -1, which wraps to 4, E. INT_MAX leaves 2
  // when divided by 5, so b (1) goes to D (3); INT_MIN leaves -3, so A (0) goes to c (2). An empty
  // result means no step: a lone entry, an unknown start or zero steps.
  for (const Case& c : {Case{"Bass/D.klv", 2, "Bass/A.klv"}, Case{"Bass/D.klv", -4, "Bass/E.klv"},
                        Case{"Bass/A.klv", 7, "Bass/c.klv"}, Case{"Bass/b.klv", INT_MAX, "Bass/D.klv"},
                        Case{"Bass/A.klv", INT_MIN, "Bass/c.klv"}, Case{"Pads/Z.klv", 1, ""},
                        Case{"Bass/Gone.klv", 1, ""}, Case{"Bass/A.klv", 0, ""}}) {
    EXPECT_EQ(PresetLibrary::StepInFolder(cache, c.from, c.steps), c.to) << c.from << " " << c.steps;
  }
}

TEST(PresetNavigation, FolderOrder) {
  std::vector<NavEntry> entries = {{"x/Bass 2.klv", "Bass 2", false}, {"x/bass.klv", "bass", false},
                                   {"x/BASS.klv", "BASS", false}};
  SortNavEntries(entries);
  // The two names are equal apart from case, so the capital letters decide and the order does not
  // depend on the input.
  EXPECT_EQ(entries[0].name, "BASS");
  EXPECT_EQ(entries[1].name, "bass");
  EXPECT_EQ(entries[2].name, "Bass 2");
  EXPECT_EQ(ParentFolderOf("- Initialize/Init DUAL.klp"), "- Initialize");
  EXPECT_EQ(ParentFolderOf("a\\b.klv"), "a");
  EXPECT_EQ(ParentFolderOf("builtin:init"), "");

  // At the top of Voices, Init comes after every file.
  const std::vector<NavEntry> top = {{"builtin:init", "Init", true}, {"Zed.klv", "Zed", false},
                                     {"Alpha.klv", "Alpha", false}};
  // By name Init would stand between Alpha and Zed; the built-in flag puts it last.
  EXPECT_EQ(PresetLibrary::StepInFolder(top, "Zed.klv", 1), "builtin:init");
  EXPECT_EQ(PresetLibrary::StepInFolder(top, "builtin:init", 1), "Alpha.klv");

  std::vector<NavEntry> builtins;
  for (const char* reference : kBuiltinPerformanceReferences) {
    builtins.push_back({reference, DisplayNameFromPath(reference), true});
  }
  std::string at = "- Initialize/Init SPLIT.klp";
  std::vector<std::string> visited;
  // Starts at the last built-in, so the first step wraps to the front and five steps visit the
  // whole table in its own order.
  for (int i = 0; i < 5; ++i) visited.push_back(at = PresetLibrary::StepInFolder(builtins, at, 1));
  EXPECT_EQ(visited, std::vector<std::string>(std::begin(kBuiltinPerformanceReferences),
                                              std::end(kBuiltinPerformanceReferences)));
}

TEST(PresetNavigation, Scopes) {
  const std::vector<NavEntry> cache = Folder("F", {"a", "b", "c", "d"});
  // Unknown references are skipped and duplicates count once.
  const std::vector<std::string> scope = {"F/d.klv", "F/unknown.klv", "F/b.klv", "F/d.klv", "F/a.klv"};
  EXPECT_EQ(PresetLibrary::StepInScope(scope, cache, "F/d.klv", 1), "F/b.klv");
  EXPECT_EQ(PresetLibrary::StepInScope(scope, cache, "F/d.klv", -1), "F/a.klv");
  EXPECT_EQ(PresetLibrary::StepInScope(scope, cache, "F/a.klv", 1), "F/d.klv");
  // The only library entry of its scope: no step.
  EXPECT_EQ(PresetLibrary::StepInScope({"F/c.klv", "F/nope.klv"}, cache, "F/c.klv", 1), "");
  // Outside the scope: its folder.
  EXPECT_EQ(PresetLibrary::StepInScope(scope, cache, "F/c.klv", 1), "F/d.klv");
  // A file loaded from outside the library steps nowhere.
  EXPECT_EQ(PresetLibrary::StepInScope({"/tmp/x.klv", "F/a.klv"}, cache, "/tmp/x.klv", 1), "");
}

}  // namespace
}  // namespace vzor
