#include "editor/action_reply.h"

namespace vzor {

nlohmann::json MakeActionReply(const std::string& operation, const std::string& status,
                               const std::string& message) {
  nlohmann::json reply = nlohmann::json::object();
  reply["operation"] = operation;
  reply["status"] = status;
  if (!message.empty()) reply["message"] = message;
  return reply;
}

}  // namespace vzor
