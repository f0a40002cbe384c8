/*
 * Gives both sides of the plug-in boundary one set of types to compile against. A host calls the
 * exported GetFactoryProc, reads class records from the factory, creates an object by its class ID
 * and reaches its other interfaces through queryInterface with the Uid constants. For each block,
 * ProcessData hands an IAudioProcessor the buffers, parameter queues, events and timing together.
 * Editing runs through IEditController and IComponentHandler, and the editor window through
 * IPlugView, IPlugFrame and IRunLoop. Apart from two small ID helpers there is no behaviour here,
 * only declarations whose order and types are binding.
 */
#pragma once
// Our declaration of the VST3 binary interface as hosts speak it on Linux
// x86-64: interface IDs, virtual-table order, structure layouts, result codes
// and constants. Written from the published interface; every ID and layout is
// pinned by tests/formats/vst3/abi_test.cpp, because a mistake that is
// consistent with itself passes our own host and fails every real one.
//
// Linux rules: methods are plain C++ virtual functions (no calling-convention
// attribute), interfaces have no virtual destructor, and an ID's four words
// are stored big-endian in order (not the COM order of Windows).

#include <cstdint>

namespace vst3 {

using int8 = char;
using uint8 = unsigned char;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;
using TBool = uint8;
using tresult = int32;
using char8 = char;
using char16 = char16_t;
using TChar = char16;
using String128 = TChar[128];
using TUID = char[16];
using FIDString = const char8*;
using TSize = int64;
using UCoord = int32;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using KnobMode = int32;
using ParamID = uint32;
using ParamValue = double;
using CtrlNumber = int16;
using TQuarterNotes = double;
using TSamples = int64;
using Sample32 = float;
using Sample64 = double;
using SampleRate = double;
using SpeakerArrangement = uint64;

// Result codes (COM compatibility is off on Linux).
enum : tresult {
  kNoInterface = -1,
  // Shares its value with kResultTrue, so a test for one also accepts the other. Success is zero:
  // a bare "if (result)" is taken on failure and on kResultFalse.
  kResultOk = 0,
  kResultTrue = 0,
  kResultFalse = 1,
  kInvalidArgument = 2,
  kNotImplemented = 3,
  kInternalError = 4,
  kNotInitialized = 5,
  kOutOfMemory = 6,
};

// The 16 bytes of an ID from its four words, each most significant byte first.
struct Uid {
  // A byte array has no alignment need, so a Uid can be compared with an ID at any address.
  uint8 bytes[16];
  static constexpr Uid FromWords(uint32 w1, uint32 w2, uint32 w3, uint32 w4) {
    Uid u{};
    const uint32 w[4] = {w1, w2, w3, w4};
    // Shifts of 24, 16, 8 and 0 pick the bytes, which makes the result independent of the
    // machine's byte order: 0x7A4D811C is stored as 7A 4D 81 1C.
    for (int i = 0; i < 4; ++i)
      for (int b = 0; b < 4; ++b) u.bytes[i * 4 + b] = static_cast<uint8>(w[i] >> (24 - 8 * b));
    return u;
  }
  // Bridges the unsigned bytes to the plain char that TUID parameters take. The pointer goes into
  // this object, so it lasts no longer than the Uid does.
  const char* data() const { return reinterpret_cast<const char*>(bytes); }
};

// IDs are compared as 16 raw bytes.
inline bool SameUid(const void* a, const Uid& b) {
  // A null ID matches nothing; any other pointer must have 16 readable bytes behind it. A string
  // comparison would not do, since IDs may contain zero bytes.
  if (a == nullptr) return false;
  const auto* p = static_cast<const uint8*>(a);
  for (int i = 0; i < 16; ++i)
    if (p[i] != b.bytes[i]) return false;
  return true;
}

// Pastes "_iid" to the interface's name, as in IComponent_iid. An inline constexpr variable is one
// object across all sources that include the header.
#define KELVORIN_VST3_IID(name, w1, w2, w3, w4) \
  inline constexpr Uid name##_iid = Uid::FromWords(w1, w2, w3, w4)

// The same four words as COM's IUnknown. Its first eight bytes are zero, so it would read as an
// empty string.
KELVORIN_VST3_IID(FUnknown, 0x00000000, 0x00000000, 0xC0000000, 0x00000046);
KELVORIN_VST3_IID(IPluginBase, 0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
KELVORIN_VST3_IID(IPluginFactory, 0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
KELVORIN_VST3_IID(IPluginFactory2, 0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
KELVORIN_VST3_IID(IPluginFactory3, 0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
KELVORIN_VST3_IID(IBStream, 0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
KELVORIN_VST3_IID(IComponent, 0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
KELVORIN_VST3_IID(IAudioProcessor, 0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
KELVORIN_VST3_IID(IProcessContextRequirements, 0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
KELVORIN_VST3_IID(IEditController, 0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
KELVORIN_VST3_IID(IMidiMapping, 0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);
KELVORIN_VST3_IID(IComponentHandler, 0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
KELVORIN_VST3_IID(IHostApplication, 0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
KELVORIN_VST3_IID(IParameterChanges, 0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
KELVORIN_VST3_IID(IParamValueQueue, 0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
KELVORIN_VST3_IID(IEventList, 0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
KELVORIN_VST3_IID(IPlugView, 0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
KELVORIN_VST3_IID(IPlugFrame, 0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
KELVORIN_VST3_IID(IRunLoop, 0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
KELVORIN_VST3_IID(IEventHandler, 0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
KELVORIN_VST3_IID(ITimerHandler, 0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
KELVORIN_VST3_IID(IPlugViewContentScaleSupport, 0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);

#undef KELVORIN_VST3_IID

// --- Constants. ---
enum : int32 { kFactoryUnicode = 16 };
// The largest int32, used as a class's cardinality to say that the number of instances has no
// limit.
inline constexpr int32 kManyInstances = 0x7FFFFFFF;
enum : int32 { kAudio = 0, kEvent = 1 };         // MediaType
enum : int32 { kInput = 0, kOutput = 1 };        // BusDirection
enum : int32 { kMain = 0, kAux = 1 };            // BusType
enum : uint32 { kDefaultActive = 1 };            // BusInfo flags
enum : int32 { kSample32 = 0, kSample64 = 1 };   // symbolic sample size
enum : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
inline constexpr uint32 kNoTail = 0;
// All bits set marks "no parameter", so a real parameter must not take this ID.
inline constexpr ParamID kNoParamId = 0xFFFFFFFF;
// An arrangement has one bit per speaker: left and right are bits 0 and 1, and the number of set
// bits is the channel count.
inline constexpr SpeakerArrangement kSpeakerStereo = 0x3;

// ParameterInfo flags.
enum : int32 {
  // Single bits to be combined: an automatable list parameter has 1 | 8 = 9.
  kParamCanAutomate = 1,
  kParamIsReadOnly = 2,
  kParamIsWrapAround = 4,
  kParamIsList = 8,
  kParamIsHidden = 16,
};

// restartComponent flags.
enum : int32 { kParamValuesChanged = 0x4, kLatencyChanged = 0x8 };

// IProcessContextRequirements flags.
enum : uint32 {
  // These bits are numbered apart from the ProcessContext state bits: tempo is 0x40 here and 0x400
  // there, while 0x400 here asks for the transport state. The two sets must not be mixed.
  kNeedProjectTimeMusic = 0x4,
  kNeedTempo = 0x40,
  kNeedTimeSignature = 0x80,
  kNeedTransportState = 0x400,
};

// ProcessContext state bits.
enum : uint32 {
  // A "Valid" bit tells whether the host filled the matching field, so tempo counts only when
  // kTempoValid is set. kPlaying is itself the information.
  kPlaying = 0x2,
  kProjectTimeMusicValid = 0x200,
  kTempoValid = 0x400,
  kTimeSigValid = 0x2000,
};

enum : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };

// MIDI controller numbers beyond the 128 control changes.
enum : int16 {
  kAfterTouch = 128,
  kPitchBend = 129,
  // One past kPitchBend, so an array of this size covers controllers 0 to 129. Program change
  // shares the value 130 and, like poly pressure, lies outside such an array.
  kCountCtrlNumber = 130,
  kCtrlProgramChange = 130,
  kCtrlPolyPressure = 131,
};

// Event types and data-event type.
enum : uint16 {
  // The enum's base type matches Event::type, which holds these values and selects the union
  // member to read.
  kNoteOnEvent = 0,
  kNoteOffEvent = 1,
  kDataEvent = 2,
  kPolyPressureEvent = 3,
  kLegacyMIDICCOutEvent = 65535,
};
enum : uint32 { kMidiSysEx = 0 };

// --- Structures (natural layout; offsets pinned by the tests). ---
struct PFactoryInfo {
  // Text of fixed size, terminator included. The fields add up to 452 bytes without padding.
  char8 vendor[64];
  char8 url[256];
  char8 email[128];
  int32 flags;
};

struct PClassInfo {
  // Raw bytes, not text: all 16 count and no terminator follows.
  TUID cid;
  int32 cardinality;
  char8 category[32];
  char8 name[64];
};

struct PClassInfo2 {
  // The first four fields repeat PClassInfo at the same offsets; the additions start at byte 116.
  TUID cid;
  int32 cardinality;
  char8 category[32];
  char8 name[64];
  uint32 classFlags;
  char8 subCategories[128];
  char8 vendor[64];
  char8 version[64];
  char8 sdkVersion[64];
};

struct PClassInfoW {
  TUID cid;
  int32 cardinality;
  char8 category[32];
  // Counted in 16-bit units, so 64 units take 128 bytes and classFlags moves to offset 180,
  // against 116 in PClassInfo2. The two category fields stay 8-bit, so this record cannot be
  // filled by copying the other whole.
  char16 name[64];
  uint32 classFlags;
  char8 subCategories[128];
  char16 vendor[64];
  char16 version[64];
  char16 sdkVersion[64];
};

struct BusInfo {
  MediaType mediaType;
  BusDirection direction;
  int32 channelCount;
  // 128 UTF-16 units, or 256 bytes, including the terminator.
  String128 name;
  BusType busType;
  uint32 flags;
};

struct RoutingInfo {
  MediaType mediaType;
  int32 busIndex;
  int32 channel;
};

struct ParameterInfo {
  ParamID id;
  String128 title;
  String128 shortTitle;
  String128 units;
  // Counts the steps between values, not the values: 0 is continuous, 1 a switch, and 3 a choice
  // of four.
  int32 stepCount;
  // On the normalized scale of 0 to 1, even for a parameter with steps. With stepCount 3, the
  // second choice is 1/3.
  ParamValue defaultNormalizedValue;
  UnitID unitId;
  int32 flags;
};

struct ProcessSetup {
  int32 processMode;
  int32 symbolicSampleSize;
  int32 maxSamplesPerBlock;
  // Four bytes of padding come before this double, which puts it at offset 16.
  SampleRate sampleRate;
};

struct AudioBusBuffers {
  int32 numChannels;
  // One bit per channel, channel 0 lowest; 0x3 marks both channels of a stereo bus as silent.
  uint64 silenceFlags;
  // ProcessData::symbolicSampleSize decides which member applies. Both are pointers to numChannels
  // channel pointers, so the layout is the same either way.
  union {
    Sample32** channelBuffers32;
    Sample64** channelBuffers64;
  };
};

struct Chord {
  uint8 keyNote;
  uint8 rootNote;
  int16 chordMask;
};

struct FrameRate {
  uint32 framesPerSecond;
  uint32 flags;
};

struct ProcessContext {
  // Holds the state bits above and is to be read before the fields they cover.
  uint32 state;
  double sampleRate;
  TSamples projectTimeSamples;
  int64 systemTime;
  TSamples continousTimeSamples;
  // Musical positions count quarter notes, not beats of the time signature: a 6/8 bar is 3.0 long.
  TQuarterNotes projectTimeMusic;
  TQuarterNotes barPositionMusic;
  TQuarterNotes cycleStartMusic;
  TQuarterNotes cycleEndMusic;
  double tempo;
  int32 timeSigNumerator;
  int32 timeSigDenominator;
  Chord chord;
  int32 smpteOffsetSubframes;
  FrameRate frameRate;
  int32 samplesToNextClock;
};

struct NoteOnEvent {
  int16 channel;
  int16 pitch;
  float tuning;
  // Velocity lies at offset 8 here but at 4 in NoteOffEvent, where tuning comes last. Reading the
  // wrong union member would therefore yield another field, not an error.
  float velocity;
  int32 length;
  int32 noteId;
};

struct NoteOffEvent {
  int16 channel;
  int16 pitch;
  float velocity;
  int32 noteId;
  float tuning;
};

struct DataEvent {
  uint32 size;
  uint32 type;
  // Points to bytes held elsewhere: copying the event copies the pointer, so data needed after the
  // call must be copied separately.
  const uint8* bytes;
};

struct PolyPressureEvent {
  int16 channel;
  int16 pitch;
  float pressure;
  int32 noteId;
};

struct LegacyMIDICCOutEvent {
  uint8 controlNumber;
  // Eight bits wide, unlike the int16 channel of the note events.
  int8 channel;
  int8 value;
  int8 value2;
};

// The union's other bodies (note expression, chord, scale) are not read or
// written here; the largest of them is 24 bytes with pointer alignment.
struct UnusedEventBody {
  uint32 a;
  int32 b;
  uint32 c;
  const void* d;
};

struct Event {
  int32 busIndex;
  int32 sampleOffset;
  TQuarterNotes ppqPosition;
  uint16 flags;
  uint16 type;
  // Begins at offset 24: the 20 bytes before it are padded because its pointers need 8-byte
  // alignment. With a 24-byte body the whole event takes 48 bytes.
  union {
    NoteOnEvent noteOn;
    NoteOffEvent noteOff;
    DataEvent data;
    PolyPressureEvent polyPressure;
    LegacyMIDICCOutEvent midiCCOut;
    UnusedEventBody unused;
  };
};

struct ViewRect {
  // Edges, not a size: left 10 and right 110 make a width of 100.
  int32 left;
  int32 top;
  int32 right;
  int32 bottom;
};

// --- Interfaces, in virtual-table order. ---
class FUnknown {
 public:
  // On success the object comes back with a reference added, which the caller must release. The
  // iid parameter is really a pointer, so its length is not checked.
  virtual tresult queryInterface(const TUID iid, void** obj) = 0;
  virtual uint32 addRef() = 0;
  // Ends the object's life when the last reference goes. Callers use this and not delete, as an
  // interface has no virtual destructor.
  virtual uint32 release() = 0;
};

class IPluginBase : public FUnknown {
 public:
  // Takes the table slot after FUnknown's three. It comes before the object's other use and is
  // paired with terminate.
  virtual tresult initialize(FUnknown* context) = 0;
  virtual tresult terminate() = 0;
};

class IPluginFactory : public FUnknown {
 public:
  virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
  virtual int32 countClasses() = 0;
  virtual tresult getClassInfo(int32 index, PClassInfo* info) = 0;
  // Both IDs are typed as strings but carry 16 raw bytes, so they call for SameUid and not a text
  // comparison.
  virtual tresult createInstance(FIDString cid, FIDString iid, void** obj) = 0;
};

class IPluginFactory2 : public IPluginFactory {
 public:
  // Appended after the methods of IPluginFactory, so a pointer to this interface also serves as
  // the older one. Inserting a method above it would shift the calls of compiled hosts.
  virtual tresult getClassInfo2(int32 index, PClassInfo2* info) = 0;
};

class IPluginFactory3 : public IPluginFactory2 {
 public:
  virtual tresult getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
  virtual tresult setHostContext(FUnknown* context) = 0;
};

class IBStream : public FUnknown {
 public:
  // A stream may deliver fewer bytes than asked, so numBytesRead has to be looked at as well as
  // the result.
  virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
  virtual tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
  // The mode is one of the kIBSeek values; the new position comes back through result.
  virtual tresult seek(int64 pos, int32 mode, int64* result) = 0;
  virtual tresult tell(int64* pos) = 0;
};

class IComponent : public IPluginBase {
 public:
  virtual tresult getControllerClassId(TUID classId) = 0;
  virtual tresult setIoMode(IoMode mode) = 0;
  virtual int32 getBusCount(MediaType type, BusDirection dir) = 0;
  virtual tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
  virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
  virtual tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
  virtual tresult setActive(TBool state) = 0;
  virtual tresult setState(IBStream* state) = 0;
  virtual tresult getState(IBStream* state) = 0;
};

// ProcessData holds only pointers to these two, so declaring their names is enough at this point.
class IParameterChanges;
class IEventList;

struct ProcessData {
  int32 processMode;
  int32 symbolicSampleSize;
  int32 numSamples;
  int32 numInputs;
  int32 numOutputs;
  // The five int32 fields take 20 bytes and padding brings this pointer to offset 24. The buffers
  // belong to the host and are good for the current process call.
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  IParameterChanges* inputParameterChanges;
  IParameterChanges* outputParameterChanges;
  IEventList* inputEvents;
  IEventList* outputEvents;
  // May be null when the host has no timing to give, so it needs a test before its state bits are
  // read.
  ProcessContext* processContext;
};

// Derives from FUnknown separately from IComponent. An object with both has two distinct interface
// pointers, and queryInterface must return the one that fits the ID.
class IAudioProcessor : public FUnknown {
 public:
  virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                     int32 numOuts) = 0;
  virtual tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
  virtual tresult canProcessSampleSize(int32 symbolicSampleSize) = 0;
  virtual uint32 getLatencySamples() = 0;
  virtual tresult setupProcessing(ProcessSetup& setup) = 0;
  virtual tresult setProcessing(TBool state) = 0;
  virtual tresult process(ProcessData& data) = 0;
  virtual uint32 getTailSamples() = 0;
};

class IProcessContextRequirements : public FUnknown {
 public:
  virtual uint32 getProcessContextRequirements() = 0;
};

class IComponentHandler;
class IPlugView;

class IEditController : public IPluginBase {
 public:
  virtual tresult setComponentState(IBStream* state) = 0;
  // Has the same signature as IComponent::setState. In a class that implements both interfaces,
  // one override serves both calls and cannot tell them apart.
  virtual tresult setState(IBStream* state) = 0;
  virtual tresult getState(IBStream* state) = 0;
  virtual int32 getParameterCount() = 0;
  virtual tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
  // The array parameter is really a pointer, so sizeof does not give the buffer's size; the limit
  // of 128 units, terminator included, is the callee's to keep.
  virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
  virtual tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
  virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
  virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
  virtual ParamValue getParamNormalized(ParamID id) = 0;
  virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
  virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
  virtual IPlugView* createView(FIDString name) = 0;
};

class IMidiMapping : public FUnknown {
 public:
  // The answer has two parts: the result says whether the controller is mapped, and id is
  // meaningful only if it is.
  virtual tresult getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber midiControllerNumber,
                                              ParamID& id) = 0;
};

class IComponentHandler : public FUnknown {
 public:
  // Opens a gesture that performEdit fills and endEdit closes with the same ID, so a host can
  // record it as one change.
  virtual tresult beginEdit(ParamID id) = 0;
  virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
  virtual tresult endEdit(ParamID id) = 0;
  // Takes the restart flags combined: changed values and changed latency together are 0x4 | 0x8 =
  // 0xC.
  virtual tresult restartComponent(int32 flags) = 0;
};

class IHostApplication : public FUnknown {
 public:
  virtual tresult getName(String128 name) = 0;
  // Here the IDs are not const, unlike in queryInterface, so the constant Uids have to be copied
  // into a TUID or cast.
  virtual tresult createInstance(TUID cid, TUID iid, void** obj) = 0;
};

class IParamValueQueue : public FUnknown {
 public:
  virtual ParamID getParameterId() = 0;
  virtual int32 getPointCount() = 0;
  // The offset counts samples from the start of the block, and the value is normalized.
  virtual tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
  virtual tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
};

class IParameterChanges : public FUnknown {
 public:
  virtual int32 getParameterCount() = 0;
  // The queue belongs to the list and comes without an added reference, so the caller does not
  // release it.
  virtual IParamValueQueue* getParameterData(int32 index) = 0;
  virtual IParamValueQueue* addParameterData(const ParamID& id, int32& index) = 0;
};

class IEventList : public FUnknown {
 public:
  virtual int32 getEventCount() = 0;
  // Fills the caller's Event, but a data event's bytes still point into storage it does not own.
  virtual tresult getEvent(int32 index, Event& e) = 0;
  virtual tresult addEvent(Event& e) = 0;
};

// The view and its frame name each other, so one of them must be declared ahead.
class IPlugFrame;

class IPlugView : public FUnknown {
 public:
  virtual tresult isPlatformTypeSupported(FIDString type) = 0;
  // The type string says what parent stands for, so it has to be checked before the pointer is
  // used.
  virtual tresult attached(void* parent, FIDString type) = 0;
  virtual tresult removed() = 0;
  virtual tresult onWheel(float distance) = 0;
  virtual tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
  virtual tresult onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
  virtual tresult getSize(ViewRect* size) = 0;
  virtual tresult onSize(ViewRect* newSize) = 0;
  virtual tresult onFocus(TBool state) = 0;
  // Gives the view the frame through which it asks for a new size; a null frame takes it away
  // again.
  virtual tresult setFrame(IPlugFrame* frame) = 0;
  virtual tresult canResize() = 0;
  virtual tresult checkSizeConstraint(ViewRect* rect) = 0;
};

// Implemented by the view, optional: the host's content scale.
class IPlugViewContentScaleSupport : public FUnknown {
 public:
  virtual tresult setContentScaleFactor(float factor) = 0;
};

class IPlugFrame : public FUnknown {
 public:
  // The view's request to its host, which may refuse. The view takes on the new size when the host
  // calls onSize.
  virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

class IEventHandler : public FUnknown {
 public:
  virtual void onFDIsSet(int fd) = 0;
};

class ITimerHandler : public FUnknown {
 public:
  virtual void onTimer() = 0;
};

class IRunLoop : public FUnknown {
 public:
  // Lets a plug-in have its descriptors and timers served by the host's loop instead of running
  // its own. The handler pointer is the key for unregistering, so a handler must be unregistered
  // before it is destroyed.
  virtual tresult registerEventHandler(IEventHandler* handler, int fd) = 0;
  virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
  virtual tresult registerTimer(ITimerHandler* handler, uint64 milliseconds) = 0;
  virtual tresult unregisterTimer(ITimerHandler* handler) = 0;
};

// Exported by the module (C linkage).
using GetFactoryProc = IPluginFactory* (*)();
using ModuleEntryProc = bool (*)(void*);
using ModuleExitProc = bool (*)();

}  // namespace vst3
