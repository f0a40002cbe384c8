#pragma once
// Table files: the user's octave tuning, full keyboard tuning, chord table
// or program-change table as a small JSON document. A table file is outside
// input: every malformed file is refused with a message the editor shows.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "performance/performance_state.h"

namespace vzor {

enum TableKind : int32_t {
  kTableNone = -1, kTableOctave = 0, kTableFull = 1, kTableChord = 2, kTableProgram = 3,
};

struct TableFile {
  int32_t kind = kTableNone;
  std::string name;
  std::vector<int32_t> values;  // key codes, or program-change entries
  uint8_t chords[kChordBytes] = {};

  // Expected kind -1 accepts every kind. On failure the output holds what
  // was read up to the fault; callers use it only after true.
  static bool Read(const nlohmann::json& document, int expectedKind, TableFile& out, std::string& error);
  // False for a tuning table the state lacks and for an unknown kind.
  static bool Write(const PerformanceState& state, int kind, const std::string& name, nlohmann::json& document);
  static void ApplyTo(const TableFile& table, PerformanceState& state);
};

// ".klocttune", ".klfulltune", ".klchord", ".klpctable"; empty for another kind.
std::string TableFileExtension(int kind);
// "octave", "full", "chord", "program"; empty for another kind.
std::string TableKindName(int kind);
// Exact, case-sensitive; -1 for anything else.
int TableKindFromName(const std::string& name);
// "Octave tuning", "Full keyboard tuning", "Chord", "Program Change".
std::string TableKindLabel(int kind);

}  // namespace vzor
