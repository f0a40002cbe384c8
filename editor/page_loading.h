#pragma once
// Loading the editor page into the web view: the page carried inside the
// program or module is written to a cache file named after its hash and
// loaded from there under the app origin; when the file cannot be written the
// page is handed over as text, and without a carried page the bare
// "index.html" beside the program is the last resort. Every outcome is
// logged, since only the log tells which way was taken. UI thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace vzor {

// FNV-1a over the page's bytes, from the start value the cache names have
// always used (not the usual offset basis).
inline constexpr uint64_t kPageHashStart = 0x14650FB0739D0383ull;
uint64_t PageHash(std::span<const uint8_t> page);

// "index-%016llx.html".
std::string PageCacheFileName(uint64_t hash);

// Where the page goes: the web view's two ways of loading.
struct PageTarget {
  std::function<void(const std::string& path)> loadFile;
  std::function<void(const std::string& html)> loadHtml;
};

// The cache file lies in <cacheFolder>/web. moduleFile names the program or
// module that carries the page (logged when not empty).
void LoadIndexHtml(std::span<const uint8_t> page, const std::string& moduleFile,
                   const std::filesystem::path& cacheFolder, const PageTarget& target);

}  // namespace vzor
