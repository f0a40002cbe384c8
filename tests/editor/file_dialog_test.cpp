/*
 * Checks what a file dialog is asked for, by kind of file: the proposed name, the filters and the
 * extension. The first tests take the pure helpers one at a time. The last one runs PickFile
 * against scripted dialogs, which record each request and give back queued answers, and so shows
 * that the helpers' results reach the request.
 */
#include "editor/file_dialog.h"

#include <gtest/gtest.h>

#include <fnmatch.h>

#include "support/scripted_file_dialogs.h"

namespace vzor::FileDialog {
namespace {

// The extension is added unless the name already ends in it, in upper or lower case. Only the
// kind's own extension counts, so "a.klp" as a voice becomes "a.klp.klv", and "klv" without a dot
// is a plain name. An empty name becomes "Init", and an unknown kind adds no extension.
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
  // The pattern list is wider than its label: *.midi is matched too but not shown.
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
  // An unknown kind still gets a usable dialog, with the catch-all filter alone.
  EXPECT_EQ(Filters(9), std::vector<Filter>{all});
}

// fnmatch with no flags respects case, so the pattern itself has to spell both cases of each
// letter.
TEST(FileDialogKinds, PatternsMatchWithoutRegardToCase) {
  const std::string midi = CaseInsensitivePattern("*.midi"), syx = CaseInsensitivePattern("*.syx");
  EXPECT_EQ(syx, "*.[sS][yY][xX]");
  EXPECT_EQ(fnmatch(midi.c_str(), "x.midi", 0), 0);
  EXPECT_EQ(fnmatch(syx.c_str(), "X.SYX", 0), 0);
  EXPECT_NE(fnmatch(syx.c_str(), "x.syx.bak", 0), 0);
}

TEST(FileDialogKinds, RequestsCarryTheKindsFiltersNamesAndExtension) {
  testsupport::ScriptedFileDialogs dialogs;
  // One answer for three dialogs: the two that follow find the queue empty and count as cancelled.
  dialogs.Queue("/music/Live.qvm");
  std::filesystem::path out;
  EXPECT_TRUE(PickFile(nullptr, kMidiMap, 1, "/music", "", out));
  EXPECT_EQ(out, "/music/Live.qvm");
  EXPECT_FALSE(PickFile(nullptr, kSysEx, 0, "", "", out));  // cancelled
  EXPECT_FALSE(PickFile(nullptr, kSysEx, 0, "", "dump.syx", out));
  // A cancelled dialog leaves the caller's path as it was, here from the first pick.
  EXPECT_EQ(out, "/music/Live.qvm");
  ASSERT_EQ(dialogs.Dialogs().size(), 3u);
  // The third argument of PickFile chooses the dialog: 1 saves, 0 opens. The empty name passed in
  // became "Init" plus the kind's extension.
  const kit::FileDialogRequest& save = dialogs.Dialogs()[0].request;
  EXPECT_TRUE(save.save);
  EXPECT_EQ(save.name, "Init.qvm");
  EXPECT_EQ(save.extension, ".qvm");
  EXPECT_EQ(save.startFolder, "/music");
  const kit::FileDialogRequest& open = dialogs.Dialogs()[1].request;
  EXPECT_FALSE(open.save);
  EXPECT_EQ(open.name, "");  // an open dialog proposes a name only when given one
  EXPECT_EQ(dialogs.Dialogs()[2].request.name, "dump.syx");
  ASSERT_EQ(open.filters.size(), 2u);
  EXPECT_EQ(open.filters[0].first, "TX81Z SysEx (*.syx;*.mid)");
  // The kind's single pattern string is split at the semicolons, and each part is then made
  // case-insensitive.
  EXPECT_EQ(open.filters[0].second,
            (std::vector<std::string>{"*.[sS][yY][xX]", "*.[mM][iI][dD]", "*.[mM][iI][dD][iI]"}));
  EXPECT_EQ(open.filters[1].second, std::vector<std::string>{"*.*"});
}

}  // namespace
}  // namespace vzor::FileDialog
