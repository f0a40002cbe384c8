#pragma once
// The wire fixtures that the editor page's tests share with the native tests
// (web/test/fixtures/bridge).

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace testsupport {

inline std::filesystem::path BridgeFixtureFolder() {
  const char* data = std::getenv("KELVORIN_TEST_DATA");  // tests/<folder> of the source tree
  if (!data) throw std::runtime_error("KELVORIN_TEST_DATA is not set");
  return std::filesystem::path(data).parent_path().parent_path() / "web" / "test" / "fixtures" / "bridge";
}

inline std::string ReadBridgeFixture(const std::string& name) {
  std::ifstream in(BridgeFixtureFolder() / name, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The entry of page-to-host.json or host-to-page.json with that name.
inline nlohmann::json BridgeFixtureEntry(const std::string& file, const std::string& name) {
  for (const auto& entry : nlohmann::json::parse(ReadBridgeFixture(file))) {
    if (entry.value("name", "") == name) return entry;
  }
  throw std::runtime_error("no entry " + name + " in " + file);
}

}  // namespace testsupport
