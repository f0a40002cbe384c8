#pragma once
// Golden renders: a phrase of timed actions played on an engine, rendered in
// uneven pieces as the plug-in's sub-blocks do, with the bits of every
// sample of both outputs hashed, so that a change of structure is proven not
// to change a sample.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <vector>

#include "support/fnv1a.h"

namespace vzor::test {

template <class Engine>
struct TimedStep {
  int at;  // chip-rate sample at which the action happens
  std::function<void(Engine&)> action;
};

// heard: set when any left sample is not zero.
template <class Engine>
uint64_t HashPhrase(Engine& engine, const std::vector<TimedStep<Engine>>& steps, int length, bool& heard) {
  uint64_t hash = kFnv1a64Offset;
  std::vector<float> left(512), right(512);
  std::vector<int32_t> bits;
  size_t next = 0;
  int piece = 0;
  for (int done = 0; done < length;) {
    while (next < steps.size() && steps[next].at <= done) steps[next++].action(engine);
    int n = 37 + 61 * (piece++ % 7);
    if (next < steps.size()) n = std::min(n, steps[next].at - done);
    n = std::min(n, length - done);
    engine.Render(left.data(), right.data(), n);
    bits.clear();
    for (int i = 0; i < n; ++i) {
      bits.push_back(std::bit_cast<int32_t>(left[i]));
      bits.push_back(std::bit_cast<int32_t>(right[i]));
      heard |= left[i] != 0.0f;
    }
    hash = Fnv1a64(bits, hash);
    done += n;
  }
  return hash;
}

}  // namespace vzor::test
