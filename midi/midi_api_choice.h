#pragma once
// Which MIDI system the link's ports use on Linux. RtMidi's own default tries
// ALSA first and throws when there is no ALSA sequencer, leaving no port at
// all even where a JACK server runs, so the choice is made here: the
// environment variable KELVORIN_MIDI_API ("alsa" or "jack") when set, else
// ALSA when its sequencer device can be opened, else JACK (whose client never
// starts a server).

#include <filesystem>
#include <string>

namespace vzor {

enum class MidiApi { Alsa, Jack };

struct MidiApiChoice {
  MidiApi api = MidiApi::Jack;
  std::string reason;  // for the log
};

// Whether root/dev/snd/seq opens for reading and writing; why not in why.
bool AlsaSequencerOpens(const std::filesystem::path& root, std::string& why);

// root: the file system's root ("/"; tests point it elsewhere).
MidiApiChoice ChooseMidiApi(const std::filesystem::path& root = "/");

const char* MidiApiName(MidiApi api);

}  // namespace vzor
