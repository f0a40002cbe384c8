// Our test host: loads the built Kelvorin.vst3 bundle with dlopen, as a Linux
// host does, and drives it only through the VST3 interfaces.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "formats/vst3/vst3_text.h"
#include "support/audio_analysis.h"
#include "test_host.h"

using namespace vst3_test;

namespace {

// This path comes from the build as a macro. Shell commands wrap kModule in single quotes, so the
// path must not hold a single quote itself.
const std::string kBundle = KELVORIN_VST3_BUNDLE;
const std::string kModule = kBundle + "/Contents/x86_64-linux/Kelvorin.so";

// Returns what the command writes to standard output. The exit status is dropped and a failed
// popen gives an empty string, so a caller that looks for the absence of something must first
// check that there was output.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// The ABI's text fields are fixed-size arrays. strnlen stops at the field's size, so a field
// filled without a terminator is not read past its end.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// The module, loaded once for the whole test program (hosts keep it loaded).
class Module {
 public:
  // A function-local static is built on the first call, also when threads race for it. There is no
  // destructor, so nothing here calls dlclose while a test could still hold an object from the
  // module.
  static Module& Get() {
    static Module m;
    return m;
  }
  void* handle = nullptr;
  GetFactoryProc getFactory = nullptr;

 private:
  // On failure the pointers stay null instead of throwing, and SetUp turns that into a failed
  // test. RTLD_NOW resolves the module's symbols at load, so a missing one shows here and not in
  // the middle of a later call.
  Module() {
    handle = dlopen(kModule.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    auto entry = reinterpret_cast<ModuleEntryProc>(dlsym(handle, "ModuleEntry"));
    getFactory = reinterpret_cast<GetFactoryProc>(dlsym(handle, "GetPluginFactory"));
    // ModuleEntry has to succeed before the factory is asked for. When it is missing or returns
    // false, getFactory is cleared, so SetUp stops the test.
    if (!entry || !entry(handle)) getFactory = nullptr;
  }
};

// Gives each test one factory reference, taken in SetUp and given back in TearDown. Tests that
// replace the pointer must leave a reference in it that TearDown can release.
class Vst3Host : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Module::Get().handle, nullptr) << dlerror();
    ASSERT_NE(Module::Get().getFactory, nullptr);
    factory = Module::Get().getFactory();
    ASSERT_NE(factory, nullptr);
  }
  // GoogleTest runs TearDown even after a fatal failure in SetUp, when factory can still be null.
  void TearDown() override {
    if (factory) factory->release();
  }
  // The new component carries one reference, which the Driver built from it takes over. EXPECT is
  // used because the ASSERT macros need a function that returns void.
  IComponent* Create() {
    IComponent* c = nullptr;
    EXPECT_EQ(factory->createInstance(kClassId.data(), IComponent_iid.data(), reinterpret_cast<void**>(&c)),
              kResultOk);
    return c;
  }
  // A component initialised and started.
  std::unique_ptr<Driver> Started(double rate, int32 block, int32 size) {
    auto d = std::make_unique<Driver>(Create());
    EXPECT_TRUE(d->Initialize());
    EXPECT_TRUE(d->Start(rate, block, size));
    return d;
  }
  // The words are stored with their high byte first: 0xF2AEE70D becomes F2 AE E7 0D. The factory
  // test checks this against a byte array written out by hand.
  static constexpr Uid kClassId = Uid::FromWords(0xF2AEE70D, 0x00DE4F4E, 0x57717A64, 0x565A4F52);
  IPluginFactory* factory = nullptr;
};

