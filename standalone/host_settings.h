#pragma once
// The standalone program's device settings, held three times by the host (in
// force, the Preferences dialog's copy for Cancel, the last applied one) and
// kept in settings.ini.

#include <cstdint>
#include <string>

namespace vzor {

struct HostSettings {
  std::string audioInputDevice = "Default Device";
  std::string audioOutputDevice = "Default Device";
  // "off", a port name, "all inputs (merged)" or port names joined by tabs.
  std::string midiInput = "off";
  std::string midiOutput = "off";
  uint32_t driverType = 0;
  uint32_t sampleRate = 44100;
  uint32_t bufferSize = 512;
  // 0 for all channels, else 1 to 16; stored and shown only.
  uint32_t midiInputChannel = 0;
  uint32_t midiOutputChannel = 0;
  // Audio channel numbers counted from 1; stored and shown only.
  uint32_t inputChannelLeft = 1;
  uint32_t inputChannelRight = 2;
  uint32_t outputChannelLeft = 1;
  uint32_t outputChannelRight = 2;

  bool operator==(const HostSettings&) const = default;
};

// Driver, both audio devices, rate, buffer size and the four channel numbers.
bool AudioSettingsEqual(const HostSettings& a, const HostSettings& b);
// Both MIDI devices and both MIDI channels.
bool MidiSettingsEqual(const HostSettings& a, const HostSettings& b);

}  // namespace vzor
