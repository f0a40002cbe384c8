// The contract with every VST3 host: each interface ID's 16 bytes and each
// structure's size and member offsets as hosts measure them on Linux x86-64.
// Our own host shares these declarations, so only this table catches a
// mistake that is consistent with itself.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "formats/vst3/vst3_abi.h"
#include "formats/vst3/vst3_factory.h"

using namespace vst3;

namespace {

// Prints the bytes in memory order without regrouping them into words, so the text shows exactly
// what a host compares.
std::string Hex(const Uid& u) {
  std::string out;
  char b[4];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(b, sizeof b, "%02X", u.bytes[i]);
    out += b;
  }
  return out;
}

}  // namespace

// A host asks for an interface by passing these 16 raw bytes to queryInterface, so an ID with the
// right words in the wrong byte order matches nothing. On Linux each 32-bit word is stored with
// its high byte first: the first word of IPluginBase, 0x22888DDB, begins with byte 22. Windows
// uses the COM layout, which stores the leading fields low byte first.
TEST(Vst3Abi, InterfaceIdsAreTheLinuxBytes) {
  const struct {
    const char* name;
    Uid id;
    const char* bytes;
  } table[] = {
      {"FUnknown", FUnknown_iid, "0000000000000000C000000000000046"},
      {"IPluginBase", IPluginBase_iid, "22888DDB156E45AE8358B34808190625"},
      {"IPluginFactory", IPluginFactory_iid, "7A4D811C52114A1FAED9D2EE0B43BF9F"},
      {"IPluginFactory2", IPluginFactory2_iid, "0007B650F24B4C0BA464EDB9F00B2ABB"},
      {"IPluginFactory3", IPluginFactory3_iid, "4555A2ABC1234E579B12291036878931"},
      {"IBStream", IBStream_iid, "C3BF6EA2309947529B6BF9901EE33E9B"},
      {"IComponent", IComponent_iid, "E831FF31F2D54301928EBBEE25697802"},
      {"IAudioProcessor", IAudioProcessor_iid, "42043F99B7DA453CA569E79D9AAEC33D"},
      {"IProcessContextRequirements", IProcessContextRequirements_iid, "2A654303EF764E3D95B5FE83730EF6D0"},
      {"IEditController", IEditController_iid, "DCD7BBE37742448DA874AACC979C759E"},
      {"IMidiMapping", IMidiMapping_iid, "DF0FF9F749B74669B63AB7327ADBF5E5"},
      {"IComponentHandler", IComponentHandler_iid, "93A0BEA30BD045DB8E890B0CC1E46AC6"},
      {"IHostApplication", IHostApplication_iid, "58E595CCDB2D49698B6AAF8C36A664E5"},
      {"IParameterChanges", IParameterChanges_iid, "A47796630BB64A56B44384A8466FEB9D"},
      {"IParamValueQueue", IParamValueQueue_iid, "01263A18ED074F6F98C9D3564686F9BA"},
      {"IEventList", IEventList_iid, "3A2C4214346349FEB2C4F397B9695A44"},
      {"IPlugView", IPlugView_iid, "5BC32507D06049EAA6151B522B755B29"},
      {"IPlugFrame", IPlugFrame_iid, "367FAF01AFA946938D4DA2A0ED0882A3"},
      {"IRunLoop", IRunLoop_iid, "18C3536697764F1A9C5B83857A871389"},
      {"IEventHandler", IEventHandler_iid, "561E65C913A0496F813A2C35654D7983"},
      {"ITimerHandler", ITimerHandler_iid, "10BDD94F41424774821FAD8FECA72CA9"},
      {"IPlugViewContentScaleSupport", IPlugViewContentScaleSupport_iid, "65ED96908AC445258AADEF7A72EA703F"},
      // The class ID: the same four words, not in the COM order.
      {"Kelvorin class", kKelvorinClassId, "F2AEE70D00DE4F4E57717A64565A4F52"},
  };
  for (const auto& row : table) EXPECT_EQ(Hex(row.id), row.bytes) << row.name;
}