// Reads the bundle from disk without loading it, so it needs no fixture.
TEST(Vst3Bundle, LayoutExportsLibrariesAndModuleInfo) {
  std::ifstream so(kModule);
  ASSERT_TRUE(so.good()) << kModule;
  // The third column of nm is the symbol name. Sorting fixes the order, so one comparison catches
  // both a missing export and an additional one.
  const std::string exports = Shell("nm -D --defined-only '" + kModule + "' | awk '{print $3}' | sort");
  EXPECT_EQ(exports, "GetPluginFactory\nModuleEntry\nModuleExit\n");
  const std::string needed = Shell("objdump -p '" + kModule + "' | grep NEEDED");
  // Without this check an objdump that failed to run would give an empty string, and the searches
  // below would pass without having looked at anything.
  EXPECT_FALSE(needed.empty());
  for (const char* lib : {"gtk", "gdk", "webkit", "javascriptcore"})
    EXPECT_EQ(needed.find(lib), std::string::npos) << needed;

  std::ifstream file(kBundle + "/Contents/Resources/moduleinfo.json");
  ASSERT_TRUE(file.good());
  // With exceptions off, a syntax error gives a discarded value, which the is_object check then
  // rejects.
  const auto doc = nlohmann::json::parse(file, nullptr, /*allow_exceptions=*/false);  // strict JSON
  ASSERT_TRUE(doc.is_object());
  EXPECT_EQ(doc["Factory Info"]["Vendor"], "Kelvorin Audio");
  EXPECT_EQ(doc["Factory Info"]["Flags"]["Unicode"], true);
  ASSERT_EQ(doc["Classes"].size(), 1u);
  const auto& c = doc["Classes"][0];
  EXPECT_EQ(c["CID"], "F2AEE70D00DE4F4E57717A64565A4F52");
  EXPECT_EQ(c["Category"], "Audio Module Class");
  EXPECT_EQ(c["Name"], "Kelvorin");
  // The class names no vendor of its own: the file gives the factory's, as
  // hosts read it.
  EXPECT_EQ(c["Vendor"], "Kelvorin Audio");
  EXPECT_EQ(c["Sub Categories"], nlohmann::json::array({"Instrument", "Synth"}));
  EXPECT_EQ(c["Version"], "1.0.2");
  EXPECT_EQ(c["SDKVersion"], "VST 3.8.0");
  EXPECT_EQ(c["Class Flags"], 2);
  // The same number as the 0x7FFFFFFF that the factory test expects from the binary. The JSON file
  // and the factory describe one class, so their values have to change together.
  EXPECT_EQ(c["Cardinality"], 2147483647);
}

