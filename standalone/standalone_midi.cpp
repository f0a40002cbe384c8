#include "standalone/standalone_midi.h"

// The port names are not kept between runs yet.

namespace vzor::StandaloneMidi {

void Load(Kelvorin&) {}

void Save(Kelvorin&) {}

}  // namespace vzor::StandaloneMidi
