#pragma once
// The JSON messages of one tag that the plug-in sent to the page, decoded
// from the scripts the headless host recorded.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kit/base64.h"
#include "kit/headless_host.h"

namespace testsupport {

inline std::vector<nlohmann::json> PageMessages(const kit::HeadlessHost& host, int tag, size_t from = 0) {
  std::vector<nlohmann::json> out;
  const std::string prefix = "SAMFD(" + std::to_string(tag) + ", ";
  const auto& scripts = host.Scripts();
  for (size_t i = from; i < scripts.size(); ++i) {
    const std::string& script = scripts[i];
    if (script.rfind(prefix, 0) != 0) continue;
    const size_t open = script.find('\''), close = script.rfind('\'');
    std::vector<uint8_t> bytes;
    if (open == std::string::npos || !kit::Base64Decode(script.substr(open + 1, close - open - 1), bytes)) continue;
    out.push_back(nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false));
  }
  return out;
}

}  // namespace testsupport
