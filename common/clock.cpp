/*
 * Turns the platform's steady nanoseconds into whole milliseconds, dropping the remainder.
 */
#include "common/clock.h"

#include "platform/steady_clock.h"

namespace vzor {

int64_t NowMs() { return platform::SteadyNanoseconds() / 1000000; }

}  // namespace vzor
