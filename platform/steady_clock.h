#pragma once
// The monotonic clock of every time-out and pacing delay.

#include <cstdint>

namespace vzor::platform {

// Nanoseconds of CLOCK_MONOTONIC; arbitrary origin, never goes back.
int64_t SteadyNanoseconds();

}  // namespace vzor::platform