TEST_F(Vst3Host, FactoryAndClassInformation) {
  PFactoryInfo fi{};
  ASSERT_EQ(factory->getFactoryInfo(&fi), kResultOk);
  EXPECT_EQ(Field(fi.vendor, 64), "Kelvorin Audio");
  EXPECT_EQ(Field(fi.url, 256), "");
  EXPECT_EQ(Field(fi.email, 128), "");
  // Flag value 16 is the Unicode bit, which moduleinfo.json states as "Unicode": true.
  EXPECT_EQ(fi.flags, 16);
  ASSERT_EQ(factory->countClasses(), 1);

  PClassInfo ci{};
  ASSERT_EQ(factory->getClassInfo(0, &ci), kResultOk);
  EXPECT_EQ(std::memcmp(ci.cid, kClassId.bytes, 16), 0);
  // Spelled out byte by byte and not built with Uid::FromWords, so a wrong byte order in that
  // helper cannot cancel itself out in the comparison.
  const uint8_t raw[16] = {0xF2, 0xAE, 0xE7, 0x0D, 0x00, 0xDE, 0x4F, 0x4E, 'W', 'q', 'z', 'd', 'V', 'Z', 'O', 'R'};
  EXPECT_EQ(std::memcmp(ci.cid, raw, 16), 0);
  EXPECT_EQ(ci.cardinality, 0x7FFFFFFF);
  EXPECT_EQ(Field(ci.category, 32), "Audio Module Class");
  EXPECT_EQ(Field(ci.name, 64), "Kelvorin");
  // With one class, index 1 is the first one past the end.
  EXPECT_NE(factory->getClassInfo(1, &ci), kResultOk);

  // queryInterface adds a reference of its own, which the release after the class checks gives
  // back.
  IPluginFactory3* f3 = nullptr;
  ASSERT_EQ(factory->queryInterface(IPluginFactory3_iid.data(), reinterpret_cast<void**>(&f3)), kResultOk);
  PClassInfo2 c2{};
  ASSERT_EQ(f3->getClassInfo2(0, &c2), kResultOk);
  EXPECT_EQ(std::memcmp(c2.cid, raw, 16), 0);
  EXPECT_EQ(c2.classFlags, 2u);
  EXPECT_EQ(Field(c2.subCategories, 128), "Instrument|Synth");
  EXPECT_EQ(Field(c2.vendor, 64), "");
  EXPECT_EQ(Field(c2.version, 64), "1.0.2");
  EXPECT_EQ(Field(c2.sdkVersion, 64), "VST 3.8.0");
  PClassInfoW cw{};
  ASSERT_EQ(f3->getClassInfoUnicode(0, &cw), kResultOk);
  EXPECT_EQ(vst3::Utf16ToUtf8(cw.name, 64), "Kelvorin");
  EXPECT_EQ(vst3::Utf16ToUtf8(cw.version, 64), "1.0.2");
  EXPECT_EQ(vst3::Utf16ToUtf8(cw.sdkVersion, 64), "VST 3.8.0");
  EXPECT_EQ(Field(cw.subCategories, 128), "Instrument|Synth");
  EXPECT_EQ(cw.cardinality, 0x7FFFFFFF);
  EXPECT_EQ(f3->setHostContext(nullptr), kResultOk);
  f3->release();

  // A foreign class ID makes nothing.
  void* obj = reinterpret_cast<void*>(1);
  // obj starts as a non-null value, so the null check below proves that the factory cleared it and
  // did not just leave it alone.
  EXPECT_NE(factory->createInstance("0123456789abcdef", IComponent_iid.data(), &obj), kResultOk);
  EXPECT_EQ(obj, nullptr);
}

TEST_F(Vst3Host, OneFactoryPerProcessAlsoForConcurrentFirstCalls) {
  IPluginFactory* again = Module::Get().getFactory();
  EXPECT_EQ(again, factory);
  // Each call of getFactory hands out a reference, even when the pointer is the same, so this one
  // needs its own release.
  again->release();
  // After the host released every reference, a later call still gets the
  // same, valid factory.
  factory->release();
  // Stored in the fixture's field again, so that TearDown releases the new reference and not the
  // one given up above.
  factory = Module::Get().getFactory();
  PFactoryInfo fi{};
  EXPECT_EQ(factory->getFactoryInfo(&fi), kResultOk);

  // Two threads' first calls in a freshly loaded copy of the module.
  const std::string copy = ::testing::TempDir() + "/KelvorinCopy.so";
  std::ifstream src(kModule, std::ios::binary);
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // dlopen reads it.
  std::ofstream(copy, std::ios::binary) << src.rdbuf();
  void* h = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  auto get = reinterpret_cast<GetFactoryProc>(dlsym(h, "GetPluginFactory"));
  IPluginFactory* a = nullptr;
  IPluginFactory* b = nullptr;
  // Each thread writes its own variable, and both are joined before the values are read, so the
  // test adds no data race of its own.
  std::thread ta([&] { a = get(); });
  std::thread tb([&] { b = get(); });
  ta.join();
  tb.join();
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  // A factory different from the fixture's shows that the copy really was a separate module.
  EXPECT_NE(a, factory);
  a->release();
  b->release();
}

