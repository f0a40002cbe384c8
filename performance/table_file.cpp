/*
 * Moves user tables between JSON documents and a PerformanceState. Read checks a document and
 * fills a TableFile, ApplyTo copies that into a state, and Write goes straight from a state to a
 * document. Read clears its output, then checks format, kind and expected kind before one
 * kind-specific reader takes the payload. Apply a TableFile only after Read has returned true,
 * since a failed read can leave the kind set with part of the values.
 */
#include "performance/table_file.h"

#include <algorithm>
#include <cstdint>

namespace vzor {
namespace {

// These arrays are indexed by TableKind, so their order must follow its values 0 to 3; KnownKind
// keeps -1 and larger numbers out.
constexpr const char* kKindNames[] = {"octave", "full", "chord", "program"};
constexpr const char* kKindExtensions[] = {".klocttune", ".klfulltune", ".klchord", ".klpctable"};
constexpr const char* kKindLabels[] = {"Octave tuning", "Full keyboard tuning", "Chord", "Program Change"};

bool KnownKind(int kind) { return kind >= kTableOctave && kind <= kTableProgram; }

// An integer (not 1.0, not true, not "1") within lo..hi.
bool IntegerWithin(const nlohmann::json& v, int64_t lo, int64_t hi, int64_t& out) {
  // Tested first because the library's is_number_integer is also true for unsigned values.
  // Comparing before the cast stops a number above the int64 range from wrapping:
  // 18446744073709551615 would become -1, which a range starting at -24 would accept.
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(hi)) return false;
    out = static_cast<int64_t>(u);
  } else if (v.is_number_integer()) {
    out = v.get<int64_t>();
  } else {
    return false;
  }
  return out >= lo && out <= hi;
}

// The member when it is an array of exactly that many elements, else null.
const nlohmann::json* ArrayOf(const nlohmann::json& document, const char* member, size_t count) {
  // The returned pointer borrows from the document, which must stay alive and unmodified while it
  // is used.
  auto it = document.find(member);
  if (it == document.end() || !it->is_array() || it->size() != count) return nullptr;
  return &*it;
}

bool ReadTuning(const nlohmann::json& document, int kind, TableFile& out, std::string& error) {
  const size_t count = static_cast<size_t>(MicroTuneTableSize(kind));
  const nlohmann::json* values = ArrayOf(document, "values", count);
  if (!values) {
    error = "The tuning table file must hold " + std::to_string(count) + " values";
    return false;
  }
  for (const nlohmann::json& v : *values) {
    int64_t code = 0;
    if (!IntegerWithin(v, kMinKeyCode, kMaxKeyCode, code)) {
      error = "The tuning table file holds a value outside C#-1 .. C7";
      return false;
    }
    // Appending relies on Read having emptied out.values; a bad value later in the array leaves
    // the earlier ones in place.
    out.values.push_back(static_cast<int32_t>(code));
  }
  return true;
}

// Fills a local block first, so out.chords changes only when all 48 notes are good.
bool ReadChords(const nlohmann::json& document, TableFile& out, std::string& error) {
  const nlohmann::json* chords = ArrayOf(document, "chords", 12);
  if (!chords) {
    error = "The chord table file must hold 12 keys";
    return false;
  }
  uint8_t bytes[kChordBytes] = {};
  for (size_t k = 0; k < 12; ++k) {
    const nlohmann::json& key = (*chords)[k];
    if (!key.is_array() || key.size() != 4) {
      error = "Each chord key needs 4 notes";
      return false;
    }
    for (size_t n = 0; n < 4; ++n) {
      int64_t semitones = 0;
      if (key[n].is_null()) {
        bytes[4 * k + n] = kNoChordNote;
      } else if (IntegerWithin(key[n], -24, 24, semitones)) {
        // Stored notes run from 0 to 48 with 24 as no shift: +7 as the third note of the second
        // key puts 31 in byte 6. Null becomes 49, just past that range.
        bytes[4 * k + n] = static_cast<uint8_t>(semitones + 24);
      } else {
        error = "A chord note is outside -24 .. +24 semitones";
        return false;
      }
    }
  }
  std::copy(std::begin(bytes), std::end(bytes), out.chords);
  return true;
}

// Unlike LoadProgramTable, this has no unset entry: -1 or null fails the whole file.
bool ReadProgramEntries(const nlohmann::json& document, TableFile& out, std::string& error) {
  const nlohmann::json* entries = ArrayOf(document, "entries", 128);
  if (!entries) {
    error = "The Program Change table file must hold 128 entries";
    return false;
  }
  for (const nlohmann::json& v : *entries) {
    int64_t entry = 0;
    if (!IntegerWithin(v, 0, kMaxProgramTarget, entry)) {
      error = "A Program Change entry is outside I01 .. PF24";
      return false;
    }
    out.values.push_back(static_cast<int32_t>(entry));
  }
  return true;
}

}  // namespace

