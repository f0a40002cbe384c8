// Threads listing the link's JACK MIDI ports at once, with no server and with
// a server that stops and starts again. libjack crashes when two threads of
// a process open or close clients at the same moment, so the process must
// never do that; with no server it must not try at all.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "midi/jack_server_watch.h"
#include "midi/midi_port_io.h"
#include "midi/rtmidi_backend.h"
#include "midi_test_env.h"
#include "support/jack_dummy_server.h"
#include "support/temp_env.h"

#if defined(__SANITIZE_THREAD__)
// The watch's client of a server that stopped is kept, never closed (closing
// it would crash libjack), and so is libjack's finished thread of it.
extern "C" const char* __tsan_default_options() { return "report_thread_leaks=0"; }
#endif

namespace {

// Every JACK client open and close of this process (RtMidi's among them)
// comes here first: counted, with how many ran at once, then passed on.
std::atomic<int> gOpens{0};
std::atomic<int> gRunning{0};
std::atomic<int> gMostAtOnce{0};

struct Counted {
  Counted() {
    const int now = gRunning.fetch_add(1) + 1;
    int most = gMostAtOnce.load();
    while (now > most && !gMostAtOnce.compare_exchange_weak(most, now)) {
    }
  }
  ~Counted() { gRunning.fetch_sub(1); }
};

template <typename Fn>
Fn Next(const char* name) {
  static_assert(sizeof(Fn) == sizeof(void*));
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" jack_client_t* jack_client_open(const char* name, jack_options_t options, jack_status_t* status, ...) {
  using Open = jack_client_t* (*)(const char*, jack_options_t, jack_status_t*, ...);
  static const Open next = Next<Open>("jack_client_open");
  const char* server = nullptr;
  if (options & JackServerName) {
    va_list args;
    va_start(args, status);
    server = va_arg(args, const char*);
    va_end(args);
  }
  gOpens.fetch_add(1);
  Counted counted;
  return server ? next(name, options, status, server) : next(name, options, status);
}

extern "C" int jack_client_close(jack_client_t* client) {
  using Close = int (*)(jack_client_t*);
  static const Close next = Next<Close>("jack_client_close");
  Counted counted;
  return next(client);
}

namespace vzor {
namespace {

// Each thread makes link port objects, lists both directions and lets them
// go, as plug-in instances and the editor's port listings do.
void ListFromThreads(int threads, const std::atomic<bool>& stop, int atLeast, std::vector<std::string>* seen) {
  std::vector<std::thread> pool;
  std::vector<std::vector<std::string>> names(static_cast<size_t>(threads));
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (int i = 0; i < atLeast || !stop.load(); ++i) {
        MidiPortIo io(MakeRtMidiBackend(MidiApi::Jack));
        for (const auto& list : {io.InPortNames(), io.OutPortNames()})
          names[static_cast<size_t>(t)].insert(names[static_cast<size_t>(t)].end(), list.begin(), list.end());
      }
    });
  }
  for (std::thread& t : pool) t.join();
  if (seen)
    for (const auto& list : names) seen->insert(seen->end(), list.begin(), list.end());
}

TEST(JackClientThreads, WithNoServerNoClientIsOpened) {
  test::PrivateLogFolder();
  testsupport::ScopedEnv env;
  env.Set("JACK_DEFAULT_SERVER", "kelvorin-none-" + std::to_string(getpid()));
  gOpens = 0;
  std::atomic<bool> stop{true};
  std::vector<std::string> seen;
  ListFromThreads(4, stop, 50, &seen);
  EXPECT_EQ(JackServerWatch::Current(), 0u);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(gOpens.load(), 0);
}

// Threads make, list and let go of link ports on a running server, then on
// none after it stopped, then on the server started again. (A server that
// stops while a client of it is closed can still crash libjack: the
// process sees the stop only by its socket or libjack's notice.)
TEST(JackClientThreads, OpensAndClosesNeverOverlapAsAServerStopsAndStartsAgain) {
  test::PrivateLogFolder();
  testsupport::JackDummyServer server;
  ASSERT_TRUE(server.Running()) << server.Error();
  gOpens = 0;
  gMostAtOnce = 0;
  const std::atomic<bool> stop{true};
  ListFromThreads(4, stop, 5, nullptr);
  EXPECT_GT(gOpens.load(), 8);

  server.Terminate();
  const int opensBefore = gOpens.load();
  std::vector<std::string> seen;
  ListFromThreads(4, stop, 20, &seen);
  EXPECT_EQ(JackServerWatch::Current(), 0u);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(gOpens.load(), opensBefore);

  ASSERT_TRUE(server.Restart()) << server.Error();
  ListFromThreads(4, stop, 5, nullptr);
  EXPECT_GT(gOpens.load(), opensBefore + 8);
  EXPECT_EQ(gMostAtOnce.load(), 1);
}

}  // namespace
}  // namespace vzor