// Host and plugin pass these structures by pointer, so both sides must agree on every byte. The
// sizes follow from the last member and the alignment: PFactoryInfo ends with a 4-byte flags at
// 448, giving 452, while ProcessContext ends at 108 and is padded to 112 because its doubles need
// 8-byte alignment. The interface row must be 8, the size of the virtual table pointer alone; a
// data member added to an interface would change it.
TEST(Vst3Abi, StructureSizesAndAlignments) {
  const struct {
    const char* name;
    size_t size, align, wantSize, wantAlign;
  } table[] = {
      {"PFactoryInfo", sizeof(PFactoryInfo), alignof(PFactoryInfo), 452, 4},
      {"PClassInfo", sizeof(PClassInfo), alignof(PClassInfo), 116, 4},
      {"PClassInfo2", sizeof(PClassInfo2), alignof(PClassInfo2), 440, 4},
      {"PClassInfoW", sizeof(PClassInfoW), alignof(PClassInfoW), 696, 4},
      {"BusInfo", sizeof(BusInfo), alignof(BusInfo), 276, 4},
      {"RoutingInfo", sizeof(RoutingInfo), alignof(RoutingInfo), 12, 4},
      {"ParameterInfo", sizeof(ParameterInfo), alignof(ParameterInfo), 792, 8},
      {"ProcessSetup", sizeof(ProcessSetup), alignof(ProcessSetup), 24, 8},
      {"AudioBusBuffers", sizeof(AudioBusBuffers), alignof(AudioBusBuffers), 24, 8},
      {"ProcessData", sizeof(ProcessData), alignof(ProcessData), 80, 8},
      {"ProcessContext", sizeof(ProcessContext), alignof(ProcessContext), 112, 8},
      {"Chord", sizeof(Chord), alignof(Chord), 4, 2},
      {"FrameRate", sizeof(FrameRate), alignof(FrameRate), 8, 4},
      {"Event", sizeof(Event), alignof(Event), 48, 8},
      {"NoteOnEvent", sizeof(NoteOnEvent), alignof(NoteOnEvent), 20, 4},
      {"NoteOffEvent", sizeof(NoteOffEvent), alignof(NoteOffEvent), 16, 4},
      {"DataEvent", sizeof(DataEvent), alignof(DataEvent), 16, 8},
      {"PolyPressureEvent", sizeof(PolyPressureEvent), alignof(PolyPressureEvent), 12, 4},
      {"LegacyMIDICCOutEvent", sizeof(LegacyMIDICCOutEvent), alignof(LegacyMIDICCOutEvent), 4, 1},
      {"ViewRect", sizeof(ViewRect), alignof(ViewRect), 16, 4},
      {"String128", sizeof(String128), alignof(String128), 256, 2},
      {"TUID", sizeof(TUID), alignof(TUID), 16, 1},
      {"interface pointer", sizeof(IComponent), alignof(IComponent), 8, 8},
  };
  for (const auto& row : table) {
    EXPECT_EQ(row.size, row.wantSize) << row.name;
    EXPECT_EQ(row.align, row.wantAlign) << row.name;
  }
}

// Builds one table row. The # operator turns the type and member into string literals that join
// with the dot, so KV_OFFSET(BusInfo, name, 12) is labelled "BusInfo.name". The offset is computed
// by the compiler, and the wanted number is written by hand so that it does not follow a change in
// the declaration.
#define KV_OFFSET(type, member, want) {#type "." #member, offsetof(type, member), want}