TEST_F(Vst3Host, InterfacesBusesAndArrangements) {
  Driver d(Create());
  // The Driver asks the component itself for these interfaces, so one object must lead to the
  // processor, the controller and the MIDI mapping.
  ASSERT_NE(d.processor, nullptr);
  ASSERT_NE(d.controller, nullptr);
  ASSERT_NE(d.mapping, nullptr);
  ASSERT_TRUE(d.Initialize());

  EXPECT_EQ(d.component->getBusCount(kAudio, kInput), 0);
  EXPECT_EQ(d.component->getBusCount(kAudio, kOutput), 1);
  EXPECT_EQ(d.component->getBusCount(kEvent, kInput), 1);
  EXPECT_EQ(d.component->getBusCount(kEvent, kOutput), 1);
  BusInfo bus{};
  ASSERT_EQ(d.component->getBusInfo(kAudio, kOutput, 0, bus), kResultOk);
  EXPECT_EQ(bus.channelCount, 2);
  EXPECT_EQ(bus.busType, kMain);
  EXPECT_EQ(bus.flags, kDefaultActive);
  ASSERT_EQ(d.component->getBusInfo(kEvent, kInput, 0, bus), kResultOk);
  EXPECT_EQ(bus.channelCount, 16);
  ASSERT_EQ(d.component->getBusInfo(kEvent, kOutput, 0, bus), kResultOk);
  EXPECT_EQ(bus.channelCount, 16);
  // The audio input count is 0, so even index 0 is out of range.
  EXPECT_NE(d.component->getBusInfo(kAudio, kInput, 0, bus), kResultOk);

  SpeakerArrangement stereo = kSpeakerStereo, mono = 0x80000;
  EXPECT_EQ(d.processor->setBusArrangements(nullptr, 0, &stereo, 1), kResultTrue);
  EXPECT_EQ(d.processor->setBusArrangements(nullptr, 0, &mono, 1), kResultFalse);
  // Refused because there is no audio input to arrange. The next case is refused because two
  // outputs are offered where one exists.
  EXPECT_EQ(d.processor->setBusArrangements(&stereo, 1, &stereo, 1), kResultFalse);
  SpeakerArrangement two[2] = {kSpeakerStereo, kSpeakerStereo};
  EXPECT_EQ(d.processor->setBusArrangements(nullptr, 0, two, 2), kResultFalse);
  SpeakerArrangement arr = 0;
  EXPECT_EQ(d.processor->getBusArrangement(kOutput, 0, arr), kResultOk);
  EXPECT_EQ(arr, kSpeakerStereo);
  EXPECT_EQ(d.processor->canProcessSampleSize(kSample32), kResultTrue);
  EXPECT_EQ(d.processor->canProcessSampleSize(kSample64), kResultTrue);

  IProcessContextRequirements* req = nullptr;
  ASSERT_EQ(d.component->queryInterface(IProcessContextRequirements_iid.data(), reinterpret_cast<void**>(&req)),
            kResultOk);
  // The mask, 0x444 in all, lets the plug-in ask for more than these three bits but fails if one
  // of them is missing.
  EXPECT_EQ(req->getProcessContextRequirements() & (0x40 | 0x400 | 0x4), 0x40u | 0x400u | 0x4u);
  req->release();
  // Only the editor view exists (its own tests open it).
  EXPECT_EQ(d.controller->createView("other"), nullptr);
}

