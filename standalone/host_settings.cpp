/*
 * Compares the audio and the MIDI half of the settings separately, so a change in one can be told
 * from a change in the other.
 */
#include "standalone/host_settings.h"

namespace vzor {

bool AudioSettingsEqual(const HostSettings& a, const HostSettings& b) {
  return a.driverType == b.driverType && a.audioInputDevice == b.audioInputDevice &&
         a.audioOutputDevice == b.audioOutputDevice && a.sampleRate == b.sampleRate &&
         a.bufferSize == b.bufferSize && a.inputChannelLeft == b.inputChannelLeft &&
         a.inputChannelRight == b.inputChannelRight && a.outputChannelLeft == b.outputChannelLeft &&
         a.outputChannelRight == b.outputChannelRight;
}

// Together with AudioSettingsEqual this covers every field; a new field belongs in one of them.
bool MidiSettingsEqual(const HostSettings& a, const HostSettings& b) {
  return a.midiInput == b.midiInput && a.midiOutput == b.midiOutput && a.midiInputChannel == b.midiInputChannel &&
         a.midiOutputChannel == b.midiOutputChannel;
}

}  // namespace vzor
