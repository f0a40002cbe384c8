#pragma once
// Tolerant readers of JSON object members: a value that is not an object, a
// missing member or a member of another type all give the default. None of
// them throws.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace vzor {

bool JsonBoolOr(const nlohmann::json& object, const char* name, bool fallback);

// Integers only (signed or unsigned), narrowed to 32 bits; 1.0 is no integer.
int32_t JsonIntOr(const nlohmann::json& object, const char* name, int32_t fallback);

// True when the member is an integer with 0 <= value <= max.
bool JsonIntWithin(const nlohmann::json& object, const char* name, int64_t max);

// The member as a 32-bit value when it is an integer with min <= value <=
// max (checked on the whole 64-bit value: 4294967299 is not 3).
bool JsonIntInRange(const nlohmann::json& object, const char* name, int64_t min, int64_t max, int32_t& out);

// A copy of the member when it is an object, else an empty object.
nlohmann::json JsonObjectOr(const nlohmann::json& object, const char* name);

std::string JsonStringOr(const nlohmann::json& object, const char* name, const std::string& fallback);

}  // namespace vzor
