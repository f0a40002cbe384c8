#include "presets/builtin_performances.h"

#include "common/file_io.h"
#include "presets/preset_library.h"

namespace vzor {

namespace {

// Generated from presets/data/builtin/*.klp: one raw string per file.
#include "presets/builtin_performances_data.inc"

BuiltinPerformanceRow g_rows[kBuiltinPerformanceCount] = {
    {"- Initialize/Init DUAL.klp", kInitDualText},
    {"- Initialize/Init MONO8.klp", kInitMono8Text},
    {"- Initialize/Init POLY4.klp", kInitPoly4Text},
    {kInitSingleReference, kInitSingleText},
    {"- Initialize/Init SPLIT.klp", kInitSplitText},
};
constexpr std::string_view kOriginal[kBuiltinPerformanceCount] = {kInitDualText, kInitMono8Text, kInitPoly4Text,
                                                                  kInitSingleText, kInitSplitText};

}  // namespace

const BuiltinPerformanceRow (&BuiltinPerformanceTable())[kBuiltinPerformanceCount] { return g_rows; }

std::optional<BuiltinPerformance> PresetLibrary::FindBuiltinPerformance(const std::string& path) {
  // The old references of Init SINGLE; the comparison is byte for byte.
  const std::string_view wanted =
      path == "builtin:init" || path == "- Initialize/Init.klp" ? kInitSingleReference : std::string_view(path);
  for (const BuiltinPerformanceRow& row : g_rows) {
    if (row.reference != wanted) continue;
    BuiltinPerformance entry;
    entry.libraryPath = std::string(row.reference);
    // Our own text: a failure to parse leaves a discarded document, which
    // every reader refuses.
    ParseJsonText(row.text, entry.document);
    return entry;
  }
  return std::nullopt;
}

void ReplaceBuiltinPerformanceTextForTesting(size_t row, std::string_view text) {
  if (row >= kBuiltinPerformanceCount) return;
  g_rows[row].text = text.empty() ? kOriginal[row] : text;
}

}  // namespace vzor
