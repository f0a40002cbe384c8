// Stepping to the previous or next preset without the editor: through the
// browser's list when it shows the current preset, else through its folder.
// Pure functions over the navigation caches; no file is touched.

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_set>

#include "presets/preset_library.h"

namespace vzor {

namespace {

// The position `steps` away from `from` in a list of n, wrapping either way.
// 64-bit: a large summed step count cannot overflow.
size_t WrappedPosition(size_t from, int steps, size_t n) {
  // The remainder takes the sign of the dividend, so count is added before the second one: from 0,
  // steps -1, n 5 gives -1, then 4. n must not be 0; both callers return early for lists of one
  // entry or none.
  const int64_t count = static_cast<int64_t>(n);
  const int64_t moved = (static_cast<int64_t>(from) + steps) % count;
  return static_cast<size_t>((count + moved) % count);
}

unsigned char LowerAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

// Plain char may be signed, which would put UTF-8 bytes from 0x80 up before ASCII; comparing as
// unsigned puts them after it.
bool BytesLess(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

}  // namespace

std::string ParentFolderOf(const std::string& reference) {
  const size_t slash = reference.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : reference.substr(0, slash);
}

bool NavEntryLess(const NavEntry& a, const NavEntry& b) {
  if (a.isBuiltin != b.isBuiltin) return !a.isBuiltin;
  const size_t common = std::min(a.name.size(), b.name.size());
  for (size_t i = 0; i < common; ++i) {
    const unsigned char x = LowerAscii(static_cast<unsigned char>(a.name[i]));
    const unsigned char y = LowerAscii(static_cast<unsigned char>(b.name[i]));
    if (x != y) return x < y;
  }
  if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
  // std::sort is not stable, so the path decides between equal names and the order does not depend
  // on that of the cache.
  return BytesLess(a.path, b.path);
}

void SortNavEntries(std::vector<NavEntry>& entries) { std::sort(entries.begin(), entries.end(), NavEntryLess); }

std::string PresetLibrary::UiPathFor(const std::filesystem::path& file, const std::filesystem::path& performancesFolder) {
  return FileEntryJson(file, performancesFolder)["path"].get<std::string>();
}

std::string PresetLibrary::StepInFolder(const std::vector<NavEntry>& cache, const std::string& current, int steps) {
  if (current.empty() || cache.empty() || steps == 0) return {};
  const std::string folder = ParentFolderOf(current);
  std::vector<NavEntry> list;
  for (const NavEntry& entry : cache) {
    // A reference without a separator has the folder "", so "builtin:init" is stepped through
    // together with the files directly in the kind folder.
    if (ParentFolderOf(entry.path) == folder) list.push_back(entry);
  }
  SortNavEntries(list);
  const auto at = std::find_if(list.begin(), list.end(), [&](const NavEntry& e) { return e.path == current; });
  // A preset the cache does not know, or one alone in its folder, gives no step. In a longer list
  // a full round, such as 3 steps among 3 entries, returns current itself.
  if (at == list.end() || list.size() <= 1) return {};
  return list[WrappedPosition(static_cast<size_t>(at - list.begin()), steps, list.size())].path;
}

std::string PresetLibrary::StepInScope(const std::vector<std::string>& scope, const std::vector<NavEntry>& cache,
                                       const std::string& current, int steps) {
  if (scope.empty() || current.empty() || steps == 0) return StepInFolder(cache, current, steps);
  // The views point into the strings of cache and scope, which stay unchanged during the call; the
  // result is copied into a string of its own.
  std::unordered_set<std::string_view> known;
  for (const NavEntry& entry : cache) known.insert(entry.path);
  std::unordered_set<std::string_view> taken;
  std::vector<std::string_view> list;
  size_t position = SIZE_MAX;
  for (const std::string& reference : scope) {
    // An empty cache turns the filter off, so the scope is then used as it stands.
    if (!cache.empty() && !known.count(reference)) continue;
    if (!taken.insert(reference).second) continue;
    // Taken before the push, so it is the index current is about to get. Duplicates were skipped
    // above, so it is set at most once.
    if (reference == current) position = list.size();
    list.push_back(reference);
  }
  if (position == SIZE_MAX) return StepInFolder(cache, current, steps);
  // A scope that holds only the current preset ends here and does not fall back to the folder.
  if (list.size() <= 1) return {};
  return std::string(list[WrappedPosition(position, steps, list.size())]);
}

}  // namespace vzor
