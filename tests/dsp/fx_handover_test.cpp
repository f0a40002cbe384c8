#include "requesting_fx.h"

#include <memory>

#include <gtest/gtest.h>

#include "dsp/effect_type.h"

namespace {

using namespace vzor::dsp;

class FxHandoverTest : public ::testing::Test {
protected:
    std::unique_ptr<EffectChain> chain = std::make_unique<EffectChain>();
    std::unique_ptr<RequestingFx> handover = std::make_unique<RequestingFx>();
    EffectChain& c = *chain;
    RequestingFx& h = *handover;

    void SetUp() override { h.providesFor(c); }

    void setValues(int slot, double base) {
        for (int i = 0; i < 8; ++i) h.requestValue(slot, i, base + i * 0.01);
    }
};

TEST_F(FxHandoverTest, NothingReachesTheChainBeforeTheBlockStarts) {
    h.requestType(0, kEffectDelay);
    h.requestBypass(1, true);
    EXPECT_EQ(c.slot(0).current(), nullptr);
    EXPECT_FALSE(c.bypassed(1));
    EXPECT_EQ(h.type(0), kEffectDelay);  // the requested state is readable at once
    EXPECT_TRUE(h.bypass(1));
    h.reconcile(c);
    EXPECT_EQ(c.slot(0).current(), &c.slot(0).delay());
    EXPECT_TRUE(c.bypassed(1));
}

TEST_F(FxHandoverTest, ATypeChangeResetsTheNewEffectAndGivesItTheSlotsValues) {
    setValues(2, 0.5);
    h.requestType(2, kEffectDelay);
    h.requestType(2, kEffectPhaser);  // coalesced: only the last type is applied
    h.requestType(2, kEffectReverb);
    h.reconcile(c);
    const Reverb& r = c.slot(2).reverb();
    EXPECT_EQ(c.slot(2).type(), kEffectReverb);
    EXPECT_EQ(r.resets(), 1);
    EXPECT_EQ(c.slot(2).delay().resets(), 0);
    for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(r.parameter(i), 0.5 + i * 0.01);

    // The same type chosen again still restarts the effect.
    h.requestType(2, kEffectReverb);
    h.reconcile(c);
    EXPECT_EQ(r.resets(), 2);
    h.reconcile(c);  // nothing new
    EXPECT_EQ(r.resets(), 2);
}

TEST_F(FxHandoverTest, OnlyChangedValuesAreApplied) {
    h.requestType(0, kEffectFlanger);
    h.reconcile(c);
    Flanger& f = c.slot(0).flanger();
    f.setParameter(5, 0.9);  // a value the handover knows nothing new about
    h.requestValue(0, 1, 0.2);
    h.requestValue(0, 1, 0.3);
    h.requestValue(0, 8, 0.3);  // no such value
    h.requestValue(9, 1, 0.3);  // no such slot
    h.reconcile(c);
    EXPECT_EQ(f.parameter(1), 0.3);
    EXPECT_EQ(f.parameter(5), 0.9);
    EXPECT_EQ(f.resets(), 1);
}

TEST_F(FxHandoverTest, AResetRequestClearsTheOldEffectBeforeATypeChange) {
    h.requestType(1, kEffectDelay);
    h.reconcile(c);
    const int delayResets = c.slot(1).delay().resets();
    h.requestResetCurrent();
    h.requestType(1, kEffectPhaser);
    h.reconcile(c);
    EXPECT_EQ(c.slot(1).delay().resets(), delayResets + 1);
    EXPECT_EQ(c.slot(1).phaser().resets(), 1);
}

TEST_F(FxHandoverTest, BypassAppliesAfterTheTypeAndABriefBypassStillClears) {
    h.requestType(3, kEffectDelay);
    h.requestBypass(3, true);
    h.reconcile(c);
    const Delay& d = c.slot(3).delay();
    EXPECT_TRUE(c.bypassed(3));
    EXPECT_EQ(d.resets(), 2);  // type change, then entering bypass

    h.requestBypass(3, false);
    h.reconcile(c);
    EXPECT_FALSE(c.bypassed(3));
    EXPECT_EQ(d.resets(), 2);

    h.requestBypass(3, true);  // on and off between two blocks: the tail is still cut
    h.requestBypass(3, false);
    h.reconcile(c);
    EXPECT_FALSE(c.bypassed(3));
    EXPECT_EQ(d.resets(), 3);
}

TEST_F(FxHandoverTest, ReconcilingOneSlotLeavesTheOthersPending) {
    h.requestType(0, kEffectDelay);
    h.requestType(4, kEffectDelay);
    h.reconcileSlot(c, 4);
    EXPECT_EQ(c.slot(4).type(), kEffectDelay);
    EXPECT_EQ(c.slot(0).type(), kEffectOff);
    h.reconcile(c);
    EXPECT_EQ(c.slot(0).type(), kEffectDelay);
    EXPECT_EQ(c.slot(4).delay().resets(), 1);
}

// Values restored before the host first prepares the chain, and the rate the
// host then gives, are what the effects run with, at any rate.
TEST_F(FxHandoverTest, PrepareChainPutsEverythingRequestedBeforeIntoForce) {
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        auto freshChain = std::make_unique<EffectChain>();
        auto freshHandover = std::make_unique<RequestingFx>();
        RequestingFx& fh = *freshHandover;
        for (int i = 0; i < 8; ++i) fh.requestValue(1, i, 0.1 * (i + 1));
        fh.requestType(1, kEffectPitchChorus);
        fh.requestType(2, kEffectArpeggiator);
        fh.requestBypass(2, true);
        fh.prepareChain(*freshChain, rate);

        const PitchChorus& p = freshChain->slot(1).pitchChorus();
        EXPECT_EQ(freshChain->slot(1).current(), &p);
        EXPECT_EQ(p.sampleRate(), rate);
        for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(p.parameter(i), 0.1 * (i + 1)) << rate;
        EXPECT_EQ(p.rateAtLastSet(), rate);
        EXPECT_TRUE(freshChain->bypassed(2));
        EXPECT_EQ(freshChain->activeArpeggiator(), nullptr);

        // Everything was taken over: the first block changes nothing.
        const int resets = p.resets();
        fh.reconcile(*freshChain);
        EXPECT_EQ(p.resets(), resets);
    }
}

