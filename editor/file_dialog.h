#pragma once
// The file kinds of the editor's file and folder dialogs: filters, extensions
// and proposed names. Showing a dialog is the toolkit's (FileDialogs); the
// program installs its implementation, tests a scripted one. UI thread.

#include <functional>
#include <string>
#include <utility>
#include <vector>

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

// What one dialog is asked to show.
enum Mode : int { kOpen = 0, kSave = 1 };
struct Request {
  int kind = 0;
  int mode = kOpen;          // kSave for a save dialog, anything else opens
  std::string startFolder;   // UTF-8; ignored when it does not exist
  std::string name;          // offered file name (DefaultFileName of it in save mode)
};
// Shows the dialog and returns true with the chosen path when the user
// confirmed one. The program installs the toolkit's; tests a scripted one.
using Provider = std::function<bool(const Request& request, std::string& chosenPath)>;
void SetProvider(Provider provider);

// Shows the dialog owned by the window (may be null). False when the user
// cancelled, or when no dialog service is installed (a headless host).
bool PickFile(void* owner, int kind, int mode, const std::string& startFolder, const std::string& name,
              std::string& chosenPath);

}  // namespace vzor::FileDialog
