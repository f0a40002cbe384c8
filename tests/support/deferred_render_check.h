#pragma once
// Plays a stream of timed events into an engine between short renders, the
// way the plug-in does, either rendering each piece at once or deferring
// the pieces of a block to one render of the chips at its end; and a
// pseudo-random source for such streams. An engine here has Render,
// DeferRender and FinishRender.

#include <cstdint>
#include <functional>
#include <vector>

namespace vzor::deferred_test {

constexpr int kBlock = 75;  // chip samples of a 64-frame host block

template <class Engine>
struct Event {
  int at;  // sample
  std::function<void(Engine&)> play;
};

// A fixed stream: the same numbers on every run.
struct Random {
  uint32_t seed = 0x2545F491u;
  int operator()(uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % range);
  }
};

// The samples of a dense stream, `blocks` blocks of `block` samples: 14
// events a block, every third on the sample of the one before. `add` is
// called with each sample and draws the event's own numbers from `next`
// after its time.
template <class Add>
void DenseTimes(int blocks, int block, Random& next, Add add) {
  for (int b = 0; b < blocks; ++b) {
    int at = b * block;
    for (int e = 0; e < 14; ++e) {
      if (e % 3 != 0) at += next(10);
      add(at);
    }
  }
}

struct Output {
  std::vector<float> left, right;
};

// `blocks` blocks of `block` samples; each piece ends at the next event.
template <class Engine>
Output Play(Engine& engine, const std::vector<Event<Engine>>& events, int blocks, bool deferred, int block = kBlock) {
  Output out{std::vector<float>(static_cast<size_t>(block * blocks)),
             std::vector<float>(static_cast<size_t>(block * blocks))};
  size_t next = 0;
  for (int b = 0; b < blocks; ++b) {
    const int end = (b + 1) * block;
    for (int done = b * block; done < end;) {
      while (next < events.size() && events[next].at <= done) events[next++].play(engine);
      int to = end;
      if (next < events.size() && events[next].at < to) to = events[next].at;
      if (deferred) {
        engine.DeferRender(out.left.data() + done, out.right.data() + done, to - done);
      } else {
        engine.Render(out.left.data() + done, out.right.data() + done, to - done);
      }
      done = to;
    }
    if (deferred) engine.FinishRender();
  }
  return out;
}

// The first sample where the two differ (-1 for none), and whether the
// reference was heard at all.
struct Difference {
  int first = -1;
  bool heard = false;
};

inline Difference Compare(const Output& reference, const Output& other) {
  Difference d;
  for (size_t i = 0; i < reference.left.size(); ++i) {
    d.heard |= reference.left[i] != 0.0f;
    if (d.first < 0 && (reference.left[i] != other.left[i] || reference.right[i] != other.right[i])) {
      d.first = static_cast<int>(i);
    }
  }
  return d;
}

}  // namespace vzor::deferred_test