TEST_F(Vst3Host, NoteSoundsAfterLatencyAtItsPitchIn32And64Bit) {
  for (int32 size : {kSample32, kSample64}) {
    SCOPED_TRACE(size);
    auto d = Started(48000, 512, size);
    // The note starts at sample 100, so with a latency of 41 the onset is expected at sample 141.
    const int latency = static_cast<int>(d->processor->getLatencySamples());
    EXPECT_EQ(latency, 41);
    std::vector<double> out;
    EventList in;
    in.NoteOn(100, 0, 69, 100 / 127.0f);
    // 94 blocks of 512 give 48128 samples. The event list goes in with the first block only; sent
    // again, it would start the note anew in each block.
    for (int block = 0; block < 94; ++block) {  // about 1 s
      ASSERT_EQ(d->Process(512, block == 0 ? &in : nullptr), kResultOk);
      out.insert(out.end(), d->left.begin(), d->left.end());
    }
    const int onset = 100 + latency;
    // Nothing before the note; before its delayed start only the
    // resampler's faint pre-ringing.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(out[static_cast<size_t>(i)], 0.0) << i;
    double early = 0;
    for (int i = 100; i < onset; ++i) early = std::max(early, std::fabs(out[static_cast<size_t>(i)]));
    double later = 0;
    for (int i = onset; i < onset + 2400; ++i) later = std::max(later, std::fabs(out[static_cast<size_t>(i)]));
    // The peak before the onset must stay below a thousandth of the peak in the 2400 samples (50
    // ms) after it. A latency reported too large would let the real attack fall into the early
    // part.
    EXPECT_LT(early, 1e-3 * later) << early << " vs " << later;
    // Skips 4800 samples (0.1 s) of attack. The window runs from sample 4941 to 37709, well inside
    // the 48128 rendered.
    const std::span<const double> sounding(out.data() + onset + 4800, 32768);
    EXPECT_GT(vzor::test::Rms(sounding), 1e-3);
    // Searching from 300 to 600 Hz keeps the octaves at 220 and 880 Hz out of the result.
    const auto peak = vzor::test::StrongestPeak(vzor::test::AmplitudeSpectrum(sounding, 48000), 300, 600);
    // The deviation is in cents, 1200 to the octave. One cent at 440 Hz is about 0.25 Hz.
    EXPECT_NEAR(1200.0 * std::log2(peak.hz / 440.0), 0.0, 1.0) << peak.hz;
  }
}

TEST_F(Vst3Host, LatencyFollowsTheRate) {
  // The latency is about 0.85 ms at each rate: 41 samples at 48000 become 82 at 96000, and 41 *
  // 44100 / 48000 = 37.7 is reported as 38.
  for (auto [rate, want] : {std::pair{44100.0, 38u}, {48000.0, 41u}, {96000.0, 82u}}) {
    auto d = Started(rate, 512, kSample32);
    EXPECT_EQ(d->processor->getLatencySamples(), want) << rate;
  }
}

TEST_F(Vst3Host, OddRatesAndBlockSizesPlayOrStaySilentWithoutFault) {
  for (int32 size : {kSample32, kSample64}) {
    auto d = Started(48000, 512, size);
    for (double rate : {std::nan(""), 0.0, 1e13}) {
      // Started leaves the component active, and each turn of the loop does too, so it is stopped
      // before the setup is changed.
      d->Stop();
      ASSERT_TRUE(d->Start(rate, 512, size));
      // The setup promises at most 512 frames. 513 is one more than that, 8192 far more, and 0 is
      // a block without audio.
      for (int32 frames : {0, 1, 513, 8192}) {
        EventList in;
        in.NoteOn(0, 0, 60, 0.8f);
        ASSERT_EQ(d->Process(frames, &in), kResultOk);
        // A second block without events lets the note ring on, so state carried from one block to
        // the next is checked as well.
        ASSERT_EQ(d->Process(frames), kResultOk);
        for (double v : d->left) ASSERT_TRUE(std::isfinite(v)) << rate << " " << frames;
      }
    }
  }
}

