#pragma once

#include <cstdint>

namespace vzor {

// Milliseconds of a monotonic clock with an arbitrary origin; only the
// difference of two readings means anything. Every time-out, pacing delay and
// hold time of the UI thread is measured with it.
int64_t NowMs();

}  // namespace vzor
