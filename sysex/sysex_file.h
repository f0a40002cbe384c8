#pragma once
// SysEx files: TX81Z messages written as a Standard MIDI File, files split
// into their SysEx messages (raw dumps, Standard MIDI Files), and the voices
// and Performances a file holds, bare bank records without framing included.
//
// Files come from outside: every length, offset and variable-length number
// is checked before it is used and nothing is read past the caller's bytes;
// a malformed file gives fewer messages, never an error. Stateless: any
// thread (the preset operations call them on the UI thread).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/voice_params.h"
#include "performance/performance_state.h"
#include "sysex/sysex_messages.h"

namespace vzor {

struct SysExFileVoice {
  std::string name;
  int32_t slot = -1;  // 0..31 in a VMEM bulk, else -1
  VoiceParams values{};
};

struct SysExFilePerformance {
  std::string name;
  int32_t slot = -1;  // 0..23 in a PMEM bulk, else -1
  PcedRecord record;
};

struct SysExFileContents {
  std::vector<SysExFileVoice> voices;
  std::vector<SysExFilePerformance> performances;
  bool hasVmem = false;
  std::vector<uint8_t> vmemImage = std::vector<uint8_t>(4096, 0);  // the last decoded VMEM bulk's data
  int32_t messages = 0;  // SysEx messages examined
  int32_t used = 0;      // messages decoded into voices or Performances (ACED bulks included)
  int32_t rejected = 0;  // voice or Performance bulks with a bad checksum or undecodable data
  int32_t clamped = 0;   // voice values brought into range
  int32_t headerless = 0;
  bool headerlessMark = false;
  int32_t records = 0;  // records of headerless bank data
};

// Format 0, one track, 480 ticks a quarter note; the messages half a second
// apart, each as an F0 event. Messages without F0 ... F7 are left out.
std::vector<uint8_t> WriteSysExMidiFile(const std::vector<SysExMessage>& messages);

// A Standard MIDI File when it starts with "MThd", else a raw dump.
std::vector<SysExMessage> SplitSysExFile(const uint8_t* bytes, size_t size);
// The complete F0 ... F7 messages of a raw dump.
std::vector<SysExMessage> SplitRawSysEx(const uint8_t* bytes, size_t size);
// The complete SysEx messages of every track, in file order.
std::vector<SysExMessage> ReadSysExMidiFile(const uint8_t* bytes, size_t size);

SysExFileContents DecodeSysExFile(const uint8_t* bytes, size_t size);
SysExFileContents DecodeSysExMessages(const std::vector<SysExMessage>& messages);
// Bare VMEM records (128 bytes each), else bare PMEM records (76 bytes).
bool DecodeHeaderlessBank(const uint8_t* bytes, size_t size, SysExFileContents& out);
bool DecodeVmemRecords(const uint8_t* bytes, size_t size, SysExFileContents& out);
bool DecodePmemRecords(const uint8_t* bytes, size_t size, SysExFileContents& out);

// The Standard MIDI File's variable-length quantity and big-endian 32 bits.
void AppendVarLen(std::vector<uint8_t>& out, uint32_t value);
void AppendBigEndian32(std::vector<uint8_t>& out, uint32_t value);

}  // namespace vzor