TEST_F(Vst3Host, ParametersCountFlagsAndTexts) {
  Driver d(Create());
  ASSERT_TRUE(d.Initialize());
  // 2080 is 16 channels times 130 controllers, the hidden parameters that stand for MIDI
  // controllers.
  ASSERT_EQ(d.controller->getParameterCount(), 320 + 2080);
  std::set<ParamID> ids;
  for (int32 i = 0; i < d.controller->getParameterCount(); ++i) {
    ParameterInfo info{};
    ASSERT_EQ(d.controller->getParameterInfo(i, info), kResultOk);
    ids.insert(info.id);
    // Indices 0 to 159 are visible and can be automated; those from 160 on are hidden and cannot.
    if (i < 160) {
      EXPECT_EQ(info.id, static_cast<ParamID>(i));
      EXPECT_TRUE(info.flags & kParamCanAutomate) << i;
      EXPECT_FALSE(info.flags & kParamIsHidden) << i;
    } else {
      EXPECT_FALSE(info.flags & kParamCanAutomate) << i;
      EXPECT_TRUE(info.flags & kParamIsHidden) << i;
    }
    if (i >= 320) {
      // The controller IDs start at 0x10000, so index 320 has ID 0x10000 and the last index, 2399,
      // has 0x10000 + 2079.
      EXPECT_EQ(info.id, 0x10000u + static_cast<ParamID>(i - 320));
    }
  }
  // A set drops duplicates, so 2400 entries mean that no two parameters share an ID.
  EXPECT_EQ(ids.size(), 2400u);
  ParamID id = 0;
  ASSERT_EQ(d.mapping->getMidiControllerAssignment(0, 2, 129, id), kResultTrue);
  // Channel 2, controller 129: 2 * 130 + 129 = 389 past 0x10000.
  EXPECT_EQ(id, 0x10000u + 2 * 130 + 129);
  // Each of these three calls goes one step past a limit: channel 16 after 0 to 15, bus 1 after
  // the single bus 0, and controller 130 after 0 to 129.
  EXPECT_EQ(d.mapping->getMidiControllerAssignment(0, 16, 1, id), kResultFalse);
  EXPECT_EQ(d.mapping->getMidiControllerAssignment(1, 0, 1, id), kResultFalse);
  EXPECT_EQ(d.mapping->getMidiControllerAssignment(0, 0, 130, id), kResultFalse);
  // Controller 129 is pitch bend in VST3, so it rests in the middle, while an ordinary controller
  // starts at 0.
  EXPECT_EQ(d.controller->getParamNormalized(0x10000 + 129), 0.5);
  EXPECT_EQ(d.controller->getParamNormalized(0x10000 + 1), 0.0);
}

// For every plug-in parameter, the text of a value read back as a value
// gives that value (to the parameter's step).
void ExpectTextsRoundTrip(IEditController* c) {
  for (ParamID id = 0; id < 320; ++id) {
    ParameterInfo info{};
    // The ID is passed as an index too, which needs the two to be equal for the first 320
    // parameters.
    c->getParameterInfo(static_cast<int32>(id), info);
    const int steps = info.stepCount > 0 ? info.stepCount : 64;
    // Up to 127 steps each value is tried; above that the stride grows. With 1000 steps it is 15,
    // so k runs 0, 15, up to 990. A continuous parameter gets 65 evenly spaced points.
    for (int k = 0; k <= steps; k += std::max(1, steps / 64)) {
      const double v = static_cast<double>(k) / steps;
      const double plain = c->normalizedParamToPlain(id, v);
      String128 text{};
      ASSERT_EQ(c->getParamStringByValue(id, v, text), kResultOk);
      double back = -1;
      ASSERT_EQ(c->getParamValueByString(id, text, back), kResultOk) << id << " " << vst3::Utf16ToUtf8(text);
      // Compared as plain values, because the tolerance below is in the units the text shows.
      const double backPlain = c->normalizedParamToPlain(id, back);
      if (info.flags & kParamIsList) {
        // Choices may share a text ("(reserved)"): the value read back shows
        // the same text.
        String128 again{};
        c->getParamStringByValue(id, back, again);
        ASSERT_EQ(vst3::Utf16ToUtf8(again), vst3::Utf16ToUtf8(text)) << "param " << id;
        continue;
      }
      // Continuous values are shown with the precision their step implies.
      const double tolerance = info.stepCount > 0 ? 1e-9 : std::max(std::fabs(plain) * 1e-6, 0.006);
      ASSERT_NEAR(backPlain, plain, tolerance) << "param " << id << " text '" << vst3::Utf16ToUtf8(text) << "'";
    }
  }
}

