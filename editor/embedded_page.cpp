#include "editor/embedded_page.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace vzor {
namespace {

// Set once before main by the page's object (or by a test on its thread).
std::span<const uint8_t>& Page() {
  static std::span<const uint8_t> page;
  return page;
}

}  // namespace

std::span<const uint8_t> EmbeddedPage() { return Page(); }

void SetEmbeddedPage(std::span<const uint8_t> page) { Page() = page; }

std::string EmbeddedPageModule() {
  const auto page = Page();
  if (page.empty()) return {};
  Dl_info info{};
  if (dladdr(page.data(), &info) != 0 && info.dli_fname != nullptr && info.dli_fname[0] == '/') return info.dli_fname;
  // The main program's own entry has no usable name there.
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

}  // namespace vzor