// Sizes alone miss two members of equal size that trade places; offsets catch that. Several values
// depend on padding: in ProcessData, numOutputs ends at 20 but the pointer inputs starts at 24,
// and in Event, type ends at 20 while the payload starts at 24. Members with the same offset share
// storage, as channelBuffers32 and channelBuffers64 do at 16, and as noteOn, data and midiCCOut do
// at 24.
TEST(Vst3Abi, MemberOffsets) {
  const struct {
    const char* name;
    size_t offset, want;
  } table[] = {
      KV_OFFSET(PFactoryInfo, url, 64), KV_OFFSET(PFactoryInfo, email, 320), KV_OFFSET(PFactoryInfo, flags, 448),
      KV_OFFSET(PClassInfo, cardinality, 16), KV_OFFSET(PClassInfo, category, 20), KV_OFFSET(PClassInfo, name, 52),
      KV_OFFSET(PClassInfo2, classFlags, 116), KV_OFFSET(PClassInfo2, subCategories, 120),
      KV_OFFSET(PClassInfo2, vendor, 248), KV_OFFSET(PClassInfo2, version, 312),
      KV_OFFSET(PClassInfo2, sdkVersion, 376),
      KV_OFFSET(PClassInfoW, name, 52), KV_OFFSET(PClassInfoW, classFlags, 180),
      KV_OFFSET(PClassInfoW, subCategories, 184), KV_OFFSET(PClassInfoW, vendor, 312),
      KV_OFFSET(PClassInfoW, version, 440), KV_OFFSET(PClassInfoW, sdkVersion, 568),
      KV_OFFSET(BusInfo, direction, 4), KV_OFFSET(BusInfo, channelCount, 8), KV_OFFSET(BusInfo, name, 12),
      KV_OFFSET(BusInfo, busType, 268), KV_OFFSET(BusInfo, flags, 272),
      KV_OFFSET(RoutingInfo, busIndex, 4), KV_OFFSET(RoutingInfo, channel, 8),
      KV_OFFSET(ParameterInfo, title, 4), KV_OFFSET(ParameterInfo, shortTitle, 260),
      KV_OFFSET(ParameterInfo, units, 516), KV_OFFSET(ParameterInfo, stepCount, 772),
      KV_OFFSET(ParameterInfo, defaultNormalizedValue, 776), KV_OFFSET(ParameterInfo, unitId, 784),
      KV_OFFSET(ParameterInfo, flags, 788),
      KV_OFFSET(ProcessSetup, symbolicSampleSize, 4), KV_OFFSET(ProcessSetup, maxSamplesPerBlock, 8),
      KV_OFFSET(ProcessSetup, sampleRate, 16),
      KV_OFFSET(AudioBusBuffers, silenceFlags, 8), KV_OFFSET(AudioBusBuffers, channelBuffers32, 16),
      KV_OFFSET(AudioBusBuffers, channelBuffers64, 16),
      KV_OFFSET(ProcessData, symbolicSampleSize, 4), KV_OFFSET(ProcessData, numSamples, 8),
      KV_OFFSET(ProcessData, numInputs, 12), KV_OFFSET(ProcessData, numOutputs, 16),
      KV_OFFSET(ProcessData, inputs, 24), KV_OFFSET(ProcessData, outputs, 32),
      KV_OFFSET(ProcessData, inputParameterChanges, 40), KV_OFFSET(ProcessData, outputParameterChanges, 48),
      KV_OFFSET(ProcessData, inputEvents, 56), KV_OFFSET(ProcessData, outputEvents, 64),
      KV_OFFSET(ProcessData, processContext, 72),
      KV_OFFSET(ProcessContext, sampleRate, 8), KV_OFFSET(ProcessContext, projectTimeSamples, 16),
      KV_OFFSET(ProcessContext, systemTime, 24), KV_OFFSET(ProcessContext, continousTimeSamples, 32),
      KV_OFFSET(ProcessContext, projectTimeMusic, 40), KV_OFFSET(ProcessContext, barPositionMusic, 48),
      KV_OFFSET(ProcessContext, cycleStartMusic, 56), KV_OFFSET(ProcessContext, cycleEndMusic, 64),
      KV_OFFSET(ProcessContext, tempo, 72), KV_OFFSET(ProcessContext, timeSigNumerator, 80),
      KV_OFFSET(ProcessContext, timeSigDenominator, 84), KV_OFFSET(ProcessContext, chord, 88),
      KV_OFFSET(ProcessContext, smpteOffsetSubframes, 92), KV_OFFSET(ProcessContext, frameRate, 96),
      KV_OFFSET(ProcessContext, samplesToNextClock, 104),
      KV_OFFSET(Chord, rootNote, 1), KV_OFFSET(Chord, chordMask, 2), KV_OFFSET(FrameRate, flags, 4),
      KV_OFFSET(Event, sampleOffset, 4), KV_OFFSET(Event, ppqPosition, 8), KV_OFFSET(Event, flags, 16),
      KV_OFFSET(Event, type, 18), KV_OFFSET(Event, noteOn, 24), KV_OFFSET(Event, data, 24),
      KV_OFFSET(Event, midiCCOut, 24),
      KV_OFFSET(NoteOnEvent, pitch, 2), KV_OFFSET(NoteOnEvent, tuning, 4), KV_OFFSET(NoteOnEvent, velocity, 8),
      KV_OFFSET(NoteOnEvent, length, 12), KV_OFFSET(NoteOnEvent, noteId, 16),
      KV_OFFSET(NoteOffEvent, pitch, 2), KV_OFFSET(NoteOffEvent, velocity, 4), KV_OFFSET(NoteOffEvent, noteId, 8),
      KV_OFFSET(NoteOffEvent, tuning, 12),
      KV_OFFSET(DataEvent, type, 4), KV_OFFSET(DataEvent, bytes, 8),
      KV_OFFSET(PolyPressureEvent, pitch, 2), KV_OFFSET(PolyPressureEvent, pressure, 4),
      KV_OFFSET(PolyPressureEvent, noteId, 8),
      KV_OFFSET(LegacyMIDICCOutEvent, channel, 1), KV_OFFSET(LegacyMIDICCOutEvent, value, 2),
      KV_OFFSET(LegacyMIDICCOutEvent, value2, 3),
      KV_OFFSET(ViewRect, top, 4), KV_OFFSET(ViewRect, right, 8), KV_OFFSET(ViewRect, bottom, 12),
  };
  for (const auto& row : table) EXPECT_EQ(row.offset, row.want) << row.name;
}

