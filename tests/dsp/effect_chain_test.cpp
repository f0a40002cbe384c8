/*
 * Drives a five-slot effect chain through its public calls and checks which effect instance each
 * call reaches. The fixture tests start from a fresh chain, choose types by slot, then read back
 * what the instances record: resets, processed samples, tempo, rate and parameter values. Choosing
 * a type, resetting and handing over values are separate calls, and the order matters because the
 * last two act on the slot's current effect. The block tests compare whole-block rendering with
 * sample-by-sample rendering for exact equality, and look at memory pages to see when delay lines
 * are really written. The last test exercises an arpeggiator on its own, without a chain.
 */
#include "dsp/effect_chain.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "dsp/effect_type.h"

namespace {

using namespace vzor::dsp;

// The chain is several megabytes with the real effects: never on the stack.
class EffectChainTest : public ::testing::Test {
protected:
    // Must stay declared before the reference below: members are initialized in declaration order,
    // and c binds to the object this pointer owns.
    std::unique_ptr<EffectChain> chain = std::make_unique<EffectChain>();
    EffectChain& c = *chain;

    // What the plug-in does on a type change.
    void changeType(int slot, std::uint8_t type, const double values[8]) {
        // The type goes first, since the reset and the values both go to whatever effect is
        // current. Neither is implied by setType, so leaving one out would let the effect resume
        // with its old sound or its old values.
        c.setType(slot, type);
        c.slot(slot).resetCurrent();
        c.setSlotParameters(slot, values);
    }
};

// The type numbers are written as literals, so renumbering a type fails here. Numbers without an
// effect (0, 13 to 15, 255) must give a null instance, yet type() still reports the number that
// was set.
TEST_F(EffectChainTest, EveryTypeSelectsItsInstance) {
    EffectSlot& s = c.slot(2);
    struct Row { std::uint8_t type; EffectBase* instance; int parameterCount; };
    const Row rows[] = {
        {0, nullptr, 0},
        {1, &s.synthChorus(), SynthChorus::kParameterCount},
        {2, &s.studioChorus(), StudioChorus::kParameterCount},
        {3, &s.digitalChorus(), DigitalChorus::kParameterCount},
        {4, &s.delay(), Delay::kParameterCount},
        {5, &s.phaser(), Phaser::kParameterCount},
        {6, &s.flanger(), Flanger::kParameterCount},
        {7, &s.eq(), EQ3Band::kParameterCount},
        {8, &s.compressor(), Compressor::kParameterCount},
        {9, &s.distortion(), Distortion::kParameterCount},
        {10, &s.reverb(), Reverb::kParameterCount},
        {11, &s.pitchChorus(), PitchChorus::kParameterCount},
        {12, &s.arpeggiator(), Arpeggiator::kParameterCount},
        {13, nullptr, 0},
        {14, nullptr, 0},
        {15, nullptr, 0},
        {255, nullptr, 0},
    };
    // Indexed by type number, with a 0 for type 0. The rows take their counts from the classes, so
    // these literals are what catches a class changing its count.
    const int expectedCounts[] = {0, 4, 2, 7, 8, 8, 8, 6, 7, 4, 8, 8, 6};
    for (const Row& r : rows) {
        c.setType(2, r.type);
        EXPECT_EQ(s.type(), r.type);
        EXPECT_EQ(s.current(), r.instance) << int(r.type);
        EXPECT_EQ(s.effectForType(r.type), r.instance);
        // The array above has 13 entries, 0 to 12; without this check type 255 would index far
        // past its end.
        if (r.type <= 12) {
            EXPECT_EQ(r.parameterCount, expectedCounts[r.type]) << int(r.type);
        }
        // Only slot 2 is given a type in this test, so the chain has an active arpeggiator exactly
        // when this row is type 12.
        EXPECT_EQ(c.activeArpeggiator(), r.type == 12 ? &s.arpeggiator() : nullptr) << int(r.type);
        if (r.instance == nullptr || r.type == kEffectArpeggiator) {  // no sound of their own
            double l = 0.25, rr = -0.5;
            c.process(l, rr);
            EXPECT_EQ(l, 0.25);
            EXPECT_EQ(rr, -0.5);
        }
    }
}

// The delay is left and chosen again without changeType, so its count stays 0 and its 0.4 survives
// the detour through the phaser.
TEST_F(EffectChainTest, SetTypeNeitherResetsNorAppliesValues) {
    c.setType(0, kEffectDelay);
    c.setParameter(0, 3, 0.4);
    c.setType(0, kEffectPhaser);
    c.setType(0, kEffectDelay);
    EXPECT_EQ(c.slot(0).delay().resets(), 0);
    EXPECT_EQ(c.slot(0).delay().parameter(3), 0.4);  // an instance not chosen keeps its values
    EXPECT_EQ(c.slot(0).phaser().parameter(3), 0.0);
}

TEST_F(EffectChainTest, ValuesReachOnlyTheCurrentEffectClamped) {
    c.setType(1, kEffectReverb);
    c.setParameter(1, 0, 1.7);
    c.setParameter(1, 1, -3.0);
    c.setParameter(1, 2, std::numeric_limits<double>::quiet_NaN());
    c.setParameter(1, 7, 0.75);
    c.setParameter(1, 8, 0.5);   // past p7
    c.setParameter(1, -1, 0.5);
    c.setParameter(5, 0, 0.5);   // past fx5
    c.setParameter(-1, 0, 0.5);
    const Reverb& r = c.slot(1).reverb();
    EXPECT_EQ(r.parameter(0), 1.0);
    EXPECT_EQ(r.parameter(1), 0.0);
    EXPECT_EQ(r.parameter(2), 0.0);
    EXPECT_EQ(r.parameter(7), 0.75);
    EXPECT_EQ(c.slot(1).delay().parameter(0), 0.0);
    EXPECT_EQ(c.slot(0).reverb().parameter(0), 0.0);

    const double values[8] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8};
    c.setSlotParameters(1, values);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(r.parameter(i), values[i]);

