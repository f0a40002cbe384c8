#include "performance/performance_engine.h"

#include <algorithm>

namespace vzor {

void PerformanceEngine::Render(float* left, float* right, int n) {
  if (n <= 0) return;
  std::fill(left, left + n, 0.0f);
  std::fill(right, right + n, 0.0f);
}

}  // namespace vzor