// The virtual-table slot of a method: call slot n of an object's table
// directly, as a host does, and see which method answers.
namespace {

// On Linux x86-64 an object with virtual methods starts with a pointer to its table of function
// addresses, and a method takes the object as a hidden first argument. That lets a slot be called
// as a plain function with obj in front. The cast to Fn is unchecked, so Fn must match the
// method's return type and arguments, with a reference parameter written as a pointer. An index
// past the last method reads beyond the table.
template <typename Fn, typename Obj, typename... Args>
auto CallSlot(Obj* obj, int slot, Args... args) {
  void** table = *reinterpret_cast<void***>(obj);
  return reinterpret_cast<Fn>(table[slot])(obj, args...);
}

// Each override stores its own slot number and returns 0: the assignment binds tighter than the
// comma, so the value after the comma is what is returned. Slots 0 to 2 are the FUnknown methods
// and 3 to 10 those of IAudioProcessor. The probe lives on the stack and is not reference counted;
// addRef and release only record the call.
struct SlotProbe final : IAudioProcessor {
  // The value -1 is no slot number, so it means that no method has answered yet.
  int called = -1;
  tresult queryInterface(const TUID, void**) override { return called = 0, 0; }
  uint32 addRef() override { return called = 1, 0; }
  uint32 release() override { return called = 2, 0; }
  tresult setBusArrangements(SpeakerArrangement*, int32, SpeakerArrangement*, int32) override { return called = 3, 0; }
  tresult getBusArrangement(BusDirection, int32, SpeakerArrangement&) override { return called = 4, 0; }
  tresult canProcessSampleSize(int32) override { return called = 5, 0; }
  uint32 getLatencySamples() override { return called = 6, 0; }
  tresult setupProcessing(ProcessSetup&) override { return called = 7, 0; }
  tresult setProcessing(TBool) override { return called = 8, 0; }
  tresult process(ProcessData&) override { return called = 9, 0; }
  uint32 getTailSamples() override { return called = 10, 0; }
};

}  // namespace

// The three slots are those of getLatencySamples, process and getTailSamples. A virtual method
// added or removed ahead of one of them moves its number, and the host's call would then land in a
// different method. A virtual destructor counts as well, since it takes two slots in this table
// layout.
TEST(Vst3Abi, AudioProcessorSlotsAreInDeclarationOrder) {
  SlotProbe probe;
  for (int slot : {6, 9, 10}) {
    // Cleared before each call, so the number left by the previous slot cannot stand in for an
    // answer.
    probe.called = -1;
    // process takes an argument, so it needs a function type of its own; the other two slots take
    // none and return uint32. Its ProcessData reference is passed as an address, which is how a
    // reference travels in this calling convention.
    if (slot == 9) {
      ProcessData d{};
      CallSlot<tresult (*)(SlotProbe*, ProcessData*)>(&probe, slot, &d);
    } else {
      CallSlot<uint32 (*)(SlotProbe*)>(&probe, slot);
    }
    EXPECT_EQ(probe.called, slot);
  }
}
