// process allocates nothing, in 32 and 64 bits, with events in and out,
// mapping points, parameter points and a transport.

#include <gtest/gtest.h>

#include "alloc/counting_allocator.h"
#include "formats/vst3/vst3_component.h"
#include "formats/vst3/vst3_executor.h"
#include "dsp/effect_type.h"
#include "plugin/param_ids.h"
#include "test_host.h"

using namespace vst3_test;

TEST(Vst3Alloc, ProcessAllocatesNothing) {
  for (int32 size : {kSample32, kSample64}) {
    SCOPED_TRACE(size);
    auto* comp = vst3::Vst3Component::Create();
    Driver d(static_cast<IComponent*>(comp));
    ASSERT_TRUE(d.Initialize());
    ASSERT_TRUE(d.Start(48000, 512, size));
    EventList in, out;
    ParamChanges params;
    ProcessContext context{};
    context.state = kPlaying | kTempoValid | kProjectTimeMusicValid;
    context.tempo = 133;
    ASSERT_EQ(d.Process(1500), kResultOk);  // sizes the driver's own buffers
    for (int block = 0; block < 200; ++block) {
      in.events.clear();
      out.events.clear();
      out.sysexCopies.clear();
      params.queues.clear();
      if (block % 10 == 0) in.NoteOn(block % 512, 0, static_cast<int16>(48 + block % 24), 0.8f);
      if (block % 10 == 5) in.NoteOff(3, 0, static_cast<int16>(48 + (block - 5) % 24));
      params.Add(0x10000 + 1, 17, (block % 128) / 127.0);
      params.Add(0x10000 + 129, 200, 0.5 + (block % 8) / 32.0);
      params.Add(20, 0, (block % 50) / 50.0);
      // An effect type chosen by automation takes the spare lines (made
      // again by the idle tick between blocks) or waits for them.
      if (block % 20 == 7) {
        const int types[4] = {vzor::dsp::kEffectReverb, vzor::dsp::kEffectDelay, vzor::dsp::kEffectPitchChorus, 0};
        params.Add(static_cast<ParamID>(vzor::FxTypeParam(block % 2)), 0, types[(block / 20) % 4] / 15.0);
      }
      // The executor's idle tick (UI side, which may allocate) waits while
      // the UI mutex is held; the audio thread never takes it.
      std::lock_guard<std::mutex> ui(vst3::UiMutex());
      alloc_test::AllocationCounter counter;
      ASSERT_EQ(d.Process(block % 3 == 0 ? 1500 : 512, &in, &params, &out, &context), kResultOk);
      ASSERT_EQ(counter.Count(), 0) << "block " << block;
    }
  }
}
