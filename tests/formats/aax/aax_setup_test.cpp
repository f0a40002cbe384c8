// The AAX setup record's defaults and values, the stem formats and the
// browser arguments.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "formats/aax/aax_browser_arguments.h"
#include "formats/aax/aax_setup.h"

namespace vzor::aax {
namespace {

// Where a format exists, its low 16 bits are the channel count: 0x000D000A is 10 channels and
// 0x00130010 is 16. Counts without a format, such as 11 to 15, give the same value as zero
// channels, so a caller must not expect the count to survive in it.
TEST(AaxSetupTest, StemFormatByChannelCount) {
  const struct {
    int channels;
    uint32_t format;
  } cases[] = {{-1, 0xFF9C0000}, {0, 0xFF9C0000}, {1, 0x00000001}, {2, 0x00010002}, {3, 0x00020003},
               {4, 0x000E0004},  {5, 0x00050005}, {6, 0x00060006}, {7, 0x000B0007}, {8, 0x000C0008},
               {9, 0x00120009},  {10, 0x000D000A}, {11, 0xFF9C0000}, {12, 0xFF9C0000}, {13, 0xFF9C0000},
               {14, 0xFF9C0000}, {15, 0xFF9C0000}, {16, 0x00130010}, {17, 0xFF9C0000}};
  for (const auto& c : cases) EXPECT_EQ(AaxStemFormatForChannels(c.channels), c.format) << c.channels;
}

TEST(AaxSetupTest, InitGivesTheDefaultsOverAnyEarlierContent) {
  AaxPluginSetup s;
  // Filled first so that the defaults have something to overwrite: three output buses leave two
  // auxiliary entries behind. The global MIDI flag is set by hand because filling does not turn it
  // on.
  FillAaxPluginSetup(s, 0, {{}, {2, 2, 6}}, kit::FourCC("VZOI"));
  s.globalMidi.on = true;
  InitAaxPluginSetup(s);
  const auto node = [](const AaxMidiNode& n, const char* name) {
    EXPECT_FALSE(n.on);
    EXPECT_EQ(n.name, name);
    EXPECT_EQ(n.mask, 0xffffu);
  };
  node(s.globalMidi, "GlobalMIDI");
  node(s.inputMidi, "InputMIDI");
  node(s.outputMidi, "OutputMIDI");
  EXPECT_EQ(s.additionalInputMidiNodes, 0);
  EXPECT_FALSE(s.transportOn);
  EXPECT_EQ(s.transportName, "Transport");
  EXPECT_EQ(s.auxOutputStemCount, 0);
  // Goes through the whole fixed array, not just up to the count, so a name or format left by the
  // earlier fill would show.
  for (int i = 0; i < kMaxAuxOutputStems; ++i) {
    EXPECT_EQ(s.auxOutputStemNames[static_cast<size_t>(i)], "");
    EXPECT_EQ(s.auxOutputStemFormats[static_cast<size_t>(i)], kStemMono);
  }
  EXPECT_EQ(s.hybridInputStem, 0xFF9C0000u);
  EXPECT_EQ(s.hybridOutputStem, 0xFF9C0000u);
  EXPECT_EQ(s.inputStem, 0x00000001u);
  EXPECT_EQ(s.outputStem, 0x00000001u);
  for (int32_t id : {s.manufacturerId, s.productId, s.nativePluginId, s.audioSuiteId}) EXPECT_EQ(id, 0x6E6F6E65);
}

// The first output bus gives the main stem and the buses after it become auxiliary outputs, so {2,
// 1, 6} has two. With no input bus the input stem copies the output stem, and with no buses at all
// both are kStemNone.
TEST(AaxSetupTest, FillTakesStemsFromTheBusesAndNamesAuxiliaryOutputsFromTwo) {
  const struct {
    AaxChannelConfig config;
    uint32_t in, out;
    int aux;
  } cases[] = {
      {{{}, {2}}, kStemStereo, kStemStereo, 0},  // an instrument: the output bus stands in
      {{{1}, {2}}, kStemMono, kStemStereo, 0},
      {{{}, {2, 1, 6}}, kStemStereo, kStemStereo, 2},
      {{{}, {}}, kStemNone, kStemNone, 0},
  };
  for (const auto& c : cases) {
    AaxPluginSetup s;
    // The defaults go in first and the fill runs over them; the global MIDI flag checked below is
    // still off from this step.
    InitAaxPluginSetup(s);
    FillAaxPluginSetup(s, 0, c.config, kit::FourCC("VZOI"));
    EXPECT_EQ(s.inputStem, c.in);
    EXPECT_EQ(s.outputStem, c.out);
    EXPECT_EQ(s.auxOutputStemCount, c.aux);
  }
  AaxPluginSetup s;
  InitAaxPluginSetup(s);
  FillAaxPluginSetup(s, 0, {{}, {2, 1, 6}}, kit::FourCC("VZOI"));
  // Auxiliary entry 0 is the second output bus, and names count buses from one, hence "Output 2".
  EXPECT_EQ(s.auxOutputStemNames[0], "Output 2");
  EXPECT_EQ(s.auxOutputStemFormats[0], kStemMono);
  EXPECT_EQ(s.auxOutputStemNames[1], "Output 3");
  EXPECT_EQ(s.auxOutputStemFormats[1], 0x00060006u);
  EXPECT_EQ(s.manufacturerId, 0x57717A64);
  EXPECT_EQ(s.productId, 0x565A4F52);
  EXPECT_EQ(s.nativePluginId, 0x565A4F49);
  EXPECT_EQ(s.audioSuiteId, kit::FourCC("none"));
  EXPECT_TRUE(s.inputMidi.on && s.outputMidi.on && s.transportOn);
  EXPECT_FALSE(s.globalMidi.on);
  EXPECT_EQ(s.inputMidi.name, "Kelvorin Midi");
  EXPECT_EQ(s.outputMidi.name, "Kelvorin Midi");
  EXPECT_EQ(s.inputMidi.mask, 1u);
  EXPECT_EQ(s.outputMidi.mask, 1u);
}

// A zero before the dash means an empty list of input buses, not one bus with zero channels. Text
// that is not in this form gives an empty list of configurations, so a caller has to check the
// size before taking the first.
TEST(AaxSetupTest, ChannelTextGivesOneConfigurationOrNone) {
  const auto configs = ParseAaxChannelConfigs("0-2");
  ASSERT_EQ(configs.size(), 1u);
  EXPECT_TRUE(configs[0].inputBuses.empty());
  EXPECT_EQ(configs[0].outputBuses, std::vector<int>{2});
  EXPECT_TRUE(ParseAaxChannelConfigs("stereo").empty());
}

// An unset value and an empty one both give the flag with no leading space. A flag already present
// is kept with its own value, here 2, so the search has to go by the flag's name and not by the
// full text with =1.
TEST(AaxBrowserArgumentsTest, TheUnitScaleFlagIsAddedOnce) {
  const struct {
    std::optional<std::string> before;
    std::string after;
  } cases[] = {
      {std::nullopt, "--force-device-scale-factor=1"},
      {"", "--force-device-scale-factor=1"},
      {"--foo", "--foo --force-device-scale-factor=1"},
      {"--foo --force-device-scale-factor=2", "--foo --force-device-scale-factor=2"},
  };
  for (const auto& c : cases) EXPECT_EQ(BrowserArgumentsWithUnitScale(c.before), c.after) << c.before.value_or("unset");
}

}  // namespace
}  // namespace vzor::aax