// The locale belongs to the whole process, so a host can change it under the plug-in. Where the
// decimal sign is a comma, locale-dependent formatting and parsing would read "0.5" differently.
TEST_F(Vst3Host, ValueTextsRoundTripAlsoInACommaLocale) {
  Driver d(Create());
  ASSERT_TRUE(d.Initialize());
  ExpectTextsRoundTrip(d.controller);
  const char* commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"};
  for (const char* name : commaLocales) {
    // A null result means that the locale is not installed and the current one is unchanged. The
    // first one found is enough.
    if (std::setlocale(LC_ALL, name) == nullptr) continue;
    ExpectTextsRoundTrip(d.controller);
    // A failed ASSERT returns only from the helper, so this line still runs and later tests get
    // the "C" locale back.
    std::setlocale(LC_ALL, "C");
    return;
  }
  GTEST_LOG_(INFO) << "no comma-decimal locale installed; checked in C only";
}

TEST_F(Vst3Host, StateRoundTripsThroughANewInstance) {
  Driver a(Create());
  ASSERT_TRUE(a.Initialize());
  // Set through the controller but saved through the component, so the test also shows that both
  // work on the same values.
  a.controller->setParamNormalized(5, 0.75);
  const std::vector<uint8_t> saved = GetState(a.component);
  ASSERT_GT(saved.size(), 8u);
  EXPECT_EQ(std::string(saved.begin(), saved.begin() + 4), "KLV3");
  // The version follows the four prefix characters as four bytes, low byte first: 1, 0, 0, 0.
  EXPECT_EQ(saved[4], 1);
  EXPECT_EQ(saved[5] | saved[6] | saved[7], 0);

  Driver b(Create());
  ASSERT_TRUE(b.Initialize());
  MemoryStream in(saved);
  // A short read is not the end of the stream, so setState has to go on reading until it gets
  // nothing more.
  in.maxRead = 1;  // a stream that returns one byte per read
  ASSERT_EQ(b.component->setState(&in), kResultOk);
  EXPECT_EQ(GetState(b.component), saved);
  EXPECT_DOUBLE_EQ(b.controller->getParamNormalized(5), a.controller->getParamNormalized(5));
}

TEST_F(Vst3Host, DamagedStatesAreRefusedOrTakenNeverAFault) {
  Driver d(Create());
  ASSERT_TRUE(d.Initialize());
  d.controller->setParamNormalized(5, 0.25);
  const std::vector<uint8_t> good = GetState(d.component);
  std::vector<uint8_t> foreign = good;
  foreign[0] = 'X';
  std::vector<uint8_t> badVersion = good;
  badVersion[4] = 2;
  // Each row must be refused and must leave the state byte for byte as it was, so the rows do not
  // depend on their order.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } refused[] = {
      {"empty", {}},
      {"3 bytes", {'K', 'L', 'V'}},
      {"foreign prefix", foreign},
      {"other version", badVersion},
      {"prefix only", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
  };
  for (const auto& row : refused) {
    MemoryStream s(row.bytes);
    EXPECT_EQ(d.component->setState(&s), kResultFalse) << row.name;
    EXPECT_EQ(GetState(d.component), good) << row.name;
  }
  // 65 << 20 is 68157440 bytes, which HugeStream only claims to have, so the test allocates none
  // of them.
  HugeStream huge(int64{65} << 20);
  EXPECT_EQ(d.component->setState(&huge), kResultFalse);
  EXPECT_EQ(GetState(d.component), good);

  // A real chunk cut at every length, and random bytes behind the prefix:
  // the plug-in's own outcome, never a fault.
  for (size_t cut = 8; cut < good.size(); cut += std::max<size_t>(1, good.size() / 512)) {
    // A state under 1024 bytes is cut at each length from 8 on. A longer one is cut in strides of
    // size / 512, such as 9 bytes for 5000, which bounds the number of loads.
    MemoryStream s(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
    d.component->setState(&s);
  }
  // A fixed seed gives the same bytes in each run, so a failure can be repeated.
  std::mt19937 rng(53);
  for (int run = 0; run < 50; ++run) {
    // The valid 8 bytes are kept so that the random ones get past the prefix check and reach the
    // code that reads the contents.
    std::vector<uint8_t> bytes(good.begin(), good.begin() + 8);
    const size_t n = rng() % 4096;
    for (size_t i = 0; i < n; ++i) bytes.push_back(static_cast<uint8_t>(rng()));
    MemoryStream s(bytes);
    d.component->setState(&s);
  }
  MemoryStream s(good);
  // The same instance must still take a good state after all the damaged ones and give it back
  // unchanged.
  EXPECT_EQ(d.component->setState(&s), kResultOk);
  EXPECT_EQ(GetState(d.component), good);
}

// Counts the threads of the whole process as the Linux kernel reports them. It gives 0 when the
// file cannot be read, so compare two results and do not rely on one alone.
int ThreadCount() {
  int n = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "Threads: %d", &n) == 1) break;
    std::fclose(f);
  }
  return n;
}

