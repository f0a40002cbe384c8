#include "editor/page_loading.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/embedded_page.h"
#include "support/log_mark.h"
#include "support/temp_env.h"

namespace vzor {
namespace {

namespace fs = std::filesystem;
using test::LogMark;

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

class PageLoadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static testsupport::TempDir logFolder;  // the log stays open in one folder
    env_.Set("TMPDIR", logFolder.path().string());
    target_.loadFile = [this](const std::string& path) { files_.push_back(path); };
    target_.loadHtml = [this](const std::string& html) { html_.push_back(html); };
  }
  fs::path Cache() const { return dir_.path() / "cache" / "Kelvorin"; }
  void Load(const std::string& page) { LoadIndexHtml(Bytes(page), "/opt/kelvorin/kelvorin", Cache(), target_); }
  static ino_t Inode(const fs::path& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  testsupport::TempDir dir_;
  testsupport::ScopedEnv env_;
  PageTarget target_;
  std::vector<std::string> files_, html_;
};

TEST_F(PageLoadingTest, CacheNamesFollowTheHashRule) {
  EXPECT_EQ(PageCacheFileName(PageHash(Bytes(""))), "index-14650fb0739d0383.html");
  EXPECT_EQ(PageCacheFileName(PageHash(Bytes("a"))), "index-44bd8ad473cd9906.html");
  EXPECT_EQ(PageCacheFileName(PageHash(Bytes("<!doctype html>"))), "index-1acc2887dd316217.html");
}

TEST_F(PageLoadingTest, ThePageIsWrittenOnceAndLoadedFromItsCacheFile) {
  const std::string page = "<!doctype html><p>editor</p>";
  const fs::path file = Cache() / "web" / PageCacheFileName(PageHash(Bytes(page)));
  LogMark log;
  Load(page);
  EXPECT_EQ(testsupport::ReadAll(file), page);
  EXPECT_EQ(files_, std::vector<std::string>{file.string()});
  EXPECT_TRUE(log.Has("LoadIndexHtml[Release]: embedded RCDATA " + std::to_string(page.size()) + " bytes"));
  EXPECT_TRUE(log.Has("LoadIndexHtml[Release]: module /opt/kelvorin/kelvorin"));
  EXPECT_TRUE(log.Has("LoadIndexHtml[Release]: LoadFile (virtual host) " + file.string()));

  // An equal file is not written again: the atomic writer would leave a new
  // file behind its name.
  const ino_t first = Inode(file);
  Load(page);
  EXPECT_EQ(Inode(file), first);
  EXPECT_EQ(files_.size(), 2u);

  // A damaged copy under the same name is replaced: another size, then the
  // same size with one byte changed.
  for (const std::string& damaged : {page.substr(1), std::string(page).replace(5, 1, "X")}) {
    testsupport::WriteAll(file, damaged);
    Load(page);
    EXPECT_EQ(testsupport::ReadAll(file), page) << damaged;
  }
  EXPECT_EQ(files_.size(), 4u);
  EXPECT_TRUE(html_.empty());

  // Another page gets a file of its own; the older one stays.
  Load(page + " ");
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::directory_iterator(Cache() / "web") == fs::directory_iterator(), false);
  EXPECT_EQ(std::distance(fs::directory_iterator(Cache() / "web"), fs::directory_iterator()), 2);
}

TEST_F(PageLoadingTest, AnUnwritableCacheHandsThePageOverAsText) {
  // The cache folder's parent is a regular file (tests run as root, so
  // permissions could not forbid the write).
  fs::create_directories(Cache().parent_path());
  testsupport::WriteAll(Cache(), "not a folder");
  const std::string page(3 << 20, 'p');  // larger than a string navigation's usual limit
  LogMark log;
  Load(page);
  EXPECT_TRUE(files_.empty());
  ASSERT_EQ(html_.size(), 1u);
  EXPECT_EQ(html_[0], page);
  EXPECT_EQ(log.CountStartingWith("LoadIndexHtml[Release]: disk extract failed ("), 1u);
  EXPECT_TRUE(log.Has("LoadIndexHtml[Release]: fallback NavigateToString (may fail if >2MB)"));
}

TEST_F(PageLoadingTest, WithoutACarriedPageTheBareFileNameIsTheLastResort) {
  LogMark log;
  LoadIndexHtml({}, "", Cache(), target_);
  EXPECT_EQ(files_, std::vector<std::string>{"index.html"});
  EXPECT_TRUE(log.Has("LoadIndexHtml[Release]: FindResource OK but LoadResource/LockResource failed"));
  EXPECT_TRUE(log.Has("LoadIndexHtml[Release]: embedded resource path failed, falling back to __FILE__"));
  EXPECT_FALSE(fs::exists(Cache()));
  // This test program carries no page.
  EXPECT_TRUE(EmbeddedPage().empty());
  EXPECT_EQ(EmbeddedPageModule(), "");
}

}  // namespace
}  // namespace vzor
