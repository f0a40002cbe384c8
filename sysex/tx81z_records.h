#pragma once
// The byte records inside the TX81Z's bulks and inside a Performance file,
// and the codecs between them and the program's own structures.
//
// Records are seven-bit data. Every decoder takes (pointer, size), checks the
// size before anything else, never reads outside it, checks every range
// before it writes, and on failure leaves its output exactly as it was
// (DecodePmemBulk alone keeps invalid slots, by design). Stateless: any
// thread; a caller writing into the plug-in's model holds stateMutex.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/voice_params.h"
#include "performance/performance_state.h"
#include "performance/program_change_table.h"

namespace vzor {

inline constexpr size_t kVcedBytes = 93;
inline constexpr size_t kAcedBytes = 23;
inline constexpr size_t kVmemRecordBytes = 128;
inline constexpr size_t kVmemBankBytes = 4096;
inline constexpr size_t kPcedBytes = 110;
inline constexpr size_t kPmemRecordBytes = 76;
inline constexpr size_t kPmemBankBytes = 2432;
inline constexpr size_t kProgramTableBytes = 256;
inline constexpr size_t kSysSetupBytes = 27;
inline constexpr size_t kPerformanceDataBytes = 1281;
inline constexpr int kVoiceNameLength = 10;

// Whether every byte is a data byte (below 0x80).
bool AllSevenBit(const uint8_t* bytes, size_t count);

bool DecodePced(const uint8_t* bytes, size_t size, PcedRecord& out);
bool DecodePmemRecord(const uint8_t* bytes, size_t size, PcedRecord& out);
// clampCount (may be null) counts values brought into their range.
bool DecodeVmemRecord(const uint8_t* bytes, size_t size, VoiceParams& out, int* clampCount);
// Succeeds for any 2432 seven-bit bytes: a record that fails keeps the
// default record with its slot marked invalid.
bool DecodePmemBulk(PerformanceBank& out, const uint8_t* bytes, size_t size);
bool DecodeVmemBulk(InternalVoiceBank& out, const uint8_t* bytes, size_t size, int* clampCount);
bool DecodeProgramTable(ProgramChangeTable& out, const uint8_t* bytes, size_t size);

// Names are up to ten characters, blank padded, masked to seven bits.
void EncodeVcedAced(const VoiceParams& voice, std::string_view name, uint8_t (&vced)[kVcedBytes],
                    uint8_t (&aced)[kAcedBytes]);
void EncodeVmemRecord(const VoiceParams& voice, std::string_view name, uint8_t* out128);
void EncodeVmemBank(const VoiceParams (&voices)[32], const std::string_view (&names)[32],
                    uint8_t (&out)[kVmemBankBytes]);
// False unless the record suits the unit (ArePerformancePartsValid with 8).
bool EncodePced(const PcedRecord& record, uint8_t (&out)[kPcedBytes]);
bool EncodePmemRecord(const PcedRecord& record, uint8_t (&out)[kPmemRecordBytes]);
void EncodeProgramTable(const uint8_t (&entries)[128], uint8_t (&out)[kProgramTableBytes]);
// The data array of a Performance file; false for an invalid state.
bool EncodePerformanceData(const PerformanceState& state, uint8_t (&out)[kPerformanceDataBytes]);

}  // namespace vzor
