// The arpeggiator's audio-thread calls never allocate.
#include <memory>

#include <gtest/gtest.h>

#include "alloc/counting_allocator.h"
#include "dsp/arpeggiator.h"

namespace {

using vzor::dsp::ArpEvent;
using vzor::dsp::Arpeggiator;

TEST(ArpeggiatorAllocation, KeysValuesAndGenerationNeverAllocate) {
    auto arp = std::make_unique<Arpeggiator>();
    arp->prepare(48000.0);
    ArpEvent out[Arpeggiator::kMaxEventsPerBlock];
    // Created after make_unique and prepare, so that the setup's own allocations are not counted.
    alloc_test::AllocationCounter counter;
    for (int mode = 0; mode <= 5; ++mode) {
        arp->setParameter(0, mode / 5.0);
        arp->setParameter(3, mode / 5.0);
        // Hold is on for odd modes, so there the note-offs below leave the notes latched until
        // reset clears them.
        arp->setParameter(5, mode % 2);
        for (int note = 40; note < 60; ++note) arp->noteOn(note, 0.7, note % 16);
        for (int block = 0; block < 50; ++block) {
            // Sweeps from 60 to 1040 bpm, while the transport flag flips with every block.
            arp->setTempo(60.0 + 20.0 * block);
            arp->generateBlockEvents(512, out, Arpeggiator::kMaxEventsPerBlock, block * 0.1, block % 2 == 0);
        }
        for (int note = 40; note < 60; ++note) arp->noteOff(note);
        arp->reset();
    }
    EXPECT_EQ(counter.Count(), 0);
}

}  // namespace