    // The reference r stays valid, since the slot keeps its reverb instance whatever type is
    // chosen. With no current effect the 0.9 goes nowhere, and parameter 0 keeps the 0.1 set
    // before.
    c.setType(1, kEffectOff);
    c.setParameter(1, 0, 0.9);  // no current effect: nothing to do
    c.setSlotParameters(1, values);
    EXPECT_EQ(r.parameter(0), 0.1);
}

TEST_F(EffectChainTest, BypassClearsTheEffectOnceAndSkipsIt) {
    const double values[8] = {};
    changeType(3, kEffectDelay, values);
    const Delay& d = c.slot(3).delay();
    // Taken after changeType, which has already reset the delay once, so that the checks below
    // count only the resets caused by bypassing.
    const int before = d.resets();
    double l = 0.0, r = 0.0;
    c.process(l, r);
    EXPECT_EQ(d.processed(), 1u);

    // The reset belongs to the change from off to on. Repeating the call or leaving bypass must
    // not add another, which the unchanged count of before + 1 shows.
    c.setBypass(3, true);
    EXPECT_EQ(d.resets(), before + 1);
    EXPECT_TRUE(c.bypassed(3));
    c.setBypass(3, true);  // already bypassed
    EXPECT_EQ(d.resets(), before + 1);
    c.process(l, r);
    EXPECT_EQ(d.processed(), 1u);

    c.setBypass(3, false);  // leaving bypass starts from the cleared state
    EXPECT_EQ(d.resets(), before + 1);
    c.process(l, r);
    EXPECT_EQ(d.processed(), 2u);

    c.setBypass(4, true);  // empty slot: just the flag
    EXPECT_TRUE(c.bypassed(4));
    // There is no slot 7: the call is ignored, and asking for its flag gives false.
    c.setBypass(7, true);
    EXPECT_FALSE(c.bypassed(7));
}

TEST_F(EffectChainTest, TypeChangeRestartsAnEffectWithTheSlotsCurrentValues) {
    const double first[8] = {0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9};
    const double now[8] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8};
    changeType(0, kEffectDelay, first);
    const Delay& d = c.slot(0).delay();
    // Read after the first change, so the expected difference of one comes from returning to the
    // delay; the change to the phaser resets the phaser, not this instance.
    const int resetsBefore = d.resets();
    changeType(0, kEffectPhaser, now);
    changeType(0, kEffectDelay, now);
    EXPECT_EQ(d.resets(), resetsBefore + 1);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(d.parameter(i), now[i]);
}

