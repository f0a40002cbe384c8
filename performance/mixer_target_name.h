#pragma once
// The keys of the Performance mixer's controller targets in the saved
// state: target t is part t / 4 + 1's pan, volume, mute or solo.

#include <string>

namespace vzor {

inline constexpr int kMixerTargetCount = 32;

// "part1.pan" for 0 .. "part8.solo" for 31; empty outside 0..31.
std::string PerformanceMixerTargetName(int target);

}  // namespace vzor
