#include "formats/aax/aax_setup.h"

#include <algorithm>
#include <cstdio>

#include "plugin/kelvorin_config.h"

namespace vzor::aax {

std::vector<AaxChannelConfig> ParseAaxChannelConfigs(const std::string& channelText) {
  int inputs = 0, outputs = 0;
  if (!kit::ParseChannelIO(channelText, inputs, outputs)) return {};
  AaxChannelConfig config;
  if (inputs > 0) config.inputBuses.push_back(inputs);
  if (outputs > 0) config.outputBuses.push_back(outputs);
  return {config};
}

uint32_t AaxStemFormatForChannels(int channels) {
  switch (channels) {
    case 1: return 0x00000001;
    case 2: return 0x00010002;
    case 3: return 0x00020003;
    case 4: return 0x000E0004;
    case 5: return 0x00050005;
    case 6: return 0x00060006;
    case 7: return 0x000B0007;
    case 8: return 0x000C0008;
    case 9: return 0x00120009;
    case 10: return 0x000D000A;
    case 16: return 0x00130010;
    default: return kStemNone;
  }
}

void InitAaxPluginSetup(AaxPluginSetup& setup) {
  setup = AaxPluginSetup{};
  setup.auxOutputStemNames.fill(std::string());
  setup.auxOutputStemFormats.fill(kStemMono);
}

void FillAaxPluginSetup(AaxPluginSetup& setup, int /*configIndex*/, const AaxChannelConfig& config,
                        int32_t nativePluginId) {
  const int firstOutput = config.outputBuses.empty() ? 0 : config.outputBuses.front();
  // AAX wants an input stem even for an instrument: without input channels
  // the first output bus stands in, so this program declares stereo in.
  const bool hasInputs = !config.inputBuses.empty() && config.inputBuses.front() > 0;
  setup.inputStem = AaxStemFormatForChannels(hasInputs ? config.inputBuses.front() : firstOutput);
  setup.outputStem = AaxStemFormatForChannels(firstOutput);

  // Every output bus after the first is an auxiliary stem, "Output 2" on.
  const int aux = std::clamp(static_cast<int>(config.outputBuses.size()) - 1, 0, kMaxAuxOutputStems);
  setup.auxOutputStemCount = aux;
  for (int i = 0; i < aux; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Output %i", i + 2);
    setup.auxOutputStemNames[static_cast<size_t>(i)] = name;
    setup.auxOutputStemFormats[static_cast<size_t>(i)] =
        AaxStemFormatForChannels(config.outputBuses[static_cast<size_t>(i) + 1]);
  }

  // The maker's and the product's IDs are the ones the plug-in gives the
  // kit ('Wqzd', 'VZOR'), so every format names it alike.
  const kit::Config plug = KelvorinConfig();
  setup.manufacturerId = plug.mfrID;
  setup.productId = plug.uniqueID;
  setup.nativePluginId = nativePluginId;
  setup.inputMidi = {true, "Kelvorin Midi", 1};
  setup.outputMidi = {true, "Kelvorin Midi", 1};
  setup.transportOn = true;
}

}  // namespace vzor::aax
