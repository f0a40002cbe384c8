// The least the page needs of handlers whose owners come later, so that it
// never waits for an answer: MIDI learn requests do nothing. UI thread.

#include <string>

#include "plugin/kelvorin.h"

void Kelvorin::OnMidiLearnRequest(const std::string&) {}
