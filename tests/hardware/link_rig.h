#pragma once
// A plug-in object linked to the simulated TX81Z in simulated time: the
// link's ports are the in-process MIDI back end, the plug-in reads the test's
// clock, and every idle tick (20 ms) the simulator takes what was sent and
// its due answers go back into MIDI IN.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plugin/plugin_fixture.h"
#include "support/log_lines.h"
#include "support/midi_loopback.h"
#include "tx81z_sim.h"

namespace vzor::test {

using Bytes = std::vector<uint8_t>;

struct Sent {
  int64_t at;
  Bytes bytes;
};

class LinkRig {
public:
  // Which of the link's ports are opened.
  explicit LinkRig(bool openIn = true, bool openOut = true, bool attachSim = true) : attached_(attachSim) {
    loopback_.midi.SetInPorts({"TX81Z In"});
    loopback_.midi.SetOutPorts({"TX81Z Out"});
    host_ = std::make_unique<PluginHost>();
    k().SetClock([this] { return now; });
    if (openOut) k().MidiPortSelect(R"({"direction":"out","name":"TX81Z Out"})");
    if (openIn) k().MidiPortSelect(R"({"direction":"in","name":"TX81Z In"})");
    Pump();
  }
  Kelvorin& k() { return host_->plug(); }
  PluginHost& host() { return *host_; }
  HardwareLink& link() { return k().Link(); }

  // One idle tick 20 ms later.
  void Tick() {
    now += 20;
    k().OnIdle();
    Pump();
  }
  void RunFor(int64_t ms) {
    const int64_t end = now + ms;
    while (now < end) Tick();
  }
  // Ticks until the predicate holds (at most the given time); true if it did.
  template <typename Pred>
  bool RunUntil(Pred pred, int64_t maxMs) {
    const int64_t end = now + maxMs;
    while (!pred()) {
      if (now >= end) return false;
      Tick();
    }
    return true;
  }
  // Takes note of what a direct call sent, at the current time.
  void Flush() { Pump(); }
  // A message from the unit, seen by the plug-in at the next tick.
  void FromUnit(const Bytes& m) { loopback_.midi.Deliver(m); }
  // What went out of MIDI OUT since the last Take, with the time.
  std::vector<Sent> Take() {
    Pump();
    std::vector<Sent> out = std::move(wire_);
    wire_.clear();
    return out;
  }
  // Only the bytes.
  std::vector<Bytes> TakeBytes() {
    std::vector<Bytes> out;
    for (auto& s : Take()) out.push_back(std::move(s.bytes));
    return out;
  }
  void Activate(const PerformanceState& state) {
    std::lock_guard<std::mutex> lock(k().StateMutex());
    PerformanceModel& m = k().Model();
    m.activePerformance = state;
    m.performanceActive = true;
    m.performanceGeneration = k().PublishPerformance(state, true);
  }
  testsupport::LoopbackMidi& loopback() { return loopback_.midi; }
  void SetFromUi(int index, double value) { host_->SetFromUi(index, value); }

  int64_t now = 100000;
  tx81zsim::Tx81zSim sim;

private:
  void Pump() {
    const auto all = loopback_.midi.Sent();
    for (; seen_ < all.size(); ++seen_) {
      wire_.push_back({now, all[seen_]});
      if (attached_) sim.Receive(all[seen_], now);
    }
    if (attached_) {
      for (auto& m : sim.Due(now)) loopback_.midi.Deliver(m);
    }
  }

  testsupport::ScopedLoopbackMidi loopback_;
  std::unique_ptr<PluginHost> host_;
  bool attached_;
  size_t seen_ = 0;
  std::vector<Sent> wire_;
};

}  // namespace vzor::test
