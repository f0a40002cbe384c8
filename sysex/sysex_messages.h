#pragma once
// The TX81Z's system-exclusive messages: one classifier for everything
// received (the only place where incoming byte patterns are tested), the
// checksum rule, and one builder for every message the program sends.
//
// Stateless: every function may run on any thread (in this program the UI
// thread). Nothing here reads outside the bytes it is given.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vzor {

using SysExMessage = std::vector<uint8_t>;

enum class Tx81zMessageKind : uint8_t {
  NotTx81z = 0, Unsupported = 1, VcedParam = 2, AcedParam = 3, PcedParam = 4, EffectParam = 5,
  PmemBulk = 6, PcedBulk = 7, SysParam = 8, ProgramTableBulk = 9, EffectBulk = 10, SysSetupBulk = 11,
  OctaveTuningBulk = 12, FullTuningBulk = 13, ProgramTableEntry = 14, MicroTuneParam = 15,
  RemoteSwitch = 16, VcedBulk = 17, VmemBulk = 18, AcedBulk = 19,
};

struct SysExClassification {
  Tx81zMessageKind kind = Tx81zMessageKind::NotTx81z;
  int32_t channel = 0;
  int32_t param = -1;
  int32_t value = 0;
  int32_t table = -1;             // micro-tune changes: 0 octave, 1 full
  const uint8_t* data = nullptr;  // first data byte of a bulk, inside the caller's message
  bool checksumOk = false;
};

// The universal bulk headers ("LM" and two blanks).
inline constexpr std::string_view kHeaderPmem = "LM  8976PM";
inline constexpr std::string_view kHeaderPced = "LM  8976PE";
inline constexpr std::string_view kHeaderSysSetup = "LM  8976S0";
inline constexpr std::string_view kHeaderProgramTable = "LM  8976S1";
inline constexpr std::string_view kHeaderEffect = "LM  8976S2";
inline constexpr std::string_view kHeaderOctaveTuning = "LM  MCRTE0";
inline constexpr std::string_view kHeaderFullTuning = "LM  MCRTE1";
inline constexpr std::string_view kHeaderAced = "LM  8976AE";

struct LmBulkFormat {
  std::string_view header;
  size_t messageSize;
  uint8_t lengthHigh, lengthLow;
  size_t dataSize;
  Tx81zMessageKind kind;
};
// S0, S2, MCRTE0, MCRTE1.
extern const LmBulkFormat kLmBulkFormats[4];

// The data size the bulk of a kind carries (0 for kinds without data).
size_t BulkDataSize(Tx81zMessageKind kind);

// Never fails; the result's data points into bytes, which must outlive it.
SysExClassification ClassifySysEx(const uint8_t* bytes, size_t size);

// Seven-bit two's complement of the sum; 0 for count 0.
uint8_t Tx81zChecksum(const uint8_t* bytes, size_t count);
bool VerifySysExChecksum(const uint8_t* bytes, size_t count, uint8_t checksum);

// Builders. The channel is masked with 0F, parameter numbers and values
// with 7F; bulk data is copied as given (the encoders deliver seven bits).
SysExMessage BuildVmemRequest(int channel);
SysExMessage BuildLmRequest(int channel, std::string_view header);
SysExMessage BuildAcedRequest(int channel);
SysExMessage BuildEffectRequest(int channel);
SysExMessage BuildMicroTuneRequest(int channel, bool full);
SysExMessage BuildPmemRequest(int channel);
SysExMessage BuildProgramTableRequest(int channel);
SysExMessage BuildLmBulk(int channel, std::string_view header, const uint8_t* data, size_t count);
SysExMessage BuildAcedBulk(int channel, const uint8_t (&data)[23]);
SysExMessage BuildPcedBulk(int channel, const uint8_t (&data)[110]);
SysExMessage BuildPmemBulk(int channel, const uint8_t (&data)[2432]);
SysExMessage BuildVcedBulk(int channel, const uint8_t (&data)[93]);
SysExMessage BuildVmemBulk(int channel, const uint8_t (&data)[4096]);
SysExMessage BuildPcedParamChange(int channel, int param, int value);
SysExMessage BuildVcedParamChange(int channel, int param, int value);
SysExMessage BuildOperatorMaskChange(int channel, int mask);
SysExMessage BuildAcedParamChange(int channel, int param, int value);
SysExMessage BuildSysParamChange(int channel, int param, int value);
SysExMessage BuildMemoryProtectChange(int channel, bool on);
// The program table's entry for program change 128, which selects the mode
// the unit starts in.
inline constexpr int kProgram128Index = 127;
SysExMessage BuildProgramTableEntryChange(int channel, int index, int value);
SysExMessage BuildRemoteSwitch(int channel, int key, bool pressed);

}  // namespace vzor
