#pragma once
// Which MIDI ports the standalone program's playing inputs and its MIDI
// output hold, process-wide. ALSA and JACK let any number of readers share a
// port, so nothing stops the hardware link and the playing inputs from both
// reading the TX81Z; each side refuses a port the other holds, as a port in
// use by one user is refused elsewhere.
//
// Threads: any (a small lock of its own; never the audio thread).

#include <string>
#include <vector>

namespace vzor::MidiPortClaims {

// The standalone's open input ports and output port ("" when none).
void SetStandaloneInputs(const std::vector<std::string>& names);
void SetStandaloneOutput(const std::string& name);
bool StandaloneHoldsInput(const std::string& name);
bool StandaloneHoldsOutput(const std::string& name);

}  // namespace vzor::MidiPortClaims
