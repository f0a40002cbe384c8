/*
 * Looks members up through Member, which returns null for a non-object or a missing name, and
 * tests the type before converting. The test has to come first because get throws on a mismatched
 * type.
 */
#include "common/json_access.h"

namespace vzor {
namespace {

// The pointer refers into object itself, so it holds only while object lives unchanged.
const nlohmann::json* Member(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

bool JsonBoolOr(const nlohmann::json& object, const char* name, bool fallback) {
  const nlohmann::json* member = Member(object, name);
  return member != nullptr && member->is_boolean() ? member->get<bool>() : fallback;
}

int32_t JsonIntOr(const nlohmann::json& object, const char* name, int32_t fallback) {
  const nlohmann::json* member = Member(object, name);
  if (member == nullptr) return fallback;
  // Narrowing keeps the low 32 bits: 4294967299 gives 3. JsonIntInRange refuses such values
  // instead.
  if (member->is_number_unsigned()) return static_cast<int32_t>(member->get<uint64_t>());
  if (member->is_number_integer()) return static_cast<int32_t>(member->get<int64_t>());
  return fallback;
}

bool JsonIntInRange(const nlohmann::json& object, const char* name, int64_t min, int64_t max, int32_t& out) {
  const nlohmann::json* member = Member(object, name);
  if (member == nullptr || !member->is_number_integer()) return false;
  if (member->is_number_unsigned()) {
    const uint64_t value = member->get<uint64_t>();
    // A negative max is ruled out first, since its cast would become a huge limit. Once value is
    // at most max it fits int64_t, so the comparison with min is exact.
    if (max < 0 || value > static_cast<uint64_t>(max) || static_cast<int64_t>(value) < min) return false;
    out = static_cast<int32_t>(value);
    return true;
  }
  // The parser stores non-negative integers as unsigned, so parsed text gets here only with
  // negative ones.
  const int64_t value = member->get<int64_t>();
  if (value < min || value > max) return false;
  out = static_cast<int32_t>(value);
  return true;
}

bool JsonIntWithin(const nlohmann::json& object, const char* name, int64_t max) {
  const nlohmann::json* member = Member(object, name);
  if (member == nullptr) return false;
  if (member->is_number_unsigned()) {
    // As above, a negative max must not reach the unsigned cast.
    return max >= 0 && member->get<uint64_t>() <= static_cast<uint64_t>(max);
  }
  if (member->is_number_integer()) {
    int64_t value = member->get<int64_t>();
    return value >= 0 && value <= max;
  }
  return false;
}

nlohmann::json JsonObjectOr(const nlohmann::json& object, const char* name) {
  const nlohmann::json* member = Member(object, name);
  return member != nullptr && member->is_object() ? *member : nlohmann::json::object();
}

std::string JsonStringOr(const nlohmann::json& object, const char* name, const std::string& fallback) {
  const nlohmann::json* member = Member(object, name);
  return member != nullptr && member->is_string() ? member->get<std::string>() : fallback;
}

}  // namespace vzor
