#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vzor {

// The reply to an editor request: {"operation", "status", "message"}, with
// "message" left out when it is empty. Callers add their own keys.
nlohmann::json MakeActionReply(const std::string& operation, const std::string& status,
                               const std::string& message = {});

// The reply to a failed operation on one preset file: the error reply with
// "presetKind" ("performance" or "voice") and the request's preset "path".
nlohmann::json MakePresetFileErrorReply(const std::string& operation, bool performance, const std::string& path,
                                        const std::string& message);

// The log line of a sent reply: "PresetAction: <operation> -> <status>", then
// ": <message>" when there is one; "?" for a missing or non-text member.
std::string ActionReplyLogLine(const nlohmann::json& reply);

}  // namespace vzor
