#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vzor {

// The reply to an editor request: {"operation", "status", "message"}, with
// "message" left out when it is empty. Callers add their own keys.
nlohmann::json MakeActionReply(const std::string& operation, const std::string& status,
                               const std::string& message);

}  // namespace vzor
