#include "editor/startup_files.h"

// The plug-in keeps its defaults (no stored map, preferences or size) until
// these files are read.

namespace vzor {

void MidiMap::LoadDefault(Kelvorin&) {}

void MidiMap::HandleCc(Kelvorin&, int, int) {}


}  // namespace vzor
