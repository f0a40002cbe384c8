/*
 * Assembles each description as text in a fixed field order, leaving only the quoting of names to
 * the JSON library.
 */
#include "kit/param_json.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace kit {

const char* ParamTypeName(IParam::EParamType type) {
  switch (type) {
    case IParam::kTypeBool: return "bool";
    case IParam::kTypeInt: return "int";
    case IParam::kTypeEnum: return "enum";
    // A parameter not yet declared (kTypeNone) is described as "float" too.
    default: return "float";
  }
}

std::string FormatFixed6(double value) {
  if (!std::isfinite(value)) value = 0.0;  // JSON has no NaN; values never hold one
  // The longest finite result has a sign, 309 digits, a point and six decimals, 317 characters, so
  // the conversion cannot run out of room.
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
  return std::string(buf, res.ptr);
}

std::string JsonQuote(const std::string& text) {
  // With the default error handler, dump would throw on a name that is not valid UTF-8.
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string ParamDescriptionJson(int index, const IParam& param) {
  std::string out = "{\"id\":" + std::to_string(index);
  out += ", \"name\":" + JsonQuote(param.GetName());
  out += ", \"type\":\"";
  out += ParamTypeName(param.Type());
  out += "\", \"min\":" + FormatFixed6(param.GetMin());
  out += ", \"max\":" + FormatFixed6(param.GetMax());
  out += ", \"default\":" + FormatFixed6(param.GetDefault());
  out += ", \"display_type\":" + std::to_string(static_cast<int>(param.DisplayType()));
  out += ", \"rate\":\"control\"}";
  return out;
}

}  // namespace kit
