// Replays every checked-in seed (valid records and messages, and every input
// that ever crashed a fuzz target) through the fuzz targets' entry points.

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "fuzz_entries.h"

namespace {

TEST(FuzzSeeds, EveryTargetHasSeedsAndReplaysThem) {
  const char* root = std::getenv("KELVORIN_TEST_DATA");
  ASSERT_NE(root, nullptr);
  const std::filesystem::path corpus = std::filesystem::path(root) / "corpus";
  for (size_t t = 0; t < fuzz::kTargetCount; ++t) {
    const fuzz::Target& target = fuzz::kTargets[t];
    const auto folder = corpus / std::string(target.name);
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    int seeds = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
      std::vector<uint8_t> bytes;
      std::string error;
      ASSERT_TRUE(vzor::ReadFileBytes(file.path(), bytes, error)) << error;
      target.entry(bytes.data(), bytes.size());
      ++seeds;
    }
    EXPECT_GT(seeds, 0) << target.name;
  }
}

}  // namespace
