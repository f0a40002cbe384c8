#pragma once
// The values the idle tick pushes to the page as controls.

namespace vzor {

// A meter's level in dB from its linear peak: -60 at silence and the floor.
double MeterLevelDb(float peak);

// What is left of a peak after one tick: meters fall by this factor per tick.
inline constexpr float kMeterDecayPerTick = 0.93f;

// The pitch-bend control: bend -1..1 as 0..1, 0.5 at centre.
inline double PitchBendControl(double bend) { return (bend + 1.0) * 0.5; }

}  // namespace vzor
