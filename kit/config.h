#pragma once
// The configuration record a plug-in hands to the kit when its base is
// constructed, the information about the instance being made, and the name
// of the format (deliverable) that is running.

#include <cstdint>
#include <string>

namespace kit {

// The deliverable that hosts the plug-in.
enum class EAPI { kAPIAPP = 0, kAPIVST3 = 1, kAPIAAX = 2 };

// "APP", "VST3" or "AAX".
const char* GetAPIName(EAPI api);

enum class EPlugType { kEffect = 0, kInstrument = 1, kMIDIEffect = 2 };

// Packs a four-character code the way plug-in IDs are written ('VZOR').
constexpr int32_t FourCC(const char (&code)[5]) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8) |
                              static_cast<uint32_t>(static_cast<uint8_t>(code[3])));
}

// major x 65536 + minor x 256 + patch.
constexpr int32_t PackVersion(int major, int minor, int patch) {
  return major * 65536 + minor * 256 + patch;
}

struct Config {
  int nParams = 0;
  int nPresets = 1;
  std::string channelIOStr = "0-2";  // "<inputs>-<outputs>"
  std::string pluginName;
  std::string productName;
  std::string mfrName;
  int32_t vendorVersion = 0;  // PackVersion()
  int32_t uniqueID = 0;       // FourCC()
  int32_t mfrID = 0;          // FourCC()
  int latency = 0;
  bool plugDoesMidiIn = false;
  bool plugDoesMidiOut = false;
  bool plugDoesMPE = false;
  bool plugDoesChunks = false;
  EPlugType plugType = EPlugType::kEffect;
  bool plugHasUI = false;
  int plugWidth = 0;
  int plugHeight = 0;
  int plugMinWidth = 0;
  int plugMinHeight = 0;
  int plugMaxWidth = 0;
  int plugMaxHeight = 0;
  bool plugHostResize = false;
  std::string bundleID;
  std::string appGroupID;
};

// What the wrapper or host that creates an instance tells it.
struct InstanceInfo {
  EAPI api = EAPI::kAPIAPP;
};

// Parses "<inputs>-<outputs>" (first configuration only, up to a space).
// Returns false for text that is not of that form; counts stay 0 then.
bool ParseChannelIO(const std::string& text, int& nInputs, int& nOutputs);

}  // namespace kit