TEST(Vst3Lifetime, LoadTwoInstancesUnloadAndLoadAgainLeavesNoThread) {
  // The shared Module stays loaded for the whole program. A copy of its own lets this test call
  // ModuleExit and dlclose without pulling the code from under other tests.
  const std::string copy = ::testing::TempDir() + "/KelvorinLifetime.so";
  {
    std::ifstream src(kModule, std::ios::binary);
    std::ofstream(copy, std::ios::binary) << src.rdbuf();
  }
  // Taken before the load, so threads that already run in the test program cancel out in the
  // comparisons.
  const int before = ThreadCount();
  // The last ModuleExit frees what the module kept for the process (factory,
  // logger, caches), so the leak checker finds nothing stranded by dlclose.
  for (int round = 0; round < 2; ++round) {
    void* h = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    auto entry = reinterpret_cast<ModuleEntryProc>(dlsym(h, "ModuleEntry"));
    auto exit = reinterpret_cast<ModuleExitProc>(dlsym(h, "ModuleExit"));
    auto get = reinterpret_cast<GetFactoryProc>(dlsym(h, "GetPluginFactory"));
    ASSERT_TRUE(entry(h));
    IPluginFactory* f = get();
    {
      IComponent* a = nullptr;
      IComponent* b = nullptr;
      const Uid cid = Uid::FromWords(0xF2AEE70D, 0x00DE4F4E, 0x57717A64, 0x565A4F52);
      ASSERT_EQ(f->createInstance(cid.data(), IComponent_iid.data(), reinterpret_cast<void**>(&a)), kResultOk);
      ASSERT_EQ(f->createInstance(cid.data(), IComponent_iid.data(), reinterpret_cast<void**>(&b)), kResultOk);
      // Declared inside the inner block so that both components are terminated and released before
      // the factory is released and ModuleExit runs.
      Driver da(a), db(b);
      ASSERT_TRUE(da.Initialize());
      ASSERT_TRUE(db.Initialize());
      EXPECT_GT(ThreadCount(), before);  // the executor runs
      ASSERT_TRUE(da.Start(48000, 512, kSample32));
      EventList in;
      in.NoteOn(0, 0, 60, 0.5f);
      da.Process(512, &in);
      // The destructor terminates the component but does not deactivate it, so a started one has
      // to be stopped first.
      da.Stop();
    }  // terminate and release both
    f->release();
    EXPECT_TRUE(exit());
    // Checked before dlclose, since a thread still running the module's code would lose that code
    // when it is unmapped.
    EXPECT_EQ(ThreadCount(), before) << "round " << round;
    dlclose(h);
  }
}

}  // namespace
