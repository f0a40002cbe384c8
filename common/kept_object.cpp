#include "common/kept_object.h"

#include <mutex>

namespace vzor {

namespace {

struct Release {
  void (*release)(void*);
  void* arg;
};

// No allocation: these outlive every object they free.
std::mutex gMutex;
Release gReleases[kMaxKeptObjects];
int gCount = 0;

}  // namespace

void AddKeptObjectRelease(void (*release)(void*), void* arg) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gCount < kMaxKeptObjects) gReleases[gCount++] = {release, arg};
}

void FreeKeptObjects() {
  for (;;) {
    Release r{};
    {
      std::lock_guard<std::mutex> lock(gMutex);
      if (gCount == 0) return;
      r = gReleases[--gCount];
    }
    // Outside the lock: freeing an object may use (and so remake) another.
    r.release(r.arg);
  }
}

}  // namespace vzor
