#include "editor/page_loading.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "common/file_io.h"
#include "common/log.h"

namespace vzor {
namespace {

namespace fs = std::filesystem;

// The cached copy is reused only when it holds exactly the page's bytes; a
// damaged or foreign file of the same name is written again.
bool CacheHoldsPage(const fs::path& path, std::span<const uint8_t> page) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) != page.size() || ec) return false;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadFileBytes(path, bytes, error) || bytes.size() != page.size()) return false;
  return std::memcmp(bytes.data(), page.data(), page.size()) == 0;
}

}  // namespace

uint64_t PageHash(std::span<const uint8_t> page) {
  uint64_t h = kPageHashStart;
  for (const uint8_t b : page) {
    h ^= b;
    h *= 0x100000001B3ull;
  }
  return h;
}

std::string PageCacheFileName(uint64_t hash) {
  char name[40];
  std::snprintf(name, sizeof name, "index-%016" PRIx64 ".html", hash);
  return name;
}

void LoadIndexHtml(std::span<const uint8_t> page, const std::string& moduleFile, const fs::path& cacheFolder,
                   const PageTarget& target) {
  Logger& log = Logger::Instance();
  if (page.empty()) {
    // Only a build without the page gets here (tests); the build of every
    // deliverable fails without it.
    log.Printf("LoadIndexHtml[Release]: FindResource OK but LoadResource/LockResource failed");
    log.Printf("LoadIndexHtml[Release]: embedded resource path failed, falling back to __FILE__");
    target.loadFile("index.html");
    return;
  }
  log.Printf("LoadIndexHtml[Release]: embedded RCDATA %lu bytes", static_cast<unsigned long>(page.size()));
  if (!moduleFile.empty()) log.Printf("LoadIndexHtml[Release]: module %s", moduleFile.c_str());

  const fs::path path = cacheFolder / "web" / PageCacheFileName(PageHash(page));
  if (!CacheHoldsPage(path, page)) {
    // The writer replaces the file whole: two instances writing the same
    // page never leave a half file for the other to load.
    std::string error;
    if (!WriteFileBytes(path, page.data(), page.size(), error)) {
      log.Printf("LoadIndexHtml[Release]: disk extract failed (%s)", error.c_str());
    }
  }
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) {
    log.Printf("LoadIndexHtml[Release]: LoadFile (virtual host) %s", path.c_str());
    target.loadFile(path.string());
    return;
  }
  log.Printf("LoadIndexHtml[Release]: fallback NavigateToString (may fail if >2MB)");
  target.loadHtml(std::string(reinterpret_cast<const char*>(page.data()), page.size()));
}

}  // namespace vzor
