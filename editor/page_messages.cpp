#include "editor/page_messages.h"

#include "editor/message_tags.h"

namespace vzor {

bool IsKeyPressMessage(std::string_view text) {
  // Only texts that mention the kind are parsed: every other message passes
  // without the cost of a parse.
  if (text.find("SKPFUI") == std::string_view::npos) return false;
  const nlohmann::json msg = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!msg.is_object()) return false;
  const auto kind = msg.find("msg");
  return kind != msg.end() && kind->is_string() && kind->get_ref<const std::string&>() == "SKPFUI";
}

bool IsEditorDrawnMessage(std::string_view text) {
  // Sent once per page load: other messages pass without a parse.
  if (text.find("SAMFUI") == std::string_view::npos) return false;
  const nlohmann::json msg = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!msg.is_object()) return false;
  const auto kind = msg.find("msg"), tag = msg.find("msgTag");
  return kind != msg.end() && *kind == "SAMFUI" && tag != msg.end() && tag->is_number_integer() &&
         *tag == MsgTag::kEditorDrawn;
}

std::string JsonMessageText(const nlohmann::json& value) {
  try {
    return value.dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
  } catch (...) {
    return {};  // out of memory: the caller sends nothing rather than end the host
  }
}

const char* const kViewportProbeScript =
    "JSON.stringify({iw: window.innerWidth,ih: window.innerHeight,dpr: window.devicePixelRatio,"
    "docW: document.documentElement.scrollWidth,docH: document.documentElement.scrollHeight,"
    "bodyW: document.body ? document.body.scrollWidth : -1,bodyH: document.body ? document.body.scrollHeight : -1,"
    "rootKids: (function(r){return r ? r.childNodes.length : -1})(document.getElementById('root')),"
    "err: window.__vzorFirstError || null,ua: navigator.userAgent})";

std::string ViewportLogText(const char* result) {
  if (result == nullptr) return "(null)";
  const nlohmann::json value = nlohmann::json::parse(result, nullptr, /*allow_exceptions=*/false);
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null() && !value.is_discarded()) return "(null)";
  return result;
}

}  // namespace vzor