// Values derived from the rate are computed when a value is given, so every
// reset of the host gives each slot its eight values again.
TEST_F(FxHandoverTest, AResetOfTheHostReappliesValues) {
    h.requestType(0, kEffectDelay);
    h.requestValue(0, 2, 0.6);
    h.prepareChain(c, 48000.0);
    const Delay& d = c.slot(0).delay();
    const int sets = d.parameterSets();
    h.prepareChain(c, 44100.0);
    EXPECT_EQ(d.parameterSets(), sets + 8);
    EXPECT_EQ(d.parameter(2), 0.6);
    EXPECT_EQ(d.sampleRate(), 44100.0);
    EXPECT_EQ(d.rateAtLastSet(), 44100.0);  // the values follow the new rate
}

// Lines exist only while a slot wants them. A type chosen on the audio
// thread itself (no lines made for it yet) takes the spare and switches at
// once, in the block it was chosen; a second such type before the idle tick
// has made the spare again waits with its values while the old effect plays
// on. The lines a slot leaves go to the next effect when they are large
// enough and are otherwise given back, to be freed by the UI side.
TEST_F(FxHandoverTest, ATypeChosenOnTheAudioThreadTakesTheSpareAndLinesAreFreedOffIt) {
    h.prepareChain(c, 48000.0);
    EXPECT_TRUE(c.spareReady());
    for (int s = 0; s < 5; ++s) {
        EXPECT_EQ(c.slot(s).current(), nullptr) << s;  // every slot off: no lines at all
        EXPECT_FALSE(c.slot(s).linesProvided()) << s;
    }

    RequestingFx audioSide;  // requests that make nothing, as the audio thread's own
    audioSide.requestType(0, kEffectReverb);
    audioSide.requestValue(0, 7, 0.9);
    audioSide.reconcile(c);
    const Reverb& r = c.slot(0).reverb();
    EXPECT_EQ(c.slot(0).type(), kEffectReverb);  // at once, on the spare
    EXPECT_NE(r.lines(), nullptr);
    EXPECT_EQ(r.parameter(7), 0.9);
    EXPECT_FALSE(c.spareReady());

    audioSide.requestType(1, kEffectDelay);
    audioSide.requestValue(1, 7, 0.4);
    audioSide.reconcile(c);
    EXPECT_EQ(c.slot(1).type(), kEffectOff);  // no spare: waits
    c.provideFor(1, audioSide.type(1));  // the idle tick
    EXPECT_TRUE(c.spareReady());
    audioSide.reconcile(c);
    EXPECT_EQ(c.slot(1).type(), kEffectDelay);
    EXPECT_EQ(c.slot(1).delay().parameter(7), 0.4);
    EXPECT_TRUE(c.spareReady());  // the delay's own lines were made for it

    // The reverb's block is as large as any: the pitch chorus takes it over.
    const LineBlock* block = r.lines();
    audioSide.requestType(0, kEffectPitchChorus);
    audioSide.reconcile(c);
    EXPECT_EQ(c.slot(0).pitchChorus().lines(), block);
    EXPECT_EQ(r.lines(), nullptr);
    EXPECT_EQ(c.blocksGivenBack(), 0);

    audioSide.requestType(0, kEffectPhaser);
    audioSide.reconcile(c);
    EXPECT_EQ(c.slot(0).pitchChorus().lines(), nullptr);
    EXPECT_EQ(c.blocksGivenBack(), 1);  // not freed on the audio thread
    c.provideFor(0, kEffectPhaser);
    EXPECT_EQ(c.blocksGivenBack(), 0);
}

}  // namespace
