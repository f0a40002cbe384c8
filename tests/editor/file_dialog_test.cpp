#include "editor/file_dialog.h"

#include <gtest/gtest.h>

#include <fnmatch.h>

namespace vzor::FileDialog {
namespace {

TEST(FileDialogKinds, ProposedNames) {
  EXPECT_EQ(DefaultFileName(kVoice, "Foo"), "Foo.klv");
  EXPECT_EQ(DefaultFileName(kVoice, "Foo.KLV"), "Foo.KLV");
  EXPECT_EQ(DefaultFileName(kVoice, ""), "Init.klv");
  EXPECT_EQ(DefaultFileName(kMidiMap, "MidiMap"), "MidiMap.qvm");
  EXPECT_EQ(DefaultFileName(kVoice, "a.klp"), "a.klp.klv");
  EXPECT_EQ(DefaultFileName(kVoice, "klv"), "klv.klv");
  EXPECT_EQ(DefaultFileName(42, "Foo"), "Foo");
  EXPECT_EQ(DefaultFileName(-1, ""), "Init");
}

TEST(FileDialogKinds, FiltersOfEveryKind) {
  const Filter all{"All Files (*.*)", "*.*"};
  EXPECT_EQ(Filters(kPerformance), (std::vector<Filter>{{"Kelvorin Performance (*.klp)", "*.klp"}}));
  EXPECT_EQ(Filters(kVoice), (std::vector<Filter>{{"Kelvorin Voice (*.klv)", "*.klv"}, all}));
  EXPECT_EQ(Filters(kSysEx), (std::vector<Filter>{{"TX81Z SysEx (*.syx;*.mid)", "*.syx;*.mid;*.midi"}, all}));
  EXPECT_EQ(Filters(kStandardMidiFile), (std::vector<Filter>{{"Standard MIDI File (*.mid)", "*.mid"}}));
  EXPECT_EQ(Filters(kMidiMap), (std::vector<Filter>{{"Kelvorin MIDI Map (*.qvm)", "*.qvm"}, all}));
  EXPECT_EQ(Filters(kOctaveTuning),
            (std::vector<Filter>{{"Octave tuning table (*.klocttune)", "*.klocttune"}, all}));
  EXPECT_EQ(Filters(kFullTuning),
            (std::vector<Filter>{{"Full keyboard tuning table (*.klfulltune)", "*.klfulltune"}, all}));
  EXPECT_EQ(Filters(kChordTable), (std::vector<Filter>{{"Chord table (*.klchord)", "*.klchord"}, all}));
  EXPECT_EQ(Filters(kProgramChangeTable),
            (std::vector<Filter>{{"Program Change table (*.klpctable)", "*.klpctable"}, all}));
  EXPECT_EQ(Filters(9), std::vector<Filter>{all});
}

TEST(FileDialogKinds, PatternsMatchWithoutRegardToCase) {
  const std::string midi = CaseInsensitivePattern("*.midi"), syx = CaseInsensitivePattern("*.syx");
  EXPECT_EQ(syx, "*.[sS][yY][xX]");
  EXPECT_EQ(fnmatch(midi.c_str(), "x.midi", 0), 0);
  EXPECT_EQ(fnmatch(syx.c_str(), "X.SYX", 0), 0);
  EXPECT_NE(fnmatch(syx.c_str(), "x.syx.bak", 0), 0);
}

}  // namespace
}  // namespace vzor::FileDialog
