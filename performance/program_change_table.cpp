/*
 * Converts program tables between signed lists, where -1 means unset, and a byte table with
 * separate set flags.
 */
#include "performance/program_change_table.h"

#include "performance/performance_state.h"

namespace vzor {

void IdentityProgramTable(uint8_t (&entries)[128]) {
  for (int p = 0; p < 128; ++p) entries[p] = static_cast<uint8_t>(p);
}

bool LoadProgramTable(ProgramChangeTable& table, const int32_t (&values)[128]) {
  for (int32_t v : values) {
    if (v < -1 || v > kMaxProgramTarget) return false;
  }
  for (int p = 0; p < 128; ++p) {
    // Unset entries store 0, which is also a valid voice, so only the set flag tells them apart.
    table.entries[p] = values[p] < 0 ? 0 : static_cast<uint8_t>(values[p]);
    table.set[p] = values[p] < 0 ? 0 : 1;
  }
  return true;
}

void ProgramTableToInts(const ProgramChangeTable& table, int32_t (&out)[128]) {
  for (int p = 0; p < 128; ++p) out[p] = table.set[p] ? table.entries[p] : -1;
}

}  // namespace vzor
