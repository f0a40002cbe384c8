#pragma once
// The file kinds of the editor's file and folder dialogs: filters, extensions
// and proposed names. Showing a dialog is the toolkit's (FileDialogs); the
// program installs its implementation, tests a scripted one. UI thread.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "kit/file_dialogs.h"

namespace vzor::FileDialog {

enum Kind : int {
  kPerformance = 0,
  kVoice = 1,
  kSysEx = 2,
  kStandardMidiFile = 3,
  kMidiMap = 4,
  kOctaveTuning = 5,
  kFullTuning = 6,
  kChordTable = 7,
  kProgramChangeTable = 8,
};

// (display name, patterns separated by ";"), in order.
using Filter = std::pair<std::string, std::string>;
std::vector<Filter> Filters(int kind);
// ".klv" and so on; empty for a kind without one.
std::string Extension(int kind);
// The name a save dialog proposes: "Init" for an empty name, the kind's
// extension appended unless the name ends with it in any case.
std::string DefaultFileName(int kind, const std::string& name);
// A pattern that matches without regard to case ("*.klv" -> "*.[kK][lL][vV]"),
// as the dialogs of the original platform do.
std::string CaseInsensitivePattern(const std::string& pattern);

enum Mode : int { kOpen = 0, kSave = 1 };

// The process's dialogs (not owned); null: none, every dialog is cancelled.
void Install(kit::FileDialogs* dialogs);
kit::FileDialogs* Installed();

// A file of the kind: mode 1 saves (proposing DefaultFileName of the name),
// any other mode opens (proposing the name when one is given). True with
// the chosen path when the user confirmed.
bool PickFile(kit::NativeWindow* owner, int kind, int mode, const std::filesystem::path& startFolder,
              const std::string& name, std::filesystem::path& out);
bool PickFolder(kit::NativeWindow* owner, const std::filesystem::path& startFolder, const std::string& title,
                std::filesystem::path& out);

}  // namespace vzor::FileDialog
