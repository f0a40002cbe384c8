/*
 * Has eight threads print through the one shared logger, then reads the file back and checks the
 * form of the lines, the order within each thread and the total.
 */
#include <cstdio>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.h"
#include "support/temp_env.h"

namespace {

// Lines written by many threads at once come out whole, one per line.
TEST(LoggerThreads, LinesNeverTear) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv env;
  // Must precede the first Printf, which opens the log in this process.
  env.Set("TMPDIR", dir.path().string());
  constexpr int kThreads = 8;
  constexpr int kLines = 2000;
  const std::string payload(200, 'p');

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &payload] {
      for (int i = 0; i < kLines; ++i) vzor::Logger::Instance().Printf("T%d L%d %s", t, i, payload.c_str());
    });
  }
  // The file is read after all writers have finished, otherwise the count could fall short.
  for (std::thread& thread : threads) thread.join();

  std::istringstream in(testsupport::ReadAll(vzor::Logger::Instance().Path()));
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_NE(line.find("logger opened"), std::string::npos);
  // Exactly 200 p's must follow the numbers, so two interleaved lines cannot match. T(\d) takes
  // one digit, enough for threads 0 to 7.
  const std::regex form(R"(\[\d\d:\d\d:\d\d\.\d\d\d\] T(\d) L(\d+) p{200})");
  std::vector<int> next(kThreads, 0);
  int count = 0;
  while (std::getline(in, line)) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, form)) << line;
    int t = std::stoi(match[1]);
    EXPECT_EQ(std::stoi(match[2]), next[t]++);  // each thread's lines in its own order
    ++count;
  }
  EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
