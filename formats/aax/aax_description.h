#pragma once
// How the AAX build describes the plug-in to a host that scans it: the
// steps, in order, against a sink of our own with one call per step. A port
// to a platform with the AAX SDK implements the sink with the SDK's
// collection and descriptor; tests record the calls.
//
// Runs on whatever thread the host scans on, before any plug-in object
// exists; keeps no state.

#include <cstdint>
#include <string>

#include "formats/aax/aax_setup.h"

namespace kit {
class Plugin;
}

namespace vzor::aax {

// The SDK's result of a collection without a descriptor to give.
inline constexpr int32_t kAaxErrorNullObject = -20004;
inline constexpr uint32_t kAaxCategory = 0x800;
inline constexpr int32_t kNativePluginId = kit::FourCC("VZOI");
inline constexpr const char* kEffectId = "com.tolvane.aax.Kelvorin";
// One name a line: the effect's names and the package's, longest first.
inline constexpr const char* kAaxNames = "Kelvorin\nVZOR";

// A component as the host sees it: what AddComponent receives for one setup
// record, with only the MIDI nodes that are on.
struct AaxComponent {
  enum class NodeKind { kGlobal, kInput, kOutput, kTransport };
  struct Node {
    NodeKind kind;
    std::string name;
    uint32_t mask;
    bool operator==(const Node&) const = default;
  };
  struct AuxStem {
    std::string name;
    uint32_t format;
    bool operator==(const AuxStem&) const = default;
  };
  uint32_t inputStem = kStemNone, outputStem = kStemNone;
  uint32_t hybridInputStem = kStemNone, hybridOutputStem = kStemNone;
  std::vector<AuxStem> auxOutputStems;
  std::vector<Node> midiNodes;
  int additionalInputMidiNodes = 0;
  int32_t manufacturerId = 0, productId = 0, nativePluginId = 0, audioSuiteId = 0;
  bool operator==(const AaxComponent&) const = default;
};

// The component of one filled setup record.
AaxComponent DescribeComponent(const AaxPluginSetup& setup);

enum class AaxProcedureKind { kEffectParameters, kEffectGui };
// Makes the object of a procedure; the host owns it. The parameters object
// is the plug-in object.
using AaxCreateProcedure = kit::Plugin* (*)();

// The host's side of a description. Every call but the first answers the
// SDK's result code (0 for success).
class AaxDescriptionSink {
 public:
  virtual ~AaxDescriptionSink() = default;
  // A new effect descriptor for the calls that follow; false when the
  // collection has none.
  virtual bool NewEffectDescriptor() = 0;
  virtual int32_t AddName(const std::string& name) = 0;
  virtual int32_t AddCategory(uint32_t category) = 0;
  virtual int32_t AddComponent(const AaxComponent& component) = 0;
  // A procedure that is absent on this platform comes as nullptr.
  virtual int32_t AddProcedure(AaxProcedureKind kind, AaxCreateProcedure create) = 0;
  virtual int32_t AddEffect(const std::string& effectId) = 0;
  virtual int32_t SetManufacturerName(const std::string& name) = 0;
  virtual int32_t SetPackageVersion(uint32_t version) = 0;
  virtual int32_t AddPackageName(const std::string& name) = 0;
};

// The parameters procedure: a plug-in object made for the format "AAX".
kit::Plugin* MakeAaxEffectParameters();

// Describes the plug-in. Every step runs even after one failed; the result
// is all step results combined with bitwise or, kAaxErrorNullObject when
// there is no descriptor (then nothing else is asked).
int32_t GetEffectDescriptions(AaxDescriptionSink& sink);

}  // namespace vzor::aax
