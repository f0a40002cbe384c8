// A JACK MIDI source that holds a chord for editor_cpu.sh: a client "NAME"
// with a MIDI output "keys" and two audio inputs. Once told by SIGUSR1 (so
// an idle editor can be measured first) and something reads "keys", it
// sends note-ons for the given notes and listens to every audio
// output of the server's other clients; while they stay silent it sends the
// note-ons again each second (a dummy server without real-time scheduling
// may skip the cycle that carried them). Prints "sounding" once it hears
// them, then holds them until SIGTERM or SIGINT, and lets them go.
//   held_notes_source NAME NOTE...

#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::atomic<bool> gEnd{false};
std::atomic<bool> gPlay{false};

struct Source {
  jack_client_t* client = nullptr;
  jack_port_t* keys = nullptr;
  jack_port_t* in[2] = {};
  std::vector<unsigned char> notes;
  std::atomic<bool> sendOn{false};
  std::atomic<bool> sendOff{false};
  std::atomic<bool> offSent{false};
  std::atomic<float> peak{0.0f};
};

int Process(jack_nframes_t frames, void* arg) {
  auto* s = static_cast<Source*>(arg);
  void* out = jack_port_get_buffer(s->keys, frames);
  jack_midi_clear_buffer(out);
  const bool off = s->sendOff.load(std::memory_order_acquire);
  if (off || s->sendOn.exchange(false, std::memory_order_acq_rel)) {
    for (const unsigned char note : s->notes) {
      const unsigned char message[3] = {static_cast<unsigned char>(off ? 0x80 : 0x90), note,
                                        static_cast<unsigned char>(off ? 0 : 100)};
      jack_midi_event_write(out, 0, message, 3);
    }
    if (off) s->offSent.store(true, std::memory_order_release);
  }
  float peak = s->peak.load(std::memory_order_relaxed);
  for (jack_port_t* port : s->in) {
    const auto* samples = static_cast<const float*>(jack_port_get_buffer(port, frames));
    for (jack_nframes_t i = 0; i < frames; ++i) peak = std::fmax(peak, std::fabs(samples[i]));
  }
  s->peak.store(peak, std::memory_order_relaxed);
  return 0;
}

// Connects every audio output of another client (not the server's own
// capture ports) to our inputs, left and right in turn.
void ListenToOthers(Source& s, const std::string& self) {
  const char** ports = jack_get_ports(s.client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
  if (ports == nullptr) return;
  int side = 0;
  for (const char** p = ports; *p; ++p) {
    const std::string name = *p;
    if (name.rfind("system:", 0) == 0 || name.rfind(self + ":", 0) == 0) continue;
    jack_connect(s.client, *p, jack_port_name(s.in[side]));
    side ^= 1;
  }
  jack_free(ports);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: held_notes_source NAME NOTE...\n");
    return 2;
  }
  Source s;
  for (int i = 2; i < argc; ++i) s.notes.push_back(static_cast<unsigned char>(std::atoi(argv[i]) & 0x7f));
  jack_status_t status;
  s.client = jack_client_open(argv[1], JackNoStartServer, &status);
  if (s.client == nullptr) {
    std::fprintf(stderr, "held_notes_source: no JACK server (status 0x%x)\n", static_cast<unsigned>(status));
    return 1;
  }
  const std::string self = jack_get_client_name(s.client);
  s.keys = jack_port_register(s.client, "keys", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  s.in[0] = jack_port_register(s.client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  s.in[1] = jack_port_register(s.client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  jack_set_process_callback(s.client, &Process, &s);
  if (s.keys == nullptr || s.in[0] == nullptr || s.in[1] == nullptr || jack_activate(s.client) != 0) {
    std::fprintf(stderr, "held_notes_source: ports could not be made\n");
    return 1;
  }
  struct sigaction action {};
  action.sa_handler = [](int) { gEnd.store(true); };
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  action.sa_handler = [](int) { gPlay.store(true); };
  sigaction(SIGUSR1, &action, nullptr);

  bool sounding = false;
  for (int tick = 0; !gEnd.load(); ++tick) {
    usleep(100 * 1000);
    if (sounding || !gPlay.load() || jack_port_connected(s.keys) == 0 || tick % 10 != 0) continue;
    ListenToOthers(s, self);
    if (s.peak.load() > 0.01f) {
      sounding = true;
      std::printf("sounding\n");
      std::fflush(stdout);
      continue;
    }
    // The first note-ons wait until we listen, so they are heard.
    if (jack_port_connected(s.in[0]) > 0) s.sendOn.store(true, std::memory_order_release);
  }
  s.sendOff.store(true, std::memory_order_release);
  for (int waited = 0; waited < 20 && !s.offSent.load(); ++waited) usleep(50 * 1000);
  jack_client_close(s.client);
  return 0;
}
