#pragma once
// A process-wide object made on first use and kept to the end: never
// destroyed at exit, where other threads may still use it. A plug-in module
// is different: its host may unload it and load it again, and what it kept
// would be stranded. So each kept object registers how to free it, and the
// module runs FreeKeptObjects when the host has let go of it (its last
// ModuleExit, no instance left); a later use makes the object anew.
//
// Get is safe from any thread. FreeKeptObjects must run while nothing uses
// the objects.

#include <atomic>

namespace vzor {

// Registers a release function (at most kMaxKeptObjects; beyond that the
// object simply stays, as before).
void AddKeptObjectRelease(void (*release)(void*), void* arg);
// Frees every kept object, newest first.
void FreeKeptObjects();
inline constexpr int kMaxKeptObjects = 32;

template <typename T>
class KeptObject {
 public:
  constexpr KeptObject() = default;
  // make() returns a new T.
  template <typename Make>
  T& Get(Make make) {
    T* p = mObject.load(std::memory_order_acquire);
    if (p) return *p;
    T* made = make();
    if (!mObject.compare_exchange_strong(p, made, std::memory_order_acq_rel)) {
      delete made;
      return *p;
    }
    AddKeptObjectRelease(&KeptObject::Release, this);
    return *made;
  }
  T& Get() {
    return Get([] { return new T(); });
  }

 private:
  static void Release(void* self) { delete static_cast<KeptObject*>(self)->mObject.exchange(nullptr); }
  std::atomic<T*> mObject{nullptr};
};

}  // namespace vzor
