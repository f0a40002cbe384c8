// One libFuzzer target; KELVORIN_FUZZ_TARGET names its entry point.

#include <cstdlib>

#include "fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::Entry entry = fuzz::FindEntry(KELVORIN_FUZZ_TARGET);
  if (!entry) std::abort();
  entry(data, size);
  return 0;
}
