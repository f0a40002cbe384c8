#pragma once
// What the plug-in constructor restores from the data folder: the default
// MIDI map (the preferences: ui_prefs.h; the window size: window_state.h).

#include <string>

class Kelvorin;

namespace vzor {

namespace MidiMap {
// Applies "default-midi-map.qvm" of the data folder when it exists.
void LoadDefault(Kelvorin& plugin);
// A control change (controller 0..119, value 0..127) on the audio thread:
// learning, learned parameters, mixer functions and preset steps.
void HandleCc(Kelvorin& plugin, int controller, int value);
// Sends the learn state (message 219) to the page. Defined with the plug-in,
// which holds the learn state until the MIDI map has a home of its own.
void SendLearnState(Kelvorin& plugin);
}  // namespace MidiMap

}  // namespace vzor
