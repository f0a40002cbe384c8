#include "formats/aax/aax_browser_arguments.h"

namespace vzor::aax {

std::string BrowserArgumentsWithUnitScale(const std::optional<std::string>& current) {
  static constexpr const char* kFlag = "--force-device-scale-factor=1";
  if (!current || current->empty()) return kFlag;
  // The user's or host's own factor wins over ours.
  if (current->find("--force-device-scale-factor") != std::string::npos) return *current;
  return *current + " " + kFlag;
}

}  // namespace vzor::aax
