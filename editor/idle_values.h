#pragma once
// The values the idle tick pushes to the page as controls.

namespace vzor {

// A meter's level in dB from its linear peak, in whole steps of
// kMeterStepDb: -60 at silence and the floor. The page's meter spans 30 dB
// over about 60 pixels, so a smaller change moves no pixel, yet each value
// sent costs the page a script and a redraw.
double MeterLevelDb(float peak);
inline constexpr double kMeterStepDb = 0.5;

// What is left of a peak after one tick: meters fall by this factor per tick.
inline constexpr float kMeterDecayPerTick = 0.93f;
// Meters go to the page at every this many ticks (25 per second), which a
// level display needs; the wheels and controls go at every tick.
inline constexpr unsigned kMeterPushTicks = 2;

// The pitch-bend control: bend -1..1 as 0..1, 0.5 at centre.
inline double PitchBendControl(double bend) { return (bend + 1.0) * 0.5; }

}  // namespace vzor
