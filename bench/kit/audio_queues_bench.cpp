// Cost of the audio thread's hand-over structures per message.
#include <benchmark/benchmark.h>

#include "kit/midi_queue.h"
#include "kit/spsc_ring.h"
#include "kit/triple_buffer.h"

namespace {

// A block's worth of MIDI: added out of order, taken in order, flushed.
void BM_MidiQueueBlock(benchmark::State& state) {
  const int perBlock = static_cast<int>(state.range(0));
  kit::IMidiQueue queue(4096);
  for (auto _ : state) {
    // 37 is odd, so the offsets (0, 37, 10, 47, ...) visit all 64 frames once before repeating;
    // with 512 messages each frame gets eight, which also exercises equal offsets.
    for (int i = 0; i < perBlock; ++i) queue.Add(kit::IMidiMsg::NoteOn(0, i & 127, 100, (i * 37) & 63));
    while (!queue.Empty()) {
      benchmark::DoNotOptimize(queue.Peek());
      queue.Remove();
    }
    queue.Flush(64);
  }
  state.SetItemsProcessed(state.iterations() * perBlock);
}
BENCHMARK(BM_MidiQueueBlock)->Arg(8)->Arg(64)->Arg(512);

struct ParamChange {
  int64_t index;
  double value;
};

void BM_RingPushPop(benchmark::State& state) {
  kit::SpscRing<ParamChange, 257> ring;
  ParamChange out{};
  for (auto _ : state) {
    // Each push is popped at once on the same thread, so the figure is the uncontended cost,
    // without a second thread competing for the ring.
    ring.Push({96, 0.5});
    ring.Pop(out);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RingPushPop);

struct BigRecord {
  char bytes[16384];
};

void BM_TripleBufferPublishUpdate(benchmark::State& state) {
  static kit::TripleBuffer<BigRecord> buffer;
  for (auto _ : state) {
    // Writes one byte of the 16,384, so that the time reflects the hand-over and not the filling
    // of a record.
    buffer.WriteSlot().bytes[0] = 1;
    buffer.Publish();
    benchmark::DoNotOptimize(buffer.Update());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TripleBufferPublishUpdate);

}  // namespace
