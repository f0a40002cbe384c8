// The whole path from a MIDI note to the host's buffer, through the script
// renderer the audio tests share.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "plugin_fixture.h"
#include "support/audio_analysis.h"
#include "tools/script_render.h"

namespace vzor {
namespace {

// Signed distance in cents, 100 to a semitone. A frequency of 0 gives minus infinity, so a failed
// measurement fails the EXPECT_NEAR checks below.
double Cents(double hz, double reference) { return 1200.0 * std::log2(hz / reference); }

// Measures the left channel from fromSeconds to the end, which keeps the note's onset out of the
// result. fromSeconds must lie within the audio, or the start iterator passes the end. Returns 0
// when no frequency is found.
double MeasureHz(const test::RenderedAudio& audio, double fromSeconds) {
  const auto from = static_cast<size_t>(fromSeconds * audio.rate);
  const std::vector<double> tail(audio.left.begin() + static_cast<std::ptrdiff_t>(from), audio.left.end());
  return test::ZeroCrossingFrequency(tail, audio.rate).value_or(0.0);
}

TEST(EndToEnd, A440At48k) {
  const auto audio = test::RenderText("rate 48000\nblock 64\nlength 1.2s\n0 note_on 1 69 100\n");
  // 1.2 s at 48000 Hz. Fatal on a mismatch, because MeasureHz then skips 9600 frames and needs the
  // rest to be there.
  ASSERT_EQ(audio.left.size(), 57600u);
  EXPECT_NEAR(Cents(MeasureHz(audio, 0.2), 440.0), 0.0, 0.5);
  EXPECT_EQ(audio.left, audio.right);
}

TEST(EndToEnd, MasterTuneRaisesBy63Over64Semitone) {
  // The tolerance below admits 96.875 to 100 cents, so the measured 96.9 passes only just.
  const auto audio = test::RenderText("length 1.2s\n0 param 105 63\n0 note_on 1 69 100\n");
  // The chip sounds key fraction 63 about 1.5 cents flat of 63/64 semitone
  // (measured 96.9 cents); the plug-in hands the engine exactly 98.4375
  // cents. Held to one key-fraction step.
  EXPECT_NEAR(Cents(MeasureHz(audio, 0.2), 440.0), 63.0 / 64.0 * 100.0, 1.5625);
}

TEST(EndToEnd, OtherRatesAndBlockSizes) {
  const struct { const char* setup; double rate; } cases[] = {
      {"rate 44100\nblock 512\n", 44100.0}, {"rate 96000\nblock 33\n", 96000.0}};
  for (const auto& c : cases) {
    // The note starts at 0.1 s and measuring at 0.3 s, the same 0.2 s after the onset as in the
    // tests above.
    const auto audio = test::RenderText(std::string(c.setup) + "length 1s\n0.1s note_on 1 69 100\n");
    EXPECT_NEAR(Cents(MeasureHz(audio, 0.3), 440.0), 0.0, 0.5) << c.rate;
  }
}

TEST(ScriptRender, ParsesAndRejects) {
  test::RenderScript s;
  std::string error;
  ASSERT_TRUE(test::ParseRenderScript(
      "# a comment\nrate 44100\nblock 32\nlength 0.5s\n0.25s note_off 2 60\n100 cc 16 7 90\n10 bend 1 8191\n"
      "0 param 104 -3.5\ntempo 90.5\ntransport 3.25\n",
      s, error))
      << error;
  EXPECT_EQ(s.tempo, 90.5);
  EXPECT_TRUE(s.transport);
  EXPECT_EQ(s.beat, 3.25);
  EXPECT_EQ(s.rate, 44100.0);
  EXPECT_EQ(s.block, 32);
  EXPECT_EQ(s.length, 22050);
  // Only the note, controller, bend and param lines become events; the other settings fill fields
  // of the script.
  ASSERT_EQ(s.events.size(), 4u);
  EXPECT_EQ(s.events[0].kind, test::ScriptEvent::kParam);
  EXPECT_EQ(s.events[1].status, 0xE0);  // sorted by time
  // Bend 8191 is centred on 8192: the sum 16383 is 0x3FFF, which splits into two 7-bit halves of
  // 0x7F.
  EXPECT_EQ(s.events[1].data1, 0x7F);
  EXPECT_EQ(s.events[1].data2, 0x7F);
  // Script channels count from 1, so channel 16 becomes the low nibble 15.
  EXPECT_EQ(s.events[2].status, 0xBF);
  // 0.25 s at 44100 Hz; a time without the "s", such as 100, is already in frames.
  EXPECT_EQ(s.events[3].frame, 11025);
  EXPECT_EQ(s.events[3].status, 0x81);

  for (const char* bad : {"0 note_on 17 60 100\n", "x note_on 1 60 100\n", "0 warble 1\n", "rate fast\n",
                          "0 cc 1 128 0\n", "length -1s\n", "length infs\n", "length 3601s\n", "length 999999999999\n", "tempo 0\n", "tempo 1000\n",
                          "transport nan\n"}) {
    EXPECT_FALSE(test::ParseRenderScript(bad, s, error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

TEST(ScriptRender, WritesAFloatWav) {
  const auto& dir = test::PrivateFolders();
  test::RenderedAudio audio;
  audio.rate = 48000.0;
  audio.left = {0.5f, -0.25f};
  audio.right = {1.0f, 0.0f};
  std::string error;
  const auto path = (dir / "out.wav").string();
  ASSERT_TRUE(test::WriteFloatWav(path, audio, error)) << error;
  const std::string bytes = testsupport::ReadAll(path);
  // RIFF header, format chunk, fact chunk, data chunk header, then two frames of two 4-byte
  // samples.
  ASSERT_EQ(bytes.size(), 12u + 26u + 12u + 8u + 16u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 4), "WAVE");
  uint16_t format = 0;
  std::memcpy(&format, bytes.data() + 20, 2);
  EXPECT_EQ(format, 3);  // IEEE float
  float samples[4];
  // The samples are the last 16 bytes, interleaved left then right.
  std::memcpy(samples, bytes.data() + bytes.size() - 16, 16);
  EXPECT_EQ(samples[0], 0.5f);
  EXPECT_EQ(samples[1], 1.0f);
  EXPECT_EQ(samples[2], -0.25f);
  EXPECT_FALSE(test::WriteFloatWav((dir / "no" / "such" / "x.wav").string(), audio, error));
}

}  // namespace
}  // namespace vzor
