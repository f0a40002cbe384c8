/*
 * Turns setup records into AAX components and plays the plug-in's whole description into a sink.
 * GetEffectDescriptions needs a descriptor first, then adds names, category, one component per
 * channel configuration and the procedures, and registers the effect after those. Each
 * configuration passes through InitAaxPluginSetup, FillAaxPluginSetup and DescribeComponent on its
 * way to the sink.
 */
#include "formats/aax/aax_description.h"

#include <algorithm>
#include <sstream>

#include "common/log.h"
#include "kit/make_plug.h"
#include "plugin/kelvorin_config.h"

namespace vzor::aax {

AaxComponent DescribeComponent(const AaxPluginSetup& setup) {
  AaxComponent c;
  c.inputStem = setup.inputStem;
  c.outputStem = setup.outputStem;
  c.hybridInputStem = setup.hybridInputStem;
  c.hybridOutputStem = setup.hybridOutputStem;
  // The clamp keeps the index inside the fixed arrays: a count of 40 reads 32 entries, a negative
  // one none.
  for (int i = 0; i < std::clamp(setup.auxOutputStemCount, 0, kMaxAuxOutputStems); ++i)
    c.auxOutputStems.push_back({setup.auxOutputStemNames[static_cast<size_t>(i)],
                                setup.auxOutputStemFormats[static_cast<size_t>(i)]});
  using Kind = AaxComponent::NodeKind;
  // Node order matters to AaxComponent's equality, which compares the vectors element by element.
  if (setup.globalMidi.on) c.midiNodes.push_back({Kind::kGlobal, setup.globalMidi.name, setup.globalMidi.mask});
  if (setup.inputMidi.on) {
    c.midiNodes.push_back({Kind::kInput, setup.inputMidi.name, setup.inputMidi.mask});
    // Copied only along with an input node; without one the count stays 0.
    c.additionalInputMidiNodes = setup.additionalInputMidiNodes;
  }
  if (setup.outputMidi.on) c.midiNodes.push_back({Kind::kOutput, setup.outputMidi.name, setup.outputMidi.mask});
  // The transport node always goes by this name, whatever the record holds.
  if (setup.transportOn) c.midiNodes.push_back({Kind::kTransport, "Transport", kTransportMask});
  c.manufacturerId = setup.manufacturerId;
  c.productId = setup.productId;
  c.nativePluginId = setup.nativePluginId;
  c.audioSuiteId = setup.audioSuiteId;
  return c;
}

kit::Plugin* MakeAaxEffectParameters() {
  kit::InstanceInfo info;
  info.api = kit::EAPI::kAPIAAX;
  return MakePlug(info);
}

int32_t GetEffectDescriptions(AaxDescriptionSink& sink) {
  if (!sink.NewEffectDescriptor()) return kAaxErrorNullObject;
  int32_t result = 0;
  // A failing step is reported and the description goes on: the host gets
  // as much of the plug-in as could be described.
  const auto step = [&result](int32_t err, const char* what) {
    if (err != 0) Logger::Instance().Printf("AAX description: %s failed, err == AAX_SUCCESS does not hold (err=%d)", what, err);
    // Or-ing keeps a failure non-zero whatever follows, but blends codes: 1 and 2 come out as 3.
    // The single codes are in the log.
    result |= err;
  };

  std::istringstream names(kAaxNames);
  for (std::string line; std::getline(names, line);) {
    if (line.empty()) continue;
    step(sink.AddName(line), "AddName");
    step(sink.AddPackageName(line), "AddPackageName");
  }
  step(sink.AddCategory(kAaxCategory), "AddCategory");

  const kit::Config plug = KelvorinConfig();
  // Channel text that cannot be parsed gives an empty list, so the loop adds no component and the
  // later steps still run.
  const std::vector<AaxChannelConfig> configs = ParseAaxChannelConfigs(plug.channelIOStr);
  for (size_t i = 0; i < configs.size(); ++i) {
    AaxPluginSetup setup;
    // The fill leaves the global MIDI node, the hybrid stems and audioSuiteId alone, so those
    // reach the sink with the defaults set here.
    InitAaxPluginSetup(setup);
    FillAaxPluginSetup(setup, static_cast<int>(i), configs[i], kNativePluginId);
    step(sink.AddComponent(DescribeComponent(setup)), "AddComponent");
  }

  step(sink.AddProcedure(AaxProcedureKind::kEffectParameters, &MakeAaxEffectParameters), "AddProcedure(parameters)");
  // The AAX GUI object is made by the SDK's view code, which Linux lacks.
  step(sink.AddProcedure(AaxProcedureKind::kEffectGui, nullptr), "AddProcedure(GUI)");

  step(sink.AddEffect(kEffectId), "AddEffect");
  step(sink.SetManufacturerName(plug.mfrName), "SetManufacturerName");
  step(sink.SetPackageVersion(static_cast<uint32_t>(plug.vendorVersion)), "SetPackageVersion");
  return result;
}

}  // namespace vzor::aax