TEST_F(EffectChainTest, PrepareResetAndResetCurrentReachTheRightInstances) {
    c.setType(0, kEffectDelay);
    c.setType(4, kEffectArpeggiator);
    c.prepare(0.0);  // not told yet: 48000
    // Slot 2 never chose a reverb: prepare reaches every instance, so a type chosen later already
    // has the right rate.
    EXPECT_EQ(c.slot(2).reverb().sampleRate(), 48000.0);
    c.prepare(std::numeric_limits<double>::infinity());  // a damaged host rate
    // Infinity falls back to 48000 like an unknown rate, whereas the finite 1e12 below is cut to
    // 768000.
    EXPECT_EQ(c.slot(2).reverb().sampleRate(), 48000.0);
    c.prepare(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(c.slot(2).delay().sampleRate(), 48000.0);
    c.prepare(1e12);  // held to the highest rate the effects are built for
    EXPECT_EQ(c.slot(2).pitchChorus().sampleRate(), 768000.0);
    c.prepare(96000.0);
    for (int s = 0; s < 5; ++s) {
        EXPECT_EQ(c.slot(s).digitalChorus().sampleRate(), 96000.0);
        EXPECT_EQ(c.slot(s).pitchChorus().sampleRate(), 96000.0);
        EXPECT_EQ(c.slot(s).arpeggiator().sampleRate(), 96000.0);
    }
    EXPECT_EQ(c.slot(0).current(), &c.slot(0).delay());

    const int phaserResets = c.slot(0).phaser().resets();
    const int delayResets = c.slot(0).delay().resets();
    c.resetCurrent();
    EXPECT_EQ(c.slot(0).delay().resets(), delayResets + 1);
    EXPECT_EQ(c.slot(0).phaser().resets(), phaserResets);

    c.reset();
    EXPECT_EQ(c.slot(0).phaser().resets(), phaserResets + 1);
    // Slot 3 has no type, so resetCurrent passed its EQ by and only the full reset reached it. The
    // five prepare calls above add nothing to this count either.
    EXPECT_EQ(c.slot(3).eq().resets(), 1);
}

TEST_F(EffectChainTest, TempoGoesToTheCurrentEffectOfEverySlotBypassedOrNot) {
    c.setType(0, kEffectDelay);
    c.setType(1, kEffectArpeggiator);
    c.setBypass(1, true);
    c.setTempo(90.0);
    EXPECT_EQ(c.slot(0).delay().tempo(), 90.0);
    EXPECT_EQ(c.slot(1).arpeggiator().tempo(), 90.0);
    // 120 is the tempo an instance has from construction; the delay in slot 1 is not current, so
    // the 90 does not reach it.
    EXPECT_EQ(c.slot(1).delay().tempo(), 120.0);  // not chosen there
    // Zero, negative and NaN tempos are dropped, so the last good value of 90 stays in force.
    c.setTempo(0.0);
    c.setTempo(-5.0);
    c.setTempo(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(c.slot(0).delay().tempo(), 90.0);
    EXPECT_EQ(c.slot(1).arpeggiator().tempo(), 90.0);
}

TEST_F(EffectChainTest, OnlyTheLowestUnbypassedArpeggiatorIsActive) {
    c.setType(1, kEffectArpeggiator);
    c.setType(3, kEffectArpeggiator);
    // Type 13 has no effect, so slot 0, although lowest, does not hide the arpeggiator in slot 1.
    c.setType(0, 13);
    EXPECT_EQ(c.activeArpeggiator(), &c.slot(1).arpeggiator());
    c.setBypass(1, true);
    EXPECT_EQ(c.activeArpeggiator(), &c.slot(3).arpeggiator());
    c.setBypass(3, true);
    EXPECT_EQ(c.activeArpeggiator(), nullptr);
    // The choice follows the present flags: freeing slot 1 makes it active again, even over a slot
    // 3 that had taken over before.
    c.setBypass(1, false);
    EXPECT_EQ(c.activeArpeggiator(), &c.slot(1).arpeggiator());
}

TEST_F(EffectChainTest, EverySlotWithAnUnbypassedEffectProcessesEachSample) {
    // Covers each case a slot can be in: playing, off, playing, bypassed (slot 3, set below) and a
    // type number with no effect.
    const std::uint8_t types[5] = {kEffectDelay, kEffectOff, kEffectReverb, kEffectReverb, 14};
    for (int s = 0; s < 5; ++s) c.setType(s, types[s]);
    c.setBypass(3, true);
    for (int n = 0; n < 10; ++n) {
        double l = 0.5, r = 0.5;
        c.process(l, r);
    }
    EXPECT_EQ(c.slot(0).delay().processed(), 10u);
    EXPECT_EQ(c.slot(2).reverb().processed(), 10u);
    EXPECT_EQ(c.slot(3).reverb().processed(), 0u);
    EXPECT_EQ(c.slot(1).delay().processed(), 0u);
}

// Blocks take the slots one after another, and some effects run a block
// their own way: every sample must still be what process gives it. Both
// chains play one type in two slots (a bypassed one between them) on a
// signal that steps and swings, in blocks of uneven sizes.
TEST(EffectChainBlocks, EveryTypeRendersInBlocksTheSamplesItGivesOneByOne) {
    // Both chains live through all types and value sets, so each must get the same calls in the
    // same order; a call made on one alone would show up as a difference in the samples.
    auto byBlock = std::make_unique<EffectChain>();
    auto bySample = std::make_unique<EffectChain>();
    const double valueSets[3][8] = {{0.0, 0.2, 0.7, 0.3, 0.9, 0.1, 0.6, 0.5},
                                    {0.5, 0.8, 0.4, 0.9, 0.2, 0.7, 0.3, 1.0},
                                    {1.0, 0.5, 0.1, 0.6, 0.5, 0.9, 0.8, 0.25}};
    // The sizes add up to 416 samples. The input steps every 50, so steps fall inside blocks as
    // well as between them, and the block of 200 holds several.
    const int blocks[] = {64, 1, 13, 64, 7, 200, 3, 64};
    for (std::uint8_t type = 1; type <= 12; ++type) {
        for (const auto& values : valueSets) {
            for (EffectChain* c : {byBlock.get(), bySample.get()}) {
                c->setType(0, type);
                c->setType(2, type);
                c->setType(1, type);
                c->setBypass(1, true);
                c->setType(3, kEffectOff);
                c->prepare(48000.0);
                c->setSlotParameters(0, values);
                c->setSlotParameters(2, values);
            }
            // Runs on across the blocks, so the signal has no seam where one block ends and the
            // next begins.
            int t = 0;
            for (int n : blocks) {
                std::vector<double> left(static_cast<std::size_t>(n)), right(left.size());
                for (int i = 0; i < n; ++i, ++t) {
                    left[static_cast<std::size_t>(i)] = 0.6 * std::sin(t * 0.07) + ((t / 50) % 2 == 0 ? 0.3 : -0.3);
                    right[static_cast<std::size_t>(i)] = 0.5 * std::cos(t * 0.011) - 0.2;
                }
                // Both ways of rendering overwrite their input, so the block version works on
                // copies and left and right remain the input for the single steps.
                std::vector<double> l = left, r = right;
                byBlock->processBlock(l.data(), r.data(), n);
                for (int i = 0; i < n; ++i) {
                    const std::size_t k = static_cast<std::size_t>(i);
                    bySample->process(left[k], right[k]);
                    // Exact equality, with no tolerance. By now t has moved past the block, so t -
                    // n is its first sample: in the second block t is 65 and n is 1, which names
                    // sample 64.
                    ASSERT_EQ(l[k], left[k]) << "type " << int(type) << " sample " << t - n + i;
                    ASSERT_EQ(r[k], right[k]) << "type " << int(type) << " sample " << t - n + i;
                }
            }
        }
    }
}

// Resident pages of a block's doubles (mincore), and how many pages they span.
std::pair<std::size_t, std::size_t> residentPages(const LineBlock& block) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // mincore needs a page-aligned address, so the start is rounded down. The first page may
    // therefore also hold bytes that lie before the block.
    const auto begin = reinterpret_cast<std::uintptr_t>(block.data.get()) / page * page;
    const auto end = reinterpret_cast<std::uintptr_t>(block.data.get() + block.size);
    // One byte per page, rounded up: with 4096-byte pages a span of 8200 bytes needs 3.
    std::vector<unsigned char> in((end - begin + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(begin), end - begin, in.data()) != 0) return {0, 0};
    std::size_t resident = 0;
    // Only the lowest bit of each byte says whether the page is resident; the others carry no
    // defined meaning.
    for (unsigned char c : in) resident += c & 1u;
    return {resident, in.size()};
}

// The spare made for every instance takes memory only once written, and the
// delay's reset does not write its zeros; a block made for a chosen type is
// written before the audio thread gets it. Both play alike.
TEST(EffectChainBlocks, TheSpareTakesMemoryOnlyOnceUsedAChosenTypesBlockAtOnce) {
    auto chain = std::make_unique<EffectChain>();
    chain->prepare(48000.0);
    ASSERT_TRUE(chain->spareReady());
    ASSERT_TRUE(chain->readyFor(0, kEffectDelay));  // takes the spare
    chain->setType(0, kEffectDelay);
    const LineBlock* spare = chain->slot(0).delay().lines();
    ASSERT_NE(spare, nullptr);
    const auto [spareResident, sparePages] = residentPages(*spare);
    // 2.5 s at 48 kHz is 120000 doubles a side, 1920000 bytes for both, or about 469 pages of 4096
    // bytes.
    EXPECT_GT(sparePages, 400u);  // 2.5 s a side at 48 kHz
    // One resident page is allowed, since the first page counted can include bytes outside the
    // block.
    EXPECT_LE(spareResident, 1u) << "of " << sparePages;

    // Unlike slot 0, slot 1 has a block made for it before the switch. Its pages must all be
    // resident before a single sample is played.
    chain->provideFor(1, kEffectDelay);
    ASSERT_TRUE(chain->readyFor(1, kEffectDelay));
    chain->setType(1, kEffectDelay);
    const LineBlock* made = chain->slot(1).delay().lines();
    ASSERT_NE(made, nullptr);
    const auto [madeResident, madePages] = residentPages(*made);
    EXPECT_EQ(madeResident, madePages);

    for (int slot : {0, 1}) {
        chain->slot(slot).resetCurrent();
        const double values[8] = {0.3, 0.6, 0.2, 0.9, 0.5, 0.4, 0.7, 0.5};
        chain->setSlotParameters(slot, values);
    }
    // The reset after the switch (on the audio thread) finds the fresh
    // block all +0 and leaves its pages unwritten.
    EXPECT_LE(residentPages(*spare).first, 1u);
    chain->setType(2, kEffectOff);
    // Longer than the lines (2.5 s), so that a reset has old sound to clear
    // wherever the next reads fall.
    for (int t = 0; t < 125000; ++t) {
        double a = std::sin(t * 0.05), b = a;
        double l = a, r = b;
        // The effects are called directly: chain->process would feed slot 0's output into slot 1,
        // and the two could not be compared on the same input.
        chain->slot(0).current()->process(l, r);
        chain->slot(1).current()->process(a, b);
        ASSERT_EQ(l, a) << t;
        ASSERT_EQ(r, b) << t;
    }
    // Lines that played are cleared by a reset: nothing more comes out.
    chain->slot(0).resetCurrent();
    // 120000 samples is the full 2.5 s length of a line, enough for the read position to pass over
    // everything it holds.
    for (int t = 0; t < 120000; ++t) {
        double l = 0.0, r = 0.0;
        chain->slot(0).current()->process(l, r);
        ASSERT_EQ(l, 0.0) << t;
        ASSERT_EQ(r, 0.0) << t;
    }
}

TEST(Arpeggiator, ResetsAreCountedAndValuesMapped) {
    auto arp = std::make_unique<Arpeggiator>();
    EXPECT_EQ(arp->resetCount(), 0);
    // Here prepare counts as a reset too, which with the explicit one below makes 2.
    arp->prepare(44100.0);
    arp->reset();
    EXPECT_EQ(arp->resetCount(), 2);
    EXPECT_EQ(arp->sampleRate(), 44100.0);

    EXPECT_EQ(arp->mode(), 0);
    EXPECT_EQ(arp->range(), 1);
    EXPECT_EQ(arp->rateIndex(), 3);
    EXPECT_EQ(arp->gate(), 0.5);
    EXPECT_EQ(arp->swing(), 0.5);
    arp->setParameter(0, 1.0);
    arp->setParameter(1, 0.5);  // 1.5 -> 2, plus one octave
    // Above the range, so held to 1.0, which selects the highest rate index, 11.
    arp->setParameter(2, 2.0);
    arp->setParameter(3, 1.0);
    arp->setParameter(4, 1.0);
    // Half way already switches hold on.
    arp->setParameter(5, 0.5);
    // The arpeggiator has six values, 0 to 5; an index past them must leave all the results below
    // as they are.
    arp->setParameter(6, 1.0);  // not one of its values
    EXPECT_EQ(arp->mode(), 5);
    EXPECT_EQ(arp->range(), 3);
    EXPECT_EQ(arp->rateIndex(), 11);
    EXPECT_EQ(arp->gate(), 1.0);
    // The swing runs from 0.5 up to 0.75, so a full value of 1.0 gives 0.75.
    EXPECT_EQ(arp->swing(), 0.75);
    EXPECT_TRUE(arp->hold());
}

}  // namespace