std::string TableFileExtension(int kind) { return KnownKind(kind) ? kKindExtensions[kind] : ""; }
std::string TableKindName(int kind) { return KnownKind(kind) ? kKindNames[kind] : ""; }
std::string TableKindLabel(int kind) { return KnownKind(kind) ? kKindLabels[kind] : ""; }

int TableKindFromName(const std::string& name) {
  for (int kind = kTableOctave; kind <= kTableProgram; ++kind) {
    if (name == kKindNames[kind]) return kind;
  }
  return kTableNone;
}

bool TableFile::Read(const nlohmann::json& document, int expectedKind, TableFile& out, std::string& error) {
  out = TableFile{};
  if (!document.is_object()) {
    error = "Not a Kelvorin table file";
    return false;
  }
  int64_t format = 0;
  auto formatIt = document.find("format");
  if (formatIt == document.end() || !IntegerWithin(*formatIt, 1, 1, format)) {
    error = "Unsupported table file format";
    return false;
  }
  auto kindIt = document.find("kind");
  // A missing, non-string or unknown kind ends as kTableNone, so the check below handles all three
  // together.
  out.kind = kindIt != document.end() && kindIt->is_string() ? TableKindFromName(kindIt->get<std::string>())
                                                              : kTableNone;
  if (out.kind == kTableNone) {
    error = "The table file has no valid kind (octave / full / chord / program)";
    return false;
  }
  if (expectedKind >= 0 && expectedKind != out.kind) {
    const std::string label = TableKindLabel(out.kind);
    error = "This file holds a " + label + " table; open it from the " + label + " editor";
    return false;
  }
  auto nameIt = document.find("name");
  // The name is optional: when it is missing or not a string, the read goes on with an empty one.
  if (nameIt != document.end() && nameIt->is_string()) out.name = nameIt->get<std::string>();
  switch (out.kind) {
    case kTableOctave:
    case kTableFull: return ReadTuning(document, out.kind, out, error);
    case kTableChord: return ReadChords(document, out, error);
    default: return ReadProgramEntries(document, out, error);
  }
}

// Builds a local object and moves it out at the end, so a false result leaves the caller's
// document as it was.
bool TableFile::Write(const PerformanceState& state, int kind, const std::string& name, nlohmann::json& document) {
  nlohmann::json doc = nlohmann::json::object();
  switch (kind) {
    case kTableOctave:
    case kTableFull: {
      if (!state.tuning.IsPresent(kind)) return false;
      nlohmann::json values = nlohmann::json::array();
      for (int i = 0; i < MicroTuneTableSize(kind); ++i) values.push_back(state.tuning.GetEntry(kind, i));
      doc["values"] = std::move(values);
      break;
    }
    case kTableChord: {
      nlohmann::json chords = nlohmann::json::array();
      for (int k = 0; k < 12; ++k) {
        nlohmann::json key = nlohmann::json::array();
        for (int n = 0; n < 4; ++n) {
          const int b = state.effect.bytes[static_cast<size_t>(kChordBytesOffset + 4 * k + n)];
          // Undoes the offset of ReadChords: 31 is written as 7, 0 as -24, and 49 as null.
          key.push_back(b < kNoChordNote ? nlohmann::json(b - 24) : nlohmann::json(nullptr));
        }
        chords.push_back(std::move(key));
      }
      doc["chords"] = std::move(chords);
      break;
    }
    case kTableProgram: {
      nlohmann::json entries = nlohmann::json::array();
      for (uint8_t entry : state.programTable) entries.push_back(static_cast<int>(entry));
      doc["entries"] = std::move(entries);
      break;
    }
    default: return false;
  }
  doc["format"] = 1;
  doc["kind"] = TableKindName(kind);
  doc["name"] = name;
  document = std::move(doc);
  return true;
}

// Changes only the table named by the kind. Loading a tuning does not alter which table pced
// selects or which parts use it.
void TableFile::ApplyTo(const TableFile& table, PerformanceState& state) {
  switch (table.kind) {
    case kTableOctave:
    case kTableFull:
      state.tuning.Reset(table.kind);
      for (size_t i = 0; i < table.values.size(); ++i) {
        // SetEntry refuses a code out of range or a position past the table.
        state.tuning.SetEntry(table.kind, static_cast<int>(i), table.values[i]);
      }
      break;
    case kTableChord:
      // Copied without a range check, so the bytes must already be 0 to 49, as ReadChords leaves
      // them. The seven effect bytes before the chords stay as they are.
      std::copy(std::begin(table.chords), std::end(table.chords), state.effect.bytes.begin() + kChordBytesOffset);
      break;
    case kTableProgram:
      // A list shorter than 128 leaves the remaining entries unchanged, and extra values are
      // ignored.
      for (size_t i = 0; i < 128 && i < table.values.size(); ++i) {
        // A value no entry can hold would leave the Performance invalid, and
        // every later publication of it refused: such a value is skipped,
        // as a tuning code out of range is.
        if (table.values[i] >= 0 && table.values[i] <= kMaxProgramTarget) {
          state.programTable[i] = static_cast<uint8_t>(table.values[i]);
        }
      }
      break;
    default: break;
  }
}

}  // namespace vzor
