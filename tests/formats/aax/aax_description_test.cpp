// The AAX description against a sink that records every call with its
// arguments, as an AAX host would receive them.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "formats/aax/aax_description.h"
#include "kit/plugin.h"
#include "support/temp_env.h"

namespace vzor::aax {
namespace {

// Fixed width with upper-case digits, so the texts compare exactly with kGolden. The longest
// result is ten characters and a terminator, which fits the buffer.
std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

// Stands in for the host: each call is turned into one line of text, kept in order in calls, and
// answered with success unless the test asks for an error. Comparing calls with a list of strings
// therefore checks order, arguments and the number of calls at once.
class RecordingSink final : public AaxDescriptionSink {
 public:
  bool hasDescriptor = true;
  std::string failing;  // the call that answers an error
  std::vector<std::string> calls;
  // Stays null until the effect parameters procedure is added.
  AaxCreateProcedure parameters = nullptr;

  bool NewEffectDescriptor() override {
    // Recorded before the answer, so a refused descriptor still shows up in calls.
    calls.push_back("NewEffectDescriptor");
    return hasDescriptor;
  }
  int32_t AddName(const std::string& name) override { return Note("AddName " + name); }
  int32_t AddCategory(uint32_t category) override { return Note("AddCategory " + Hex(category)); }
  int32_t AddComponent(const AaxComponent& c) override {
    std::string text = "AddComponent in=" + Hex(c.inputStem) + " out=" + Hex(c.outputStem) +
                       " hybrid=" + Hex(c.hybridInputStem) + "/" + Hex(c.hybridOutputStem) +
                       " aux=" + std::to_string(c.auxOutputStems.size());
    // The kind is written as its number, so the expected text also pins the enum's values.
    for (const auto& n : c.midiNodes)
      text += " node(" + std::to_string(static_cast<int>(n.kind)) + "," + n.name + "," + Hex(n.mask) + ")";
    text += " extraInputs=" + std::to_string(c.additionalInputMidiNodes);
    // The IDs are signed; the casts hand their bits unchanged to Hex.
    text += " ids=" + Hex(static_cast<uint32_t>(c.manufacturerId)) + "," + Hex(static_cast<uint32_t>(c.productId)) +
            "," + Hex(static_cast<uint32_t>(c.nativePluginId)) + "," + Hex(static_cast<uint32_t>(c.audioSuiteId));
    return Note(text);
  }
  int32_t AddProcedure(AaxProcedureKind kind, AaxCreateProcedure create) override {
    // The text records only whether a procedure is present, because its address is not a fixed
    // value. The pointer itself is kept so that a test can call it.
    if (kind == AaxProcedureKind::kEffectParameters) parameters = create;
    return Note(std::string("AddProcedure ") + (kind == AaxProcedureKind::kEffectParameters ? "parameters" : "gui") +
                (create ? "" : " absent"));
  }
  int32_t AddEffect(const std::string& id) override { return Note("AddEffect " + id); }
  int32_t SetManufacturerName(const std::string& name) override { return Note("SetManufacturerName " + name); }
  int32_t SetPackageVersion(uint32_t version) override { return Note("SetPackageVersion " + Hex(version)); }
  int32_t AddPackageName(const std::string& name) override { return Note("AddPackageName " + name); }

 private:
  int32_t Note(const std::string& call) {
    calls.push_back(call);
    // The rfind call with position 0 tests for a prefix. An empty prefix matches every call, so
    // the second condition is what makes an unset failing mean no errors. "AddName VZOR" fails the
    // second AddName and leaves "AddName Kelvorin" alone.
    return call.rfind(failing, 0) == 0 && !failing.empty() ? -20001 : 0;
  }
};

// Neighbouring string literals without a comma join into one entry, so the three AddComponent
// pieces are a single call. A comma added between them would make three.
const std::vector<std::string> kGolden = {
    "NewEffectDescriptor",
    "AddName Kelvorin",
    "AddPackageName Kelvorin",
    "AddName VZOR",
    "AddPackageName VZOR",
    "AddCategory 0x00000800",
    // Input stem stereo although the instrument has no inputs: the first
    // output bus stands in. Node kinds: 1 input, 2 output, 3 transport.
    "AddComponent in=0x00010002 out=0x00010002 hybrid=0xFF9C0000/0xFF9C0000 aux=0"
    " node(1,Kelvorin Midi,0x00000001) node(2,Kelvorin Midi,0x00000001) node(3,Transport,0x0000FFFF)"
    " extraInputs=0 ids=0x57717A64,0x565A4F52,0x565A4F49,0x6E6F6E65",
    "AddProcedure parameters",
    "AddProcedure gui absent",
    "AddEffect com.tolvane.aax.Kelvorin",
    "SetManufacturerName Kelvorin Audio",
    "SetPackageVersion 0x00010002",
};

TEST(AaxDescriptionTest, DescribesTheInstrumentInOrder) {
  RecordingSink sink;
  EXPECT_EQ(GetEffectDescriptions(sink), 0);
  EXPECT_EQ(sink.calls, kGolden);
}

TEST(AaxDescriptionTest, NoDescriptorEndsTheDescriptionAtOnce) {
  RecordingSink sink;
  sink.hasDescriptor = false;
  EXPECT_EQ(GetEffectDescriptions(sink), -20004);
  EXPECT_EQ(sink.calls, std::vector<std::string>{"NewEffectDescriptor"});
}

// Each text is the prefix of exactly one line in kGolden, so every run has a single error. Note
// records a call before failing it, which is why the recorded list must equal that of a run
// without errors.
TEST(AaxDescriptionTest, AFailingStepMakesTheResultNonZeroAndTheRestStillRuns) {
  for (const char* failing : {"AddName VZOR", "AddComponent", "AddProcedure gui", "SetPackageVersion"}) {
    RecordingSink sink;
    sink.failing = failing;
    EXPECT_EQ(GetEffectDescriptions(sink), -20001) << failing;
    EXPECT_EQ(sink.calls, kGolden) << failing;
  }
}

TEST(AaxDescriptionTest, TheParametersProcedureMakesThePluginForAax) {
  // Locals are destroyed in reverse order: the plugin goes first, then the environment, and last
  // the directory that the variables point into.
  testsupport::TempDir dir;
  testsupport::ScopedEnv env;
  for (const char* name : {"TMPDIR", "HOME"}) env.Set(name, dir.path().string());
  env.Set("XDG_DATA_HOME", (dir.path() / "data").string());
  env.Set("XDG_CONFIG_HOME", (dir.path() / "config").string());

  RecordingSink sink;
  // Run only for the procedure it hands to the sink; its result is checked by the tests above.
  GetEffectDescriptions(sink);
  ASSERT_NE(sink.parameters, nullptr);
  // The procedure returns a raw pointer, and the test takes ownership of it here.
  std::unique_ptr<kit::Plugin> plug(sink.parameters());
  ASSERT_NE(plug, nullptr);
  EXPECT_STREQ(plug->GetAPIName(), "AAX");
  EXPECT_EQ(plug->GetAPI(), kit::EAPI::kAPIAAX);
}

}  // namespace
}  // namespace vzor::aax
