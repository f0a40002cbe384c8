// Handlers whose owners come later, so that callers can already use them:
// preset steps do nothing until preset navigation lands.

#include "plugin/kelvorin.h"

void Kelvorin::StepPreset(int) {}
