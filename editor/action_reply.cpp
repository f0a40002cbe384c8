/*
 * Builds the JSON replies to editor requests and turns a reply into one line of log text. The
 * error reply extends the general one, and the log line accepts JSON of another shape instead of
 * throwing.
 */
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

nlohmann::json MakePresetFileErrorReply(const std::string& operation, bool performance, const std::string& path,
                                        const std::string& message) {
  // The status is fixed here, so callers supply just the operation and the message.
  nlohmann::json reply = MakeActionReply(operation, "error", message);
  reply["presetKind"] = performance ? "performance" : "voice";
  reply["path"] = path;
  return reply;
}

std::string ActionReplyLogLine(const nlohmann::json& reply) {
  const auto text = [&reply](const char* key) -> std::string {
    if (!reply.is_object()) return "?";
    const auto it = reply.find(key);
    // The type is tested before get, which throws for a value that is not a string.
    return it != reply.end() && it->is_string() ? it->get<std::string>() : "?";
  };
  std::string line = "PresetAction: " + text("operation") + " -> " + text("status");
  if (reply.is_object()) {
    const auto message = reply.find("message");
    // get_ref looks at the text without copying it.
    if (message != reply.end() && message->is_string() && !message->get_ref<const std::string&>().empty()) {
      line += ": " + message->get<std::string>();
    }
  }
  return line;
}

}  // namespace vzor
