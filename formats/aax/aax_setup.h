#pragma once
// The record with which the AAX build describes one channel configuration to
// an AAX host, its defaults, and the program's values in it. The AAX SDK
// itself is not used: its stem-format codes and IDs are plain numbers here,
// and a port connects AaxDescriptionSink (aax_description.h) to the SDK.
//
// Pure values: any thread, no state.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/config.h"

namespace vzor::aax {

// The SDK's stem-format codes used here (channel count in the low 16 bits).
inline constexpr uint32_t kStemMono = 0x00000001;
inline constexpr uint32_t kStemStereo = 0x00010002;
inline constexpr uint32_t kStemNone = 0xFF9C0000;
inline constexpr int kMaxAuxOutputStems = 32;
// The transport node listens to every event.
inline constexpr uint32_t kTransportMask = 0xffff;

// A MIDI node of the component: a name and the channels (or, for the global
// node, the events) it takes.
struct AaxMidiNode {
  bool on = false;
  std::string name;
  uint32_t mask = 0xffff;
};

struct AaxPluginSetup {
  AaxMidiNode globalMidi{false, "GlobalMIDI", 0xffff};
  AaxMidiNode inputMidi{false, "InputMIDI", 0xffff};
  int additionalInputMidiNodes = 0;
  AaxMidiNode outputMidi{false, "OutputMIDI", 0xffff};
  bool transportOn = false;
  std::string transportName = "Transport";
  int auxOutputStemCount = 0;
  std::array<std::string, kMaxAuxOutputStems> auxOutputStemNames{};
  std::array<uint32_t, kMaxAuxOutputStems> auxOutputStemFormats{};
  uint32_t hybridInputStem = kStemNone;
  uint32_t hybridOutputStem = kStemNone;
  uint32_t inputStem = kStemMono;
  uint32_t outputStem = kStemMono;
  int32_t manufacturerId = kit::FourCC("none");
  int32_t productId = kit::FourCC("none");
  int32_t nativePluginId = kit::FourCC("none");
  int32_t audioSuiteId = kit::FourCC("none");
};

// One channel configuration: the channel count of each input and output bus.
struct AaxChannelConfig {
  std::vector<int> inputBuses;
  std::vector<int> outputBuses;
};

// The configurations of a channel text ("0-2") through the kit's parser; a
// side with 0 channels has no bus. Text the kit cannot read gives none.
std::vector<AaxChannelConfig> ParseAaxChannelConfigs(const std::string& channelText);

// The stem format of a bus with this many channels; kStemNone for a count
// the SDK has no format for (0 included).
uint32_t AaxStemFormatForChannels(int channels);

// Every field to its default: MIDI and transport nodes off, mono stems, no
// auxiliary stems, IDs 'none'.
void InitAaxPluginSetup(AaxPluginSetup& setup);

// The program's values for one configuration (its index is the
// configuration's place in the channel text; the values do not depend on it).
void FillAaxPluginSetup(AaxPluginSetup& setup, int configIndex, const AaxChannelConfig& config,
                        int32_t nativePluginId);

}  // namespace vzor::aax
