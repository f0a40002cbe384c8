/*
 * Settles on ALSA or JACK by trying the environment first and the device node second, and words
 * the reason next to the choice so that the log can print both.
 */
#include "midi/midi_api_choice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vzor {

bool AlsaSequencerOpens(const std::filesystem::path& root, std::string& why) {
  // No leading slash here: operator/ would then discard root and test the real device.
  const std::string path = (root / "dev/snd/seq").string();
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = path + ": " + std::strerror(errno);
    return false;
  }
  ::close(fd);
  why = path + " opens";
  return true;
}

MidiApiChoice ChooseMidiApi(const std::filesystem::path& root) {
  MidiApiChoice choice;
  const char* env = std::getenv("KELVORIN_MIDI_API");
  const std::string asked = env ? env : "";
  if (asked == "alsa" || asked == "jack") {
    choice.api = asked == "alsa" ? MidiApi::Alsa : MidiApi::Jack;
    choice.reason = "KELVORIN_MIDI_API=" + asked;
    return choice;
  }
  std::string why;
  const bool alsa = AlsaSequencerOpens(root, why);
  choice.api = alsa ? MidiApi::Alsa : MidiApi::Jack;
  choice.reason = alsa ? "ALSA sequencer " + why : "no ALSA sequencer (" + why + ")";
  // The comparison above is exact, so "ALSA" in capitals also lands here: the device test decides,
  // and the ignored value is named.
  if (!asked.empty()) choice.reason += "; KELVORIN_MIDI_API='" + asked + "' is neither alsa nor jack";
  return choice;
}

const char* MidiApiName(MidiApi api) { return api == MidiApi::Alsa ? "ALSA" : "JACK"; }

}  // namespace vzor
