// The three functions Kelvorin.so exports (the version script hides every
// other symbol). Compiled into the module itself: from a static library the
// linker would drop them.

#include <atomic>

#include "formats/vst3/vst3_abi.h"
#include "formats/vst3/vst3_factory.h"

namespace {
// Hosts may call ModuleEntry more than once; each call pairs with an exit.
std::atomic<int> gEntries{0};
}  // namespace

extern "C" {

__attribute__((visibility("default"))) vst3::IPluginFactory* GetPluginFactory() { return vst3::AcquireFactory(); }

__attribute__((visibility("default"))) bool ModuleEntry(void*) {
  gEntries.fetch_add(1);
  return true;
}

__attribute__((visibility("default"))) bool ModuleExit() {
  int n = gEntries.load();
  while (n > 0 && !gEntries.compare_exchange_weak(n, n - 1)) {
  }
  if (n == 1) vst3::ModuleReleased();
  return true;
}

}  // extern "C"
