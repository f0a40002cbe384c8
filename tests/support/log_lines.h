#pragma once
// The process log's lines without their time prefix, for tests that check
// what was logged. A LogMark gives only the lines written after it was made.

#include <sstream>
#include <string>
#include <vector>

#include "common/log.h"
#include "support/temp_env.h"

namespace testsupport {

inline std::vector<std::string> LogLines() {
  std::vector<std::string> lines;
  const std::string path = vzor::Logger::Instance().Path();
  if (path.empty()) return lines;
  std::istringstream in(ReadAll(path));
  for (std::string line; std::getline(in, line);) {
    const auto text = line.find("] ");
    lines.push_back(text == std::string::npos ? line : line.substr(text + 2));
  }
  return lines;
}

class LogMark {
 public:
  LogMark() : start_(LogLines().size()) {}
  std::vector<std::string> Lines() const {
    auto all = LogLines();
    return std::vector<std::string>(all.begin() + static_cast<long>(std::min(start_, all.size())), all.end());
  }
  // Lines that begin with the prefix.
  std::vector<std::string> Lines(const std::string& prefix) const {
    std::vector<std::string> out;
    for (auto& l : Lines()) {
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    }
    return out;
  }
  int Count(const std::string& line) const {
    int n = 0;
    for (auto& l : Lines()) n += l == line;
    return n;
  }

 private:
  size_t start_;
};

}  // namespace testsupport
