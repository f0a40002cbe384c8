#pragma once
// What the plug-in constructor restores from the data folder: the default
// MIDI map, the editor preferences and the editor's window size.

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

namespace UIPrefs {
// Keeps the text of "preferences.json" of the data folder, or seeds it.
void Load(Kelvorin& plugin);
// Sets the MIDI learn knob mode from the stored preferences' "knobMode".
void ReadKnobMode(Kelvorin& plugin);
// Stores and writes the page's preferences text (message 205).
void Save(Kelvorin& plugin, const std::string& text);
}  // namespace UIPrefs

namespace WindowState {
// Sets the editor size from "window-state.json" of the data folder.
void Load(Kelvorin& plugin);
}  // namespace WindowState

}  // namespace vzor
