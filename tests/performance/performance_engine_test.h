#pragma once
// Fixtures of the Performance engine tests: Performances made of a few max
// notes, an engine on the heap, and readers of the chips' register traces.

#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "chip/register_trace.h"
#include "engine/voice_slot.h"
#include "performance/performance_engine.h"

namespace vzor::perftest {

inline std::unique_ptr<PerformanceState> StateWith(std::initializer_list<int> maxNotes) {
  auto s = std::make_unique<PerformanceState>();
  int p = 0;
  for (int m : maxNotes) s->pced.parts[p++].maxNotes = static_cast<uint8_t>(m);
  return s;
}

inline std::unique_ptr<PerformanceEngine> EngineWith(const PerformanceState& s, int chips = 4) {
  auto e = std::make_unique<PerformanceEngine>();
  e->SetChipCount(chips);
  EXPECT_TRUE(e->LoadPerformance(s));
  return e;
}

inline void Render(PerformanceEngine& e, int n) {
  std::vector<float> l(static_cast<size_t>(n)), r(static_cast<size_t>(n));
  e.Render(l.data(), r.data(), n);
}

inline void ClearTraces(PerformanceEngine& e) {
  for (OpzChip& c : e.bank.chips) c.trace().Clear();
}

struct KeyOn {
  uint64_t sample;
  int voice;
};

// Key-ons (some operator keyed) of every chip, in the order of the chips.
inline std::vector<KeyOn> KeyOns(PerformanceEngine& e) {
  std::vector<KeyOn> out;
  for (int c = 0; c < 4; ++c) {
    RegisterTrace& t = e.bank.chips[c].trace();
    for (size_t i = 0; i < t.size(); ++i) {
      if (t[i].reg >= kTraceKeyEntry && t[i].reg < kTraceKeyEntry + 8 && t[i].value != 0) {
        out.push_back({t[i].sample, c * 8 + (t[i].reg - kTraceKeyEntry)});
      }
    }
  }
  return out;
}

// The values written to one register of one chip, in order.
inline std::vector<int> Writes(PerformanceEngine& e, int chip, int reg) {
  std::vector<int> out;
  RegisterTrace& t = e.bank.chips[chip].trace();
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].reg == reg) out.push_back(t[i].value);
  }
  return out;
}

inline int Busy(const PerformanceEngine& e) {
  int n = 0;
  for (const VoiceSlot& s : e.voices) n += s.Busy() ? 1 : 0;
  return n;
}

}  // namespace vzor::perftest
