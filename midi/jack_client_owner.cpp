#include "midi/jack_client_owner.h"

#include <jack/jack.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

#include "midi/jack_client_gate.h"
#include "midi/jack_server_watch.h"

namespace vzor {
namespace {

struct OwnerState {
  // Start and end of the thread, and its users.
  std::mutex life;
  int users = 0;
  std::thread thread;
  // One request at a time: the caller holds `callers` until its answer came.
  std::mutex callers;
  std::mutex mutex;  // what follows, down to `stop`
  std::condition_variable wake;
  void (*fn)(void*) = nullptr;
  void* context = nullptr;
  std::exception_ptr error;
  bool done = false;
  bool stop = false;
  // Owner thread only: the clients open now, all of the server whose socket
  // number is `socket`.
  JackClientHolder* holders = nullptr;
  uint64_t socket = 0;
  std::atomic<bool> lost{false};
};

// A child made by fork() has no owner thread (only the forking thread is
// copied) and may find the owner's mutexes held by threads it does not have:
// there the calling thread, the child's only one, does the work itself, and
// users neither start nor stop a thread. Without this, a child's first port
// call waited for ever for a thread that exists only in its parent.
bool gForkedChild = false;
void MarkForkedChild() { gForkedChild = true; }

OwnerState& State() {
  // Made in place and never destroyed (static destructors at exit must not
  // meet a running thread); not on the heap, so an unloaded module leaves
  // nothing behind (glibc drops a module's fork handlers when it unloads).
  alignas(OwnerState) static unsigned char storage[sizeof(OwnerState)];
  static auto* state = [] {
    pthread_atfork(nullptr, nullptr, &MarkForkedChild);
    return new (storage) OwnerState;
  }();
  return *state;
}

thread_local bool tOwner = false;

// libjack reports it when a client open finds that the server died and frees
// the clients still open: that can happen when the server dies between the
// check before a piece of work and an open during it.
std::atomic<bool> gFreedByLibjack{false};
void (*gChained)(const char*) = nullptr;  // owner thread
void Heard(const char* text) {
  if (text && std::strstr(text, "clients are still allocated")) gFreedByLibjack.store(true, std::memory_order_release);
  if (gChained) gChained(text);
}


// Owner thread, under the JACK client lock: closes every client open now.
void DropAll(OwnerState& s) {
  while (JackClientHolder* h = s.holders) {
    JackClientOwner::Remove(h);
    h->DropClient();
  }
}

// Owner thread, under the JACK client lock: the clients open belong to the
// server that runs now, or are closed. Once a server died, libjack frees all
// clients of it at the next client open of the process, even one that
// fails, leaving their holders with freed pointers; so they are closed here
// first. A server that stopped has removed its socket, one started since has
// made a new one; one that was killed left its socket and may not have been
// noticed yet, so while clients are open the server is asked.
void CheckServer(OwnerState& s) {
  const uint64_t socket = JackServerSocket();
  if (socket == s.socket && !s.lost.load(std::memory_order_acquire) &&
      (!s.holders || JackServerWatch::StillAnswers())) {
    return;
  }
  DropAll(s);
  // Closing a client ends libjack's threads of it: no notice of the old
  // server can come after this.
  s.lost.store(false, std::memory_order_release);
  s.socket = socket;
}

void Loop(OwnerState& s) {
  tOwner = true;
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  std::unique_lock<std::mutex> lock(s.mutex);
  for (;;) {
    s.wake.wait(lock, [&] { return s.fn != nullptr || s.stop; });
    if (!s.fn) break;
    void (*fn)(void*) = s.fn;
    void* context = s.context;
    lock.unlock();
    std::exception_ptr error;
    {
      JackClientLock jack;
      CheckServer(s);
      gChained = jack_error_callback;
      jack_set_error_function(&Heard);
      try {
        fn(context);
      } catch (...) {
        error = std::current_exception();
      }
      if (jack_error_callback == &Heard) jack_set_error_function(gChained);
      if (gFreedByLibjack.exchange(false, std::memory_order_acq_rel)) {
        while (JackClientHolder* h = s.holders) {
          JackClientOwner::Remove(h);
          h->AbandonClient();
        }
      }
      // A server that stopped or started during the work.
      CheckServer(s);
    }
    lock.lock();
    s.fn = nullptr;
    s.error = error;
    s.done = true;
    s.wake.notify_all();
  }
  lock.unlock();
  // The last user went: nothing is left but the watch's client.
  JackClientLock jack;
  DropAll(s);
  s.socket = 0;
}

}  // namespace

JackClientOwner::Use::Use() {
  OwnerState& s = State();
  if (gForkedChild) return;
  std::lock_guard<std::mutex> life(s.life);
  if (s.users++ == 0) s.thread = std::thread([&s] { Loop(s); });
}

JackClientOwner::Use::~Use() {
  OwnerState& s = State();
  if (gForkedChild) return;
  std::lock_guard<std::mutex> life(s.life);
  if (--s.users > 0) return;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.stop = true;
  }
  s.wake.notify_all();
  s.thread.join();
  s.thread = std::thread();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.stop = false;
}

void JackClientOwner::Run(void (*fn)(void*), void* context) {
  if (tOwner || gForkedChild) {
    fn(context);
    return;
  }
  OwnerState& s = State();
  Use use;
  std::lock_guard<std::mutex> caller(s.callers);
  std::unique_lock<std::mutex> lock(s.mutex);
  s.fn = fn;
  s.context = context;
  s.done = false;
  s.wake.notify_all();
  s.wake.wait(lock, [&] { return s.done; });
  const std::exception_ptr error = std::exchange(s.error, nullptr);
  lock.unlock();
  if (error) std::rethrow_exception(error);
}

void JackClientOwner::Add(JackClientHolder* holder) {
  OwnerState& s = State();
  if (holder->listed_) return;
  holder->listed_ = true;
  holder->prev_ = nullptr;
  holder->next_ = s.holders;
  if (s.holders) s.holders->prev_ = holder;
  s.holders = holder;
}

void JackClientOwner::Remove(JackClientHolder* holder) {
  OwnerState& s = State();
  if (!holder->listed_) return;
  holder->listed_ = false;
  if (holder->prev_) holder->prev_->next_ = holder->next_;
  else s.holders = holder->next_;
  if (holder->next_) holder->next_->prev_ = holder->prev_;
  holder->prev_ = holder->next_ = nullptr;
}

void JackClientOwner::NoteServerLost() { State().lost.store(true, std::memory_order_release); }

bool JackClientOwner::OnOwnerThread() { return tOwner; }

}  // namespace vzor
