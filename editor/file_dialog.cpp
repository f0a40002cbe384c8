#include "editor/file_dialog.h"

#include <algorithm>
#include <cctype>

namespace vzor::FileDialog {
namespace {

const Filter kAllFiles{"All Files (*.*)", "*.*"};

kit::FileDialogs* gDialogs = nullptr;

}  // namespace

void Install(kit::FileDialogs* dialogs) { gDialogs = dialogs; }
kit::FileDialogs* Installed() { return gDialogs; }

bool PickFile(kit::NativeWindow* owner, int kind, int mode, const std::filesystem::path& startFolder,
              const std::string& name, std::filesystem::path& out) {
  if (!gDialogs) return false;
  kit::FileDialogRequest request;
  request.save = mode == 1;
  for (const Filter& f : Filters(kind)) {
    std::vector<std::string> patterns;
    for (size_t at = 0; at <= f.second.size();) {
      const size_t end = std::min(f.second.find(';', at), f.second.size());
      if (end > at) patterns.push_back(CaseInsensitivePattern(f.second.substr(at, end - at)));
      at = end + 1;
    }
    request.filters.emplace_back(f.first, std::move(patterns));
  }
  if (request.save || !name.empty()) request.name = DefaultFileName(kind, name);
  request.extension = Extension(kind);
  request.startFolder = startFolder.string();
  std::string path;
  if (!gDialogs->PickFile(owner, request, path) || path.empty()) return false;
  out = path;
  return true;
}

bool PickFolder(kit::NativeWindow* owner, const std::filesystem::path& startFolder, const std::string& title,
                std::filesystem::path& out) {
  std::string path;
  if (!gDialogs || !gDialogs->PickFolder(owner, startFolder.string(), title, path) || path.empty()) return false;
  out = path;
  return true;
}

std::vector<Filter> Filters(int kind) {
  switch (kind) {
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
  static const char* const kExtensions[] = {".klp",       ".klv",        ".syx",     ".mid",      ".qvm",
                                            ".klocttune", ".klfulltune", ".klchord", ".klpctable"};
  return kind >= 0 && kind <= kProgramChangeTable ? kExtensions[kind] : "";
}

std::string DefaultFileName(int kind, const std::string& name) {
  const std::string base = name.empty() ? "Init" : name;
  const std::string ext = Extension(kind);
  if (ext.empty()) return base;
  if (base.size() >= ext.size()) {
    bool same = true;
    for (size_t i = 0; i < ext.size() && same; ++i) {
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
