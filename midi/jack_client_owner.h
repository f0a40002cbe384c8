#pragma once
// One thread of the process makes, uses and closes every JACK client of the
// process: RtMidi's JACK objects, the server watch's own client and the
// standalone program's audio client. libjack
// keeps state that all clients of a process share (the server's engine and
// graph segments, one wait slot per client number): two threads calling it at
// once crash it, and so does a client of a server that died once a client of
// the next server exists, for the new client takes the dead one's number and
// wait slot; and once a server died, the next client open of the process,
// even one that fails, makes libjack free every client of the dead server
// under the pointers their holders keep. So callers hand their work to this
// thread and wait for it; before and after each piece of work, when the
// server went away or another one started, every client of the old one is
// closed first, here, and only then may any client be opened.
//
// The thread starts with its first user and ends with its last, closing what
// is left: a plug-in module that a host unloads leaves no thread and no
// client behind. It blocks SIGPIPE, and so do the threads libjack starts from
// it, so that a request to a dead server fails with EPIPE instead of ending
// the host. It holds the JACK client lock while it works; never call in here
// while holding that lock. Never on an audio thread: MIDI bytes to and from the
// audio thread go through lock-free queues, not through here.

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

namespace vzor {

// Something that holds a JACK client on the owner thread.
class JackClientHolder {
public:
  JackClientHolder() = default;
  JackClientHolder(const JackClientHolder&) = delete;
  JackClientHolder& operator=(const JackClientHolder&) = delete;
  // Owner thread: the client's server went away (or another one started);
  // close the client now. The holder is no longer listed when this is called.
  virtual void DropClient() = 0;
  // Owner thread: libjack freed the client itself (its server had died and
  // it saw another client open before the death was noticed here); the
  // holder forgets it, touching nothing of it.
  virtual void AbandonClient() = 0;

protected:
  ~JackClientHolder() = default;

private:
  friend class JackClientOwner;
  JackClientHolder* prev_ = nullptr;  // the owner's list (owner thread)
  JackClientHolder* next_ = nullptr;
  bool listed_ = false;
};

class JackClientOwner {
public:
  // Keeps the thread running while it lives. Any thread but the owner's.
  class Use {
  public:
    Use();
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
  };

  // Runs fn on the owner thread, waits, and returns what it returned (or
  // throws what it threw). With no user, the thread runs for this call
  // alone. On the owner thread itself, fn runs at once.
  template <typename Fn>
  static auto Call(Fn&& fn) -> decltype(fn());

  // Owner thread: a holder whose client is open / closed.
  static void Add(JackClientHolder* holder);
  static void Remove(JackClientHolder* holder);
  // libjack's thread (a shutdown notice): the server went away.
  static void NoteServerLost();
  static bool OnOwnerThread();

private:
  static void Run(void (*fn)(void*), void* context);
};

template <typename Fn>
auto JackClientOwner::Call(Fn&& fn) -> decltype(fn()) {
  using Result = decltype(fn());
  if constexpr (std::is_void_v<Result>) {
    auto body = [&fn] { fn(); };
    Run([](void* c) { (*static_cast<decltype(body)*>(c))(); }, &body);
  } else {
    std::optional<Result> result;
    auto body = [&fn, &result] { result.emplace(fn()); };
    Run([](void* c) { (*static_cast<decltype(body)*>(c))(); }, &body);
    return std::move(*result);
  }
}

}  // namespace vzor
