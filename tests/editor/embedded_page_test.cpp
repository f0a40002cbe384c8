// The page carried by a binary that links the page's object, as the program
// does: the very bytes of the built page, and the cache name of its hash.

#include "editor/embedded_page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "editor/page_loading.h"
#include "support/temp_env.h"
#include "support/fnv1a.h"

namespace vzor {
namespace {

TEST(EmbeddedPage, IsTheBuiltPageAndNamesItsCacheFileByItsHash) {
  const std::filesystem::path built =
      std::filesystem::path(std::getenv("KELVORIN_TEST_DATA")).parent_path().parent_path() / "web/dist/index.html";
  const std::string bytes = testsupport::ReadAll(built);
  ASSERT_FALSE(bytes.empty());
  const auto page = EmbeddedPage();
  ASSERT_EQ(page.size(), bytes.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(page.data()), page.size()), bytes);
  // The hash computed here, apart from the product's code.
  const uint64_t hash =
      test::Fnv1a64({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, 0x14650FB0739D0383ull);
  char name[40];
  std::snprintf(name, sizeof name, "index-%016llx.html", static_cast<unsigned long long>(hash));
  EXPECT_EQ(PageCacheFileName(PageHash(page)), name);
  EXPECT_EQ(EmbeddedPageModule(), std::filesystem::read_symlink("/proc/self/exe").string());
}

}  // namespace
}  // namespace vzor
