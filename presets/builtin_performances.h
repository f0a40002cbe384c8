#pragma once
// The five built-in Initialize Performances: Performance documents carried
// inside the program (generated at build time from presets/data/builtin),
// never written to disk. Read-only process-wide data: any thread.

#include <cstddef>
#include <string_view>

namespace vzor {

struct BuiltinPerformanceRow {
  std::string_view reference;  // "- Initialize/Init SINGLE.klp", ...
  std::string_view text;       // the JSON document
};

inline constexpr size_t kBuiltinPerformanceCount = 5;
inline constexpr std::string_view kInitSingleReference = "- Initialize/Init SINGLE.klp";

// Rows in this order: Init DUAL, Init MONO8, Init POLY4, Init SINGLE, Init SPLIT.
const BuiltinPerformanceRow (&BuiltinPerformanceTable())[kBuiltinPerformanceCount];

// Test seam: replaces the text of one row (an empty view restores it). Only
// for tests that show what a damaged built-in does; not thread-safe.
void ReplaceBuiltinPerformanceTextForTesting(size_t row, std::string_view text);

}  // namespace vzor
