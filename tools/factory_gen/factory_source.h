#pragma once
// Reads and checks the factory library's sources (presets/factory/*.json,
// one per folder) and turns them into the table's rows: the preset
// documents exactly as the program writes its files. Shared by factory_gen
// (which writes the table at build time) and the sound designers' measuring
// tool (which renders edited sources without a rebuild).
//
// A source that is not what the library needs is refused with a message
// naming the file and the entry: unknown keys, values out of range, of the
// wrong kind or off their parameter's grid (Patch Volume in 0.5 dB steps,
// effect values in steps of 0.001), damaged JSON, duplicate or over-long
// names, a part voice that is no factory voice, wrong counts per folder, a
// part's pan that its output setting overrules (the engine would centre or
// swap it: not heard), Performance effect data out of its ranges or missing
// for the effect the Performance selects.
//
// The "sound" marks of a voice entry (a voice without a pitch, a percussive
// attack, its instrument family) and of a source (its folder's loudness
// target, whether the folder has been redesigned) are for the library's
// sound check only: they are checked here and never reach the documents.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace vzor::factory {

struct SourceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Row {
  std::string path;  // below the library root: "Voices/<folder>/<name>.klv"
  std::string text;  // the document
};

inline constexpr double kPatchVolumeStepDb = 0.5;
inline constexpr double kFxValueStep = 0.001;

// Every row, Performances first, then voices, each kind by source file name.
// Throws SourceError.
std::vector<Row> BuildRows(const std::filesystem::path& sources, const std::string& version);

}  // namespace vzor::factory
