// What a careless or hostile host or device may hand the plug-in: rates and
// block sizes of any value, malformed MIDI bytes, more MIDI than a block
// holds. The plug-in must keep playing sanely and never pass on garbage.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <sstream>

#include "common/log.h"
#include "dsp/effect_type.h"
#include "plugin_fixture.h"
#include "support/temp_env.h"

namespace vzor {
namespace {

using test::PluginHost;

using test::BusyVoices;

bool AllFinite(const std::vector<double>& samples) {
  for (double s : samples) {
    if (!std::isfinite(s)) return false;
  }
  return true;
}

// Every rate and block size a host may give yields a sane reset: a latency
// the host can use, a dip of 10 ms at the rate in force that ends, and
// finite sound.
TEST(HostInput, AnyRateAndBlockSizeGivesASaneReset) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double rates[] = {0.0, -44100.0, std::nan(""), kInf, -kInf, 1.0, 1e13, 1e-300};
  const int blocks[] = {0, 1, INT_MAX};
  for (double rate : rates) {
    for (int block : blocks) {
      SCOPED_TRACE(testing::Message() << "rate " << rate << " block " << block);
      std::unique_ptr<PluginHost> p;
      ASSERT_NO_THROW(p = std::make_unique<PluginHost>(rate, block));
      Kelvorin& k = p->plug();
      const double inForce = k.GetSampleRate();
      EXPECT_TRUE(inForce >= 8000.0 && inForce <= 768000.0);
      EXPECT_GT(k.ReportedLatency(), 0);
      EXPECT_LT(k.ReportedLatency(), 1000);
      EXPECT_EQ(k.ReportedLatency(), k.GetLatency());

      p->SetFromUi(FxTypeParam(0), dsp::kEffectDelay);
      const auto dip = k.Output().DipCounts();
      EXPECT_EQ(dip.total, static_cast<int>(inForce * 0.01));
      p->host().AddMidi(kit::IMidiMsg::NoteOn(0, 60, 100, 0));
      const int frames = static_cast<int>(inForce * 0.011) + 1;
      ASSERT_TRUE(AllFinite(p->Render(frames)));
      EXPECT_EQ(k.Output().DipCounts().remaining, 0);  // the sound comes back
      // A later dip still works.
      k.RequestOutputDip(0.04);
      EXPECT_EQ(k.Output().DipCounts().total, static_cast<int>(inForce * 0.04));
    }
  }
}

// At a rate of 1 Hz (held at the lowest supported rate) a block renders
// finite sound with the note audible.
TEST(HostInput, ARateOfOneHertzPlaysFiniteSound) {
  PluginHost p(1.0, 256);
  p.host().AddMidi(kit::IMidiMsg::NoteOn(0, 60, 100, 0));
  double peak = 0.0;
  for (int i = 0; i < 8; ++i) {
    const auto out = p.Render(256);
    ASSERT_TRUE(AllFinite(out));
    for (double s : out) peak = std::max(peak, std::fabs(s));
  }
  EXPECT_GT(peak, 1e-3);
  EXPECT_LT(peak, 4.0);
}

// A controller message whose data bytes have the top bit set is no message:
// it must neither stop notes (B0 C8 would read as controller 200) nor be
// passed on; the real all-notes-off still works.
TEST(HostInput, MalformedControllerBytesAreRefused) {
  const kit::IMidiMsg bad[] = {{0, 0xB0, 0xC8, 0x00}, {0, 0xB0, 0xFB, 0x00}, {0, 0xB0, 0x7B, 0x80}, {0, 0x30, 0x7B, 0x00}};
  for (const auto& msg : bad) {
    PluginHost p;
    Kelvorin& k = p.plug();
    p.host().AddMidi(kit::IMidiMsg::NoteOn(0, 60, 100, 0));
    p.Render(64);
    ASSERT_GT(BusyVoices(k), 0);
    p.host().AddMidi(msg);
    p.Render(64);
    EXPECT_GT(BusyVoices(k), 0) << int(msg.mData1);
    EXPECT_EQ(p.host().MidiOut().size(), 1u);  // only the note-on went through
  }
  PluginHost p;
  p.host().AddMidi(kit::IMidiMsg::NoteOn(0, 60, 100, 0));
  p.Render(64);
  p.host().AddMidi(kit::IMidiMsg::ControlChange(0, 123, 0));
  p.Render(64);
  EXPECT_EQ(BusyVoices(p.plug()), 0);
}

// MIDI thru passes each message at its own length.
TEST(HostInput, MidiThruKeepsEachMessagesLength) {
  PluginHost p;
  p.host().AddMidi({0, 0xC0, 0x05, 0x00});
  p.host().AddMidi({1, 0xFE, 0x00, 0x00});
  p.host().AddMidi({2, 0xB2, 0x07, 0x64});
  p.Render(64);
  const auto& out = p.host().MidiOut();
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].Size(), 2);
  EXPECT_EQ(out[1].Size(), 1);
  EXPECT_EQ(out[2].Size(), 3);
}

// More messages in one block than the queue holds: the controllers give way,
// the late note-off still stops the note, and the drops reach the log from
// the idle tick.
TEST(HostInput, AFloodOfControllersCostsNoNoteOff) {
  PluginHost p;
  Kelvorin& k = p.plug();
  p.host().AddMidi(kit::IMidiMsg::NoteOn(0, 60, 100, 0));
  p.Render(64);
  ASSERT_GT(BusyVoices(k), 0);
  for (int i = 0; i < 5000; ++i) p.host().AddMidi(kit::IMidiMsg::ControlChange(0, 1, i % 128, 10));
  p.host().AddMidi(kit::IMidiMsg::NoteOff(0, 60, 0, 63));
  p.Render(64);
  EXPECT_EQ(BusyVoices(k), 0);
  EXPECT_EQ(k.MidiMessagesDropped(), 5001u - 4096u);

  p.host().Idle();
  const std::string log = testsupport::ReadAll(Logger::Instance().Path());
  EXPECT_NE(log.find("MIDI: 905 messages dropped (more than 4096 in one block)"), std::string::npos);
  p.host().Idle();  // nothing new: no second line
  const std::string again = testsupport::ReadAll(Logger::Instance().Path());
  EXPECT_EQ(again.find("MIDI: 905", log.find("MIDI: 905") + 1), std::string::npos);
}

// More note messages in one block than the queue holds: no note is left
// sounding once all its note-offs were sent.
TEST(HostInput, AFloodOfNotesLeavesNoNoteSounding) {
  PluginHost p;
  Kelvorin& k = p.plug();
  for (int i = 0; i < 5000; ++i) p.host().AddMidi(kit::IMidiMsg::NoteOn(0, 36 + i % 60, 100, i * 63 / 5000));
  for (int key = 36; key < 96; ++key) p.host().AddMidi(kit::IMidiMsg::NoteOff(0, key, 0, 63));
  p.Render(64);
  EXPECT_EQ(k.MidiMessagesDropped(), 5060u - 4096u);
  EXPECT_EQ(BusyVoices(k), 0);
}

}  // namespace
}  // namespace vzor
