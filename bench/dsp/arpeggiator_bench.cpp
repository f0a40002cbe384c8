#include <memory>

#include <benchmark/benchmark.h>

#include "dsp/arpeggiator.h"

namespace {

using vzor::dsp::ArpEvent;
using vzor::dsp::Arpeggiator;

// The heaviest generation there is: a 16-note Chord at 1/64 and 999 bpm
// (a step every 180 samples), in 4096-frame host blocks generated in the
// plug-in's pieces of 64 frames. One iteration is one host block.
void BM_ArpeggiatorChord16At999Bpm(benchmark::State& state) {
    auto arp = std::make_unique<Arpeggiator>();
    arp->prepare(48000.0);
    arp->setTempo(999.0);
    arp->setParameter(0, 1.0);  // Chord
    arp->setParameter(1, 1.0);  // 4 octaves
    arp->setParameter(2, 0.0);  // 1/64
    arp->setParameter(3, 0.5);
    for (int note = 40; note < 56; ++note) arp->noteOn(note, 0.8, 0);
    ArpEvent out[Arpeggiator::kMaxEventsPerBlock];
    constexpr int kBlock = 4096;
    constexpr int kPiece = 64;
    const double beatsPerSample = 999.0 / 60.0 / 48000.0;
    double beat = 0.0;
    long events = 0;
    for (auto _ : state) {
        for (int start = 0; start < kBlock; start += kPiece) {
            events += arp->generateBlockEvents(kPiece, out, Arpeggiator::kMaxEventsPerBlock,
                                               beat + start * beatsPerSample, true);
        }
        beat += kBlock * beatsPerSample;
        benchmark::DoNotOptimize(out);
    }
    state.counters["events/block"] =
        benchmark::Counter(static_cast<double>(events), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_ArpeggiatorChord16At999Bpm);

}  // namespace
