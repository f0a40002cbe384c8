// Preset references, the inside test, file entries and the folder scan.
// Free functions without state; they run on their caller's thread.

#include <dirent.h>
#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <deque>
#include <system_error>

#include "common/file_io.h"
#include "common/log.h"
#include "platform/file_replace.h"
#include "presets/preset_library.h"

namespace vzor {

namespace fs = std::filesystem;

namespace {

// A plain count of read attempts, failed ones included. No other data depends on its order, so
// relaxed access is enough.
std::atomic<uint64_t> g_presetFileReads{0};

// Decodes each sequence to its code point and then checks the point, since correct bit patterns
// alone do not make valid UTF-8.
bool IsValidUtf8(const char* text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  while (*s) {
    unsigned char c = *s;
    int extra = 0;
    uint32_t point = 0;
    if (c < 0x80) {
      ++s;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      point = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      point = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      point = c & 0x07;
    } else {
      return false;
    }
    ++s;
    for (int i = 0; i < extra; ++i, ++s) {
      // The terminating zero fails this test too, so a sequence cut short at the end is refused
      // without reading past the text.
      if ((*s & 0xC0) != 0x80) return false;
      point = (point << 6) | (*s & 0x3F);
    }
    // Overlong forms, surrogates and points beyond Unicode are not UTF-8.
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // C3 A9 gives 0xE9, at least 0x80, and passes; C0 AF gives 0x2F, which needs only one byte,
    // and is refused.
    if (point < kMin[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
  }
  return true;
}

// The extension of a file name as the library compares it: from the last
// "." (not the first character) to the end, ASCII letters lower-cased.
std::string LowerExtension(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name == "..") return {};
  std::string ext = name.substr(dot);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

// Looks at each piece between backslashes, so "Bass\..\Fat.klv", a single component on Linux, is
// caught, while "..x" is not.
bool IsDotDot(const std::string& component) {
  // "\\" separates as well where the reference was made.
  size_t start = 0;
  while (start <= component.size()) {
    size_t end = component.find('\\', start);
    if (end == std::string::npos) end = component.size();
    if (component.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

// Compares text only, so both arguments must already be canonical. The separator test keeps
// "/lib/Voices2" out of "/lib/Voices"; the root needs its own case because it ends in the
// separator.
bool InsideCanonical(const std::string& canonical, const std::string& start) {
  if (canonical == start) return true;
  if (start == "/") return !canonical.empty() && canonical[0] == '/';
  return canonical.size() > start.size() && canonical.compare(0, start.size(), start) == 0 &&
         canonical[start.size()] == '/';
}

}  // namespace

bool PresetLibrary::ReadPresetText(const fs::path& path, std::string& text, std::string& error) {
  g_presetFileReads.fetch_add(1, std::memory_order_relaxed);
  return ReadTextFile(path, text, error, kMaxPresetFileBytes);
}

bool PresetLibrary::ReadPresetJson(const fs::path& path, nlohmann::json& document, std::string& error) {
  g_presetFileReads.fetch_add(1, std::memory_order_relaxed);
  return ReadJsonFile(path, document, error, kMaxPresetFileBytes);
}

uint64_t PresetLibrary::PresetFileReads() { return g_presetFileReads.load(std::memory_order_relaxed); }

// Works on the text alone, without touching the disk: "Bass//./Fat.klv" becomes "Bass/Fat.klv"
// below base. Links are therefore not noticed here. On failure out keeps its value.
bool PresetLibrary::ResolveRelative(const std::string& reference, const fs::path& base, fs::path& out) {
  // System calls end a path at the first zero byte, so such a reference would name a different
  // file than it shows.
  if (reference.empty() || reference.find('\0') != std::string::npos) return false;
  // Absolute shapes: a leading separator (on Linux "/" is the root), or a
  // drive letter, ":" and a separator. "C:x.klv" is a plain file name here.
  if (reference[0] == '/' || reference[0] == '\\') return false;
  const auto letter = static_cast<unsigned char>(reference[0]);
  if (reference.size() >= 3 && ((letter | 0x20) >= 'a' && (letter | 0x20) <= 'z') && reference[1] == ':' &&
      (reference[2] == '/' || reference[2] == '\\'))
    return false;
  std::string normal;
  size_t start = 0;
  while (start <= reference.size()) {
    size_t end = reference.find('/', start);
    if (end == std::string::npos) end = reference.size();
    const std::string component = reference.substr(start, end - start);
    start = end + 1;
    if (IsDotDot(component)) return false;
    if (component.empty() || component == ".") continue;
    if (!normal.empty()) normal += '/';
    normal += component;
  }
  if (normal.empty()) return false;  // names the folder itself, not a preset
  out = base / normal;
  return true;
}

static bool ResolveInKindFolder(const std::string& reference, const fs::path& kindFolder, fs::path& out) {
  fs::path resolved;
  fs::path relative;
  if (!PresetLibrary::ResolveRelative(reference, kindFolder, resolved)) return false;
  // A link inside the library may lead elsewhere; what it reaches must still
  // be inside the kind folder (itself possibly a link to another disk).
  if (!PresetLibrary::IsInsideRoot(resolved, kindFolder, relative)) return false;
  // The path as referenced is handed on, not its canonical form, so a link stays visible in it.
  out = resolved;
  return true;
}

bool PresetLibrary::ResolveVoicePath(const std::string& reference, const fs::path& voicesFolder, fs::path& out) {
  return ResolveInKindFolder(reference, voicesFolder, out);
}

bool PresetLibrary::ResolvePerformancePath(const std::string& reference, const fs::path& performancesFolder,
                                           fs::path& out) {
  return ResolveInKindFolder(reference, performancesFolder, out);
}

// Resolves links on both sides before comparing. weakly_canonical accepts a path whose last parts
// do not exist yet, which the factory installation needs. The folder itself counts as inside, with
// "." as the relative path. From "/lib/Voices", "/lib/Performances/A.klp" becomes
// "../Performances/A.klp" and is refused.
bool PresetLibrary::IsInsideRoot(const fs::path& path, const fs::path& folder, fs::path& relative) {
  std::error_code ec;
  const fs::path canonicalPath = fs::weakly_canonical(path, ec);
  if (ec) return false;
  const fs::path canonicalFolder = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  fs::path rel = canonicalPath.lexically_relative(canonicalFolder);
  if (rel.empty() || rel.is_absolute()) return false;
  for (const fs::path& part : rel) {
    if (part == "..") return false;
  }
  relative = rel;
  return true;
}

nlohmann::json PresetLibrary::FileEntryJson(const fs::path& path, const fs::path& kindFolder) {
  nlohmann::json entry = nlohmann::json::object();
  entry["name"] = DisplayNameFromPath(path);
  fs::path relative;
  if (IsInsideRoot(path, kindFolder, relative)) {
    // This path has its links resolved: a file reached through a link is named by the place it
    // really has.
    entry["path"] = relative.generic_string();
  } else {
    entry["path"] = path.string();
    entry["isExternal"] = true;
  }
  return entry;
}

// Whatever follows the last dot counts as the extension and is replaced: "Fat.klp" and "Fat.v2"
// both become "Fat.klv" for a voice. "Fat.KLV" stays as it is. Lower-casing keeps the length, so
// cutting by it is exact.
void PresetLibrary::EnsurePresetExtension(fs::path& path, bool voice) {
  const std::string wanted = voice ? ".klv" : ".klp";
  std::string name = path.filename().string();
  const std::string ext = LowerExtension(name);
  if (ext == wanted) return;
  if (!ext.empty()) name.resize(name.size() - ext.size());
  path.replace_filename(name + wanted);
}

// True on the first visit only. A folder that cannot be resolved is remembered by its path as
// given.
bool PresetScan::MarkFolderVisited(std::unordered_set<std::string>& visited, const fs::path& folder) {
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(folder, ec);
  return visited.insert(ec ? folder.string() : canonical.string()).second;
}

// The wanted extensions must be lower-case and include the dot, as only the file's own is lowered.
bool PresetScan::HasWantedExtension(const std::string& name, const std::vector<std::string>& wanted) {
  const std::string ext = LowerExtension(name);
  if (ext.empty()) return false;
  for (const std::string& w : wanted) {
    if (ext == w) return true;
  }
  return false;
}

std::string PresetScan::RelativeUtf8Path(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "/" + name;
}

// Walks the tree breadth first, so when the folder limit is reached the folders nearest the start
// have been listed. The result comes in directory order; callers that need another order sort it.
std::vector<ScanEntry> PresetLibrary::ScanFolder(const fs::path& folder, const std::vector<std::string>& wanted) {
  constexpr int kMaxFolders = 4096;
  struct Pending {
    fs::path path;
    std::string canonical;  // its canonical form, the key of the visited set
    std::string relative;
  };
  std::vector<ScanEntry> result;
  std::error_code ec;
  const fs::path startCanonical = fs::weakly_canonical(folder, ec);
  const std::string start = ec ? folder.string() : startCanonical.string();
  // Keyed by canonical path, so links that lead back up the tree cannot make the walk loop.
  std::unordered_set<std::string> visited{start};
  std::deque<Pending> queue;
  queue.push_back({folder, start, ""});
  int taken = 0;
  int notUtf8 = 0;
  int staleRemoved = 0;
  while (!queue.empty() && taken < kMaxFolders) {
    Pending current = std::move(queue.front());
    queue.pop_front();
    ++taken;
    // Unreadable (no permission, vanished) counts as empty.
    DIR* dir = ::opendir(current.path.c_str());
    if (dir == nullptr) continue;
    while (const dirent* entry = ::readdir(dir)) {
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      // The entry type from readdir spares a status call for ordinary files and folders.
      bool isFolder = entry->d_type == DT_DIR;
      bool isFile = entry->d_type == DT_REG;
      bool plainFile = isFile;
      std::string canonical;  // known for folders
      // A real folder inside a canonical one is canonical as well, so appending its name suffices.
      // The root is handled apart to avoid "//name".
      if (isFolder) canonical = current.canonical == "/" ? "/" + std::string(name) : current.canonical + "/" + name;
      if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
        // Only links need a status; a link counts only when it leads to a
        // place inside the start folder, so all that is listed can be loaded.
        const fs::path full = current.path / name;
        struct stat st {};
        if (::lstat(full.c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
          char resolved[PATH_MAX];
          // Fails for a dangling link or a ring of links, which are then left out.
          if (::realpath(full.c_str(), resolved) == nullptr) continue;
          if (!InsideCanonical(resolved, start)) continue;
          if (::stat(resolved, &st) != 0) continue;
          canonical = resolved;
        } else {
          canonical = current.canonical + "/" + name;
        }
        isFolder = S_ISDIR(st.st_mode);
        isFile = S_ISREG(st.st_mode);
        plainFile = isFile && !S_ISLNK(st.st_mode);
      }
      // A save killed part-way leaves its hidden temporary file behind.
      if (plainFile && name[0] == '.' && platform::IsStaleTemporaryName(name)) {
        if (::unlink((current.path / name).c_str()) == 0) ++staleRemoved;
        continue;
      }
      if (!isFolder && !(isFile && PresetScan::HasWantedExtension(name, wanted))) continue;
      // Checked only for items that would be listed, so the logged count leaves out unrelated
      // files.
      if (!IsValidUtf8(name)) {
        ++notUtf8;  // a reference could not name it again
        continue;
      }
      if (isFolder) {
        // Marked when queued rather than when opened, so two links to one folder cannot both enter
        // the queue.
        if (visited.insert(canonical).second) {
          queue.push_back({current.path / name, canonical, PresetScan::RelativeUtf8Path(current.relative, name)});
        }
      } else {
        // Only folders are checked for repeats: a file and a link to it are listed as two entries.
        result.push_back({current.path / name, PresetScan::RelativeUtf8Path(current.relative, name)});
      }
    }
    ::closedir(dir);
  }
  if (notUtf8 > 0) Logger::Instance().Printf("PresetLibrary: left out %d item(s) whose names are not UTF-8", notUtf8);
  if (staleRemoved > 0) {
    Logger::Instance().Printf("PresetLibrary: removed %d temporary file(s) of interrupted saves", staleRemoved);
  }
  return result;
}

}  // namespace vzor
