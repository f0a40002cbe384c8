/*
 * A mark keeps the log file's size in bytes at its construction, and each query reads the file
 * again and splits what lies past that offset, so later calls also see lines logged in between.
 */
#pragma once
// The log lines written from a point on, without their time prefix.

#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/log.h"
#include "support/temp_env.h"

namespace vzor::test {

class LogMark {
public:
  LogMark() : start_(Size()) {}
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    const std::string all = testsupport::ReadAll(Logger::Instance().Path());
    // A log now shorter than the mark gives no lines; without the check, substr would throw for a
    // mark of 500 in a file of 320 bytes.
    std::istringstream in(all.size() > start_ ? all.substr(start_) : std::string());
    for (std::string line; std::getline(in, line);) {
      const auto text = line.find("] ");
      lines.push_back(text == std::string::npos ? line : line.substr(text + 2));
    }
    return lines;
  }
  bool Has(const std::string& line) const {
    for (const auto& l : Lines()) {
      if (l == line) return true;
    }
    return false;
  }
  size_t CountStartingWith(const std::string& prefix) const {
    size_t n = 0;
    for (const auto& l : Lines()) n += l.rfind(prefix, 0) == 0;
    return n;
  }

private:
  static size_t Size() {
    std::error_code ec;
    const auto path = Logger::Instance().Path();
    const auto n = path.empty() ? 0 : std::filesystem::file_size(path, ec);
    // A log file that does not exist yet counts as empty, so the mark then covers it from its
    // first byte.
    return ec ? 0 : static_cast<size_t>(n);
  }
  size_t start_;
};

}  // namespace vzor::test
