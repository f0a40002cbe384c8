// The host's audio callback allocates nothing, takes no lock and never calls
// the MIDI output while two MIDI inputs flood it with notes and SysEx and
// MIDI thru is on. Only the audio thread's render is watched: allocations,
// mutex locks and output sends are counted while a thread-local flag, set
// around each callback, is up.

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

#include "host_fixture.h"

namespace {
thread_local bool tInRender = false;
std::atomic<long> gAllocations{0};
std::atomic<long> gLocks{0};
std::atomic<long> gSendsInRender{0}, gSendsElsewhere{0};

void* Allocate(std::size_t n) {
  if (tInRender) gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
  static const auto real = reinterpret_cast<int (*)(pthread_mutex_t*)>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  if (tInRender) gLocks.fetch_add(1, std::memory_order_relaxed);
  return real(mutex);
}

namespace {

class StandaloneAudioThread : public hosttest::HostFixture {};

TEST_F(StandaloneAudioThread, CountersSeeTheRenderScopeOnly) {
  std::mutex m;
  const long allocs = gAllocations.load(), locks = gLocks.load();
  tInRender = true;
  { std::lock_guard<std::mutex> lock(m); }
  // Called as functions: a new-expression whose result is unused may be
  // left out by the compiler.
  ::operator delete(::operator new(sizeof(int)));
  tInRender = false;
  { std::lock_guard<std::mutex> lock(m); }
  ::operator delete(::operator new(sizeof(int)));
  EXPECT_EQ(gAllocations.load() - allocs, 1);
  EXPECT_EQ(gLocks.load() - locks, 1);
}

TEST_F(StandaloneAudioThread, AThousandCallbacksUnderAMidiFloodAllocateAndLockNothing) {
  loop.midi.SetInPorts({"A", "B"});
  loop.midi.SetOutPorts({"Out"});
  audio.devices = {hosttest::Device("Card", 2, 2, true, true)};
  audio.threadSizes = {64, 96, 32, 512, 100};
  audio.renderScope = [](bool entering) { tInRender = entering; };
  // The audio thread only fills the sender's ring: the output is called on
  // the sender's thread alone.
  loop.midi.OnSend([](const std::vector<uint8_t>&) { (tInRender ? gSendsInRender : gSendsElsewhere)++; });
  WriteSettings("[midi]\nindev=A\tB\noutdev=Out\n");
  Make();
  ASSERT_TRUE(host->InitAudio());
  // The first blocks after a reset may make what the engines keep.
  while (audio.callbacks.load() < 50) std::this_thread::yield();
  const long allocs = gAllocations.load(), locks = gLocks.load();
  std::atomic<bool> stop{false};
  auto flood = [&](const char* port) {
    const std::vector<uint8_t> on{0x90, 60, 100}, off{0x80, 60, 0}, sysex(300, 0x10);
    std::vector<uint8_t> dump = sysex;
    dump.front() = 0xF0;
    dump.back() = 0xF7;
    while (!stop.load()) {
      loop.midi.DeliverTo(port, on);
      loop.midi.DeliverTo(port, off);
      loop.midi.DeliverTo(port, dump);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  };
  std::thread a(flood, "A"), b(flood, "B");
  // Counted in callbacks and sends, not seconds: a loaded machine runs
  // fewer of them in a given time. The limit only ends a stuck run.
  const long wanted = audio.callbacks.load() + 1000;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while ((audio.callbacks.load() < wanted || gSendsElsewhere.load() <= 100) && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  stop = true;
  a.join();
  b.join();
  EXPECT_GE(audio.callbacks.load(), wanted);
  EXPECT_EQ(gAllocations.load() - allocs, 0);
  EXPECT_EQ(gLocks.load() - locks, 0);
  EXPECT_EQ(gSendsInRender.load(), 0);
  EXPECT_GT(gSendsElsewhere.load(), 100);
  host->CloseAudio();
  host->MidiSender().Drain();
  EXPECT_GT(loop.midi.Sent().size(), 100u);
}

}  // namespace
