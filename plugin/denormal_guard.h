#pragma once
// Flush-to-zero and denormals-are-zero for the scope of a block (audio thread).

#include <cstdint>

#if defined(__x86_64__) || defined(__SSE2__)
#include <xmmintrin.h>
#define KELVORIN_HAS_MXCSR 1
#endif

namespace vzor {

class DenormalGuard {
public:
  DenormalGuard() {
#ifdef KELVORIN_HAS_MXCSR
    previous_ = _mm_getcsr();
    _mm_setcsr(previous_ | 0x8040u);
#endif
  }
  ~DenormalGuard() {
#ifdef KELVORIN_HAS_MXCSR
    _mm_setcsr(previous_);
#endif
  }
  DenormalGuard(const DenormalGuard&) = delete;
  DenormalGuard& operator=(const DenormalGuard&) = delete;

  // MXCSR now (0 where the processor has none).
  static uint32_t Current() {
#ifdef KELVORIN_HAS_MXCSR
    return _mm_getcsr();
#else
    return 0;
#endif
  }

private:
  uint32_t previous_ = 0;
};

}  // namespace vzor
