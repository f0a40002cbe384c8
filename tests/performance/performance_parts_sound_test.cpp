// Every part of a Performance heard on its own: each on its own channel and
// key range, at its own pitch (note and note shift) and level (volume),
// alone and with all eight playing at once.
#include <string>

#include "performance_engine_test.h"
#include "support/audio_analysis.h"

namespace vzor {
namespace {

using perftest::Cents;
using perftest::EngineWith;
using perftest::HzOf;
using perftest::kChipRate;
using perftest::Play;
using perftest::StateWith;

// Part p: channel p, keys 36 + 8p .. 43 + 8p, note shift -1, 0 or +1 and
// volume 99 - 5p, four voices each, so that the eight parts fill all four
// chips. The volumes fall by 0, 1, 2, 4, 5, 7, 8 and 10 total-level steps of
// 0.75 dB: half the attenuation curve at 255 - volume x 165 / 64, plus the 2
// that the foot volume of the Init voice leaves with the pedal at its top.
// No pitch lies near a low harmonic of another, which the chips' converters
// would add to it.
struct PartCase {
  int channel, low, high, note;
  double pitch;  // what the part sounds: note + note shift
  double db;     // level against a part at volume 99
};
constexpr PartCase kParts[8] = {
    {0, 36, 43, 37, 36.0, 0.0},  {1, 44, 51, 49, 49.0, -0.75}, {2, 52, 59, 56, 57.0, -1.5},
    {3, 60, 67, 66, 65.0, -3.0}, {4, 68, 75, 71, 71.0, -3.75}, {5, 76, 83, 78, 79.0, -5.25},
    {6, 84, 91, 87, 86.0, -6.0}, {7, 92, 99, 94, 94.0, -7.5},
};

std::unique_ptr<PerformanceState> EightParts() {
  auto s = StateWith({4, 4, 4, 4, 4, 4, 4, 4});
  for (int p = 0; p < 8; ++p) {
    PerformancePart& part = s->pced.parts[p];
    part.receiveChannel = static_cast<uint8_t>(kParts[p].channel);
    part.lowNote = static_cast<uint8_t>(kParts[p].low);
    part.highNote = static_cast<uint8_t>(kParts[p].high);
    part.noteShift = static_cast<uint8_t>(24 + (p % 3) - 1);
    part.volume = static_cast<uint8_t>(99 - 5 * p);
  }
  return s;
}

double Db(double amplitude, double reference) { return 20.0 * std::log10(amplitude / reference); }

// The Init voice is one sine carrier: at volume 99 a quarter of full scale.
constexpr double kFullVolumeAmplitude = 8170.0 / 32768.0;
constexpr int kSkip = 3000;
constexpr int kLength = 65536;

TEST(PerformancePartsSound, EachPartAloneTakesItsKeysOnItsChannel) {
  auto s = EightParts();
  for (int p = 0; p < 8; ++p) {
    const PartCase& c = kParts[p];
    SCOPED_TRACE("part " + std::to_string(p + 1));
    auto e = EngineWith(*s);
    // The keys just outside the range, and the range on the next channel,
    // start nothing; the range's ends start this part only.
    EXPECT_EQ(e->NoteOn(c.channel, c.low - 1, 100), 0);
    EXPECT_EQ(e->NoteOn(c.channel, c.high + 1, 100), 0);
    EXPECT_EQ(e->NoteOn(c.channel + 1, c.low, 100), 0);
    EXPECT_EQ(e->NoteOn(c.channel, c.low, 100), 1 << p);
    EXPECT_EQ(e->NoteOn(c.channel, c.high, 100), 1 << p);
    for (int v = 0; v < kMaxVoices; ++v) {
      EXPECT_EQ(e->voices[v].started != 0, v == 4 * p || v == 4 * p + 1) << "voice " << v;
    }

    auto alone = EngineWith(*s);
    ASSERT_EQ(alone->NoteOn(c.channel, c.note, 100), 1 << p);
    const perftest::Sound heard = Play(*alone, kSkip, kLength);
    const double hz = test::ZeroCrossingFrequency(heard.left, kChipRate).value_or(0.0);
    EXPECT_NEAR(Cents(hz, HzOf(c.pitch)), 0.0, 2.0) << hz;
    const double amplitude = test::ToneAmplitude(heard.left, kChipRate, hz);
    EXPECT_NEAR(Db(amplitude, kFullVolumeAmplitude), c.db, 0.2);
    EXPECT_EQ(heard.left, heard.right);  // output I+II, centred
  }
}

TEST(PerformancePartsSound, AllEightTogetherKeepTheirPitchesAndLevels) {
  auto s = EightParts();
  auto e = EngineWith(*s);
  for (int p = 0; p < 8; ++p) ASSERT_EQ(e->NoteOn(kParts[p].channel, kParts[p].note, 100), 1 << p) << p;
  const perftest::Sound heard = Play(*e, kSkip, kLength);
  const test::Spectrum spectrum = test::AmplitudeSpectrum(heard.left, kChipRate);
  for (int p = 0; p < 8; ++p) {
    const double hz = HzOf(kParts[p].pitch);
    // The strongest line within a quarter tone is the part's own.
    const test::Peak peak = test::StrongestPeak(spectrum, hz * 0.9715, hz * 1.0293);
    EXPECT_NEAR(Cents(peak.hz, hz), 0.0, 5.0) << "part " << p + 1;
    EXPECT_NEAR(Db(test::ToneAmplitude(heard.left, kChipRate, peak.hz), kFullVolumeAmplitude), kParts[p].db, 0.3)
        << "part " << p + 1;
  }
}

}  // namespace
}  // namespace vzor
