#pragma once
// The program-change table of the TX81Z: which voice (0..159) or stored
// Performance (160..183) the unit selects for each received program number.
// The program itself never acts on a program change; the table travels with
// the Performance and is sent to the unit. Plain data; its holder guards it.

#include <cstdint>

namespace vzor {

struct ProgramChangeTable {
  uint8_t entries[128] = {};
  uint8_t set[128] = {};  // 0: the entry is unset
};

// entries[p] = p (program p selects voice p, I01..C32); set flags untouched.
void IdentityProgramTable(uint8_t (&entries)[128]);

// -1 leaves an entry unset, 0..183 sets it; any other value fails and
// leaves the table as it was.
bool LoadProgramTable(ProgramChangeTable& table, const int32_t (&values)[128]);

// The inverse of LoadProgramTable: the entry when set, else -1.
void ProgramTableToInts(const ProgramChangeTable& table, int32_t (&out)[128]);

}  // namespace vzor
