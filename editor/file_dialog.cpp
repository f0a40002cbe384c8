/*
 * Gives each file kind its dialog filters, extension and proposed name, and passes open and save
 * requests to an installed provider. PickFile fills a Request, using DefaultFileName for the name,
 * and reports a choice just when the provider returns true with a path.
 */
#include "editor/file_dialog.h"

#include <cctype>

namespace vzor::FileDialog {
namespace {

const Filter kAllFiles{"All Files (*.*)", "*.*"};

// A local static is built on first use, so a provider can be set even during static
// initialisation.
Provider& InstalledProvider() {
  static Provider provider;
  return provider;
}

}  // namespace

std::vector<Filter> Filters(int kind) {
  switch (kind) {
    // This kind and the Standard MIDI File are offered without the all-files filter.
    case kPerformance: return {{"Kelvorin Performance (*.klp)", "*.klp"}};
    case kVoice: return {{"Kelvorin Voice (*.klv)", "*.klv"}, kAllFiles};
    case kSysEx: return {{"TX81Z SysEx (*.syx;*.mid)", "*.syx;*.mid;*.midi"}, kAllFiles};
    case kStandardMidiFile: return {{"Standard MIDI File (*.mid)", "*.mid"}};
    case kMidiMap: return {{"Kelvorin MIDI Map (*.qvm)", "*.qvm"}, kAllFiles};
    case kOctaveTuning: return {{"Octave tuning table (*.klocttune)", "*.klocttune"}, kAllFiles};
    case kFullTuning: return {{"Full keyboard tuning table (*.klfulltune)", "*.klfulltune"}, kAllFiles};
    case kChordTable: return {{"Chord table (*.klchord)", "*.klchord"}, kAllFiles};
    case kProgramChangeTable: return {{"Program Change table (*.klpctable)", "*.klpctable"}, kAllFiles};
    default: return {kAllFiles};
  }
}

std::string Extension(int kind) {
  // Indexed by kind, so the order must match the Kind values: 5 gives ".klocttune". A new kind
  // needs its entry here and the upper bound below moved.
  static const char* const kExtensions[] = {".klp",       ".klv",        ".syx",     ".mid",      ".qvm",
                                            ".klocttune", ".klfulltune", ".klchord", ".klpctable"};
  return kind >= 0 && kind <= kProgramChangeTable ? kExtensions[kind] : "";
}

// For a voice, "Lead" becomes "Lead.klv", "Lead.KLV" stays as it is and "Lead.mid" becomes
// "Lead.mid.klv".
std::string DefaultFileName(int kind, const std::string& name) {
  const std::string base = name.empty() ? "Init" : name;
  const std::string ext = Extension(kind);
  if (ext.empty()) return base;
  // Keeps the unsigned subtraction below from wrapping for a name shorter than the extension.
  if (base.size() >= ext.size()) {
    bool same = true;
    for (size_t i = 0; i < ext.size() && same; ++i) {
      // Only the name is folded, as the extensions in the table are lower case already. The cast
      // matters because tolower is undefined for negative char values.
      same = std::tolower(static_cast<unsigned char>(base[base.size() - ext.size() + i])) ==
             static_cast<unsigned char>(ext[i]);
    }
    if (same) return base;
  }
  return base + ext;
}

std::string CaseInsensitivePattern(const std::string& pattern) {
  std::string out;
  for (const char c : pattern) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up are left alone, so UTF-8 sequences are not split by brackets.
    if (std::isalpha(u) && u < 0x80) {
      out += '[';
      out += static_cast<char>(std::tolower(u));
      out += static_cast<char>(std::toupper(u));
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace vzor::FileDialog

namespace vzor::FileDialog {

void SetProvider(Provider provider) { InstalledProvider() = std::move(provider); }

bool PickFile(void* owner, int kind, int mode, const std::string& startFolder, const std::string& name,
              std::string& chosenPath) {
  (void)owner;  // the toolkit's dialog is modal to the program's window
  const Provider& provider = InstalledProvider();
  if (!provider) return false;
  Request request;
  request.kind = kind;
  request.mode = mode;
  request.startFolder = startFolder;
  // Saving without a name proposes "Init" plus the extension; opening without one proposes
  // nothing.
  request.name = mode == kSave || !name.empty() ? DefaultFileName(kind, name) : std::string();
  std::string chosen;
  // chosenPath keeps its old value unless a file was chosen.
  if (!provider(request, chosen) || chosen.empty()) return false;
  chosenPath = std::move(chosen);
  return true;
}

}  // namespace vzor::FileDialog
