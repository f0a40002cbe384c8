#pragma once
// Fixtures of the Performance engine tests: Performances made of a few max
// notes, an engine on the heap, readers of the chips' register traces, and
// the rendered sound with its pitch in cents.

#include <cmath>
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

constexpr double kChipRate = 3579545.0 / 64.0;

// Frequency of a (fractional) MIDI pitch in equal temperament, A4 = 440 Hz.
inline double HzOf(double pitch) { return 440.0 * std::exp2((pitch - 69.0) / 12.0); }
inline double Cents(double hz, double reference) { return 1200.0 * std::log2(hz / reference); }

struct Sound {
  std::vector<double> left, right;
};

// n samples after `skip` are rendered and kept.
inline Sound Play(PerformanceEngine& e, int skip, int n) {
  std::vector<float> l(static_cast<size_t>(skip + n)), r(static_cast<size_t>(skip + n));
  e.Render(l.data(), r.data(), skip + n);
  return {std::vector<double>(l.begin() + skip, l.end()), std::vector<double>(r.begin() + skip, r.end())};
}

// An engine with its audio-thread Performance copy, for edit commands.
struct Loaded {
  std::unique_ptr<PublishedPerformance> copy = std::make_unique<PublishedPerformance>();
  std::unique_ptr<PerformanceEngine> engine;

  explicit Loaded(const PerformanceState& s) {
    copy->state = s;
    copy->enabled = true;
    copy->generation = 5;
    engine = EngineWith(s);
  }
  int Apply(int kind, int part, int value, int param = -1) {
    PerformanceCommand c;
    c.generation = 5;
    c.kind = kind;
    c.part = part;
    c.param = param;
    c.value = value;
    c.hasVoice = kind == kCmdVoiceNumber || kind == kCmdPartVoice;
    return engine->ApplyCommand(c, *copy);
  }
};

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
