/*
 * Logs what it finds about the MIDI system from the kernel up to the chosen API, skipping the
 * kernel or driver line when its query fails.
 */
#include "midi/midi_stack.h"

#include <sys/utsname.h>

#include <fstream>
#include <string>

#include "common/log.h"
#include "midi/midi_api_choice.h"
#include "midi/rtmidi_backend.h"

namespace vzor {

// The kernel, RtMidi and JACK answers come from the running system whatever root is.
void MidiStack::Probe(const std::filesystem::path& root) {
  Logger& log = Logger::Instance();
  struct utsname u;
  if (uname(&u) == 0) log.Printf("MidiStack: kernel %s %s", u.release, u.machine);

  std::string why;
  if (AlsaSequencerOpens(root, why)) {
    log.Printf("MidiStack: ALSA sequencer present (%s)", why.c_str());
  } else {
    log.Printf("MidiStack: ALSA sequencer absent (%s)", why.c_str());
  }
  // No leading slash: operator/ would discard root before an absolute path.
  std::ifstream version(root / "proc/asound/version");
  std::string line;
  if (version && std::getline(version, line) && !line.empty()) log.Printf("MidiStack: ALSA driver: %s", line.c_str());

  log.Printf("MidiStack: RtMidi %s (APIs: %s)", RtMidiVersion().c_str(), RtMidiCompiledApis().c_str());
  // Either text becomes the format string itself, so neither may contain a percent sign.
  log.Printf(JackServerAnswers() ? "MidiStack: a JACK server answers" : "MidiStack: no JACK server answers");
  const MidiApiChoice choice = ChooseMidiApi(root);
  log.Printf("MidiStack: the link's ports will use %s MIDI (%s)", MidiApiName(choice.api), choice.reason.c_str());
}

}  // namespace vzor
