#include "editor/idle_values.h"

#include <algorithm>
#include <cmath>

namespace vzor {

double MeterLevelDb(float peak) {
  // NaN fails the comparison and shows as silence.
  if (!(peak > 0.0f)) return -60.0;
  const double dB = std::round(20.0 * std::log10(static_cast<double>(peak)) / kMeterStepDb) * kMeterStepDb;
  return std::max(-60.0, dB);
}

}  // namespace vzor
