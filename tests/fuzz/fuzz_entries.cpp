/*
 * Runs arbitrary bytes through the decoders and file readers and aborts as soon as one breaks a
 * promise. Most entries take one path: fill the output with a known byte pattern, decode, and on
 * failure demand that the pattern survived; on success they encode the result and decode that
 * encoding again. The document readers go further and demand a valid Performance. FindEntry picks
 * an entry by name from kTargets, which also lists entries defined elsewhere. The entries here
 * keep nothing of their own between calls, so an input needs no earlier one to be set up.
 */
#include "fuzz_entries.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "performance/table_file.h"
#include "sysex/performance_file.h"
#include "sysex/sysex_file.h"
#include "sysex/sysex_messages.h"
#include "sysex/tx81z_records.h"

namespace fuzz {

// Aborts instead of exiting, because libFuzzer treats the signal as a crash and keeps the input
// that caused it.
[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "fuzz property broken: %s\n", what);
  std::abort();
}
// Stays active in every build, unlike assert. That matters because many callers put the encode and
// decode calls inside the condition itself.
void Require(bool ok, const char* what) {
  if (!ok) Broken(what);
}

namespace {

using namespace vzor;

// Overwrites the whole object representation, padding included, so T must not own memory: its
// destructor would later follow 0xA5 pointers. For an array argument T is the array type, so
// sizeof covers the whole table and not a pointer.
template <typename T>
void FillSentinel(T& value) {
  std::memset(static_cast<void*>(&value), 0xA5, sizeof value);
}
template <typename T>
bool IsSentinel(const T& value) {
  const auto* b = reinterpret_cast<const uint8_t*>(&value);
  for (size_t i = 0; i < sizeof value; ++i) {
    if (b[i] != 0xA5) return false;
  }
  return true;
}

void Classify(const uint8_t* data, size_t size) {
  // A null data pointer means there is no bulk payload to check, and the input ends here without a
  // complaint.
  const SysExClassification c = ClassifySysEx(data, size);
  if (!c.data) return;
  // Read every byte the data pointer promises for the kind.
  const size_t count = BulkDataSize(c.kind);
  Require(count > 0, "bulk without a data size");
  // The pointer must leave room for the full count: in a message of 10 bytes with a count of 4,
  // data may start at offset 6 at the latest. This runs before the bytes are read.
  Require(c.data >= data && c.data + count <= data + size, "data outside the message");
  unsigned sum = 0;
  for (size_t i = 0; i < count; ++i) sum += c.data[i];
  // The volatile store keeps the compiler from dropping the loop above as unused, so a memory
  // checker really sees the reads.
  volatile unsigned sink = sum;
  (void)sink;
}

void Pced(const uint8_t* data, size_t size) {
  PcedRecord r;
  FillSentinel(r);
  if (!DecodePced(data, size, r)) return Require(IsSentinel(r), "failed PCED decode wrote");
  uint8_t again[kPcedBytes];
  PcedRecord back;
  Require(EncodePced(r, again) && DecodePced(again, sizeof again, back), "PCED does not re-encode");
  // Compares every byte of the record. Since r began as 0xA5 and back uninitialised, this passes
  // reliably only if the decoder writes the whole record, any padding too.
  Require(std::memcmp(&back, &r, sizeof r) == 0, "PCED round trip differs");
}

void PmemRecord(const uint8_t* data, size_t size) {
  PcedRecord r;
  FillSentinel(r);
  if (!DecodePmemRecord(data, size, r)) return Require(IsSentinel(r), "failed PMEM decode wrote");
  uint8_t again[kPmemRecordBytes];
  PcedRecord back;
  // Only acceptance is demanded here; unlike in the PCED entry, back is not compared with r.
  Require(EncodePmemRecord(r, again) && DecodePmemRecord(again, sizeof again, back), "PMEM does not re-encode");
}

void PmemBulk(const uint8_t* data, size_t size) {
  auto bank = std::make_unique<PerformanceBank>();
  FillSentinel(*bank);
  if (!DecodePmemBulk(*bank, data, size)) return Require(IsSentinel(*bank), "failed PMEM bulk decode wrote");
  for (int slot = 0; slot < 32; ++slot) {
    uint8_t again[kPmemRecordBytes];
    PcedRecord back;
    // Encoding is tried for invalid slots as well, so the encoder also meets records the bank
    // decoder flagged as bad. A failure counts only where slotValid is set.
    const bool ok = EncodePmemRecord(bank->records[slot], again) && DecodePmemRecord(again, sizeof again, back);
    Require(ok || !bank->slotValid[slot], "valid PMEM slot does not re-encode");
  }
}

void VmemRecord(const uint8_t* data, size_t size) {
  VoiceParams v;
  FillSentinel(v);
  if (!DecodeVmemRecord(data, size, v, nullptr)) return Require(IsSentinel(v), "failed VMEM decode wrote");
  uint8_t again[kVmemRecordBytes];
  EncodeVmemRecord(v, "FUZZ", again);
  VoiceParams back;
  // Starts at -1 so that a decoder that forgets to write the count fails the check for 0 too. The
  // first decode passes null instead, as arbitrary input is not held to a clamp count.
  int clamps = -1;
  Require(DecodeVmemRecord(again, sizeof again, back, &clamps) && clamps == 0, "VMEM does not re-encode");
}

void VmemBulk(const uint8_t* data, size_t size) {
  auto bank = std::make_unique<InternalVoiceBank>();
  FillSentinel(*bank);
  if (!DecodeVmemBulk(*bank, data, size, nullptr)) return Require(IsSentinel(*bank), "failed VMEM bulk decode wrote");
  uint8_t again[kVmemRecordBytes];
  // Takes the last of the 32 voices, the one that a decode ending early would leave filled with
  // the sentinel.
  EncodeVmemRecord(bank->voices[31], "FUZZ", again);
  VoiceParams back;
  Require(DecodeVmemRecord(again, sizeof again, back, nullptr), "VMEM bank voice does not re-encode");
}

void Effect(const uint8_t* data, size_t size) {
  EffectData e;
  FillSentinel(e);
  if (!DecodeEffectData(data, size, e)) return Require(IsSentinel(e), "failed effect decode wrote");
  uint8_t again[kEffectDataSize];
  EffectDataToSysEx(e, again);
  EffectData back;
  // Compares the bytes member alone, so nothing else in the struct can cause a mismatch.
  Require(DecodeEffectData(again, sizeof again, back) && back.bytes == e.bytes, "effect does not re-encode");
}

void ProgramTable(const uint8_t* data, size_t size) {
  ProgramChangeTable t;
  FillSentinel(t);
  if (!DecodeProgramTable(t, data, size)) return Require(IsSentinel(t), "failed program table decode wrote");
  uint8_t again[kProgramTableBytes];
  EncodeProgramTable(t.entries, again);
  ProgramChangeTable back;
  Require(DecodeProgramTable(back, again, sizeof again), "program table does not re-encode");
}

void LoadOctave(const uint8_t* data, size_t size) {
  MicroTuneTables t;
  FillSentinel(t);
  // The sentinel covers the whole object, so a refused octave load may not touch the full table
  // either.
  if (!t.LoadOctave(data, size)) return Require(IsSentinel(t), "failed octave load wrote");
  uint8_t again[kOctaveTableBytes];
  MicroTuneTables back;
  Require(t.EncodeOctave(again, sizeof again) && back.LoadOctave(again, sizeof again), "octave does not re-encode");
}

void LoadFull(const uint8_t* data, size_t size) {
  MicroTuneTables t;
  FillSentinel(t);
  if (!t.LoadFull(data, size)) return Require(IsSentinel(t), "failed full load wrote");
  uint8_t again[kFullTableBytes];
  MicroTuneTables back;
  Require(EncodeFullMicroTune(t.full, again, sizeof again) && back.LoadFull(again, sizeof again),
          "full table does not re-encode");
}

void FullMicroTune(const uint8_t* data, size_t size) {
  int16_t table[kFullTableSize];
  FillSentinel(table);
  if (!DecodeFullMicroTune(data, size, table)) return Require(IsSentinel(table), "failed full decode wrote");
  uint8_t again[kFullTableBytes];
  int16_t back[kFullTableSize];
  Require(EncodeFullMicroTune(table, again, sizeof again) && DecodeFullMicroTune(again, sizeof again, back),
          "full decode does not re-encode");
}

void TableFileRead(const uint8_t* data, size_t size) {
  nlohmann::json document;
  if (!ParseJsonText(std::string_view(reinterpret_cast<const char*>(data), size), document)) return;
  TableFile table;
  std::string error;
  auto state = std::make_unique<PerformanceState>();
  if (!TableFile::Read(document, -1, table, error)) {
    Require(!error.empty(), "a refused table file gives no message");
    return;
  }
  // The table goes through a Performance state before it is written, so the second read checks
  // ApplyTo and Write together. That read is given the kind found by the first.
  TableFile::ApplyTo(table, *state);
  Require(PerformanceState::IsValid(*state), "an applied table file leaves the Performance invalid");
  nlohmann::json written;
  TableFile again;
  Require(TableFile::Write(*state, table.kind, table.name, written) && TableFile::Read(written, table.kind, again, error),
          "table file does not re-encode");
}

// A document from bytes, through the strict reader: a refusal leaves the
// sentinel state untouched; an accepted state writes back to a document
// that reads to the same state.
void ReadPerformanceDocument(const uint8_t* data, size_t size) {
  nlohmann::json doc;
  if (!ParseJsonText(std::string_view(reinterpret_cast<const char*>(data), size), doc)) return;
  auto state = std::make_unique<PerformanceState>();
  FillSentinel(*state);
  if (!ReadPerformanceJson(doc, *state)) return Require(IsSentinel(*state), "refused Performance document wrote");
  Require(PerformanceState::IsValid(*state), "accepted an invalid Performance");
  nlohmann::json again;
  auto back = std::make_unique<PerformanceState>();
  Require(WritePerformanceJson(*state, again) && ReadPerformanceJson(again, *back), "Performance does not write back");
  // The two states started with different bytes, 0xA5 in one and value-initialised in the other,
  // so equality also shows that the reader fills every byte.
  Require(std::memcmp(back.get(), state.get(), sizeof(PerformanceState)) == 0, "Performance document round trip differs");
}

// Every message a file reader gives is whole: F0 ... F7, at least 2 bytes.
void RequireWholeMessages(const std::vector<SysExMessage>& messages, bool sevenBitInside) {
  for (const SysExMessage& m : messages) {
    Require(m.size() >= 2 && m.front() == 0xF0 && m.back() == 0xF7, "split message not whole");
    if (!sevenBitInside) continue;
    // Skips the first and last byte: F0 43 F7 has only 43 checked, and F0 F7 has nothing to check.
    for (size_t i = 1; i + 1 < m.size(); ++i) Require(m[i] < 0x80, "raw message with a status byte inside");
  }
}

void SplitRaw(const uint8_t* data, size_t size) { RequireWholeMessages(SplitRawSysEx(data, size), true); }
void ReadMidiFile(const uint8_t* data, size_t size) { RequireWholeMessages(ReadSysExMidiFile(data, size), false); }
void SplitFile(const uint8_t* data, size_t size) {
  const auto messages = SplitSysExFile(data, size);
  RequireWholeMessages(messages, false);
  // A file written from them splits back into the same list.
  const auto file = WriteSysExMidiFile(messages);
  // Holds for an empty list as well: a file written from no messages must read back as none.
  Require(ReadSysExMidiFile(file.data(), file.size()) == messages, "written file does not read back");
}

void DecodeFile(const uint8_t* data, size_t size) {
  const SysExFileContents c = DecodeSysExFile(data, size);
  // Each examined message is used or rejected at most once. A headerless bank is exempt, since its
  // data need not come from a message.
  Require(c.used + c.rejected <= c.messages || c.headerless == 1, "more decoded than examined");
  // Allows 32 voices for each used message or record, whichever count is larger; with both at 0 no
  // voice may appear.
  Require(c.voices.size() <= 32 * static_cast<size_t>(std::max(c.used, c.records)), "voices out of nowhere");
  for (const SysExFilePerformance& p : c.performances) Require(ArePerformancePartsValid(p.record, 8), "invalid PCED kept");
  // The image has its full size even when the input held no voice bank.
  Require(c.vmemImage.size() == 4096, "VMEM image size");
}

void Headerless(const uint8_t* data, size_t size) {
  SysExFileContents c;
  // The contents hold containers that a byte fill would corrupt, so an arbitrary non-zero count
  // serves as the sentinel.
  c.messages = 77;
  if (!DecodeHeaderlessBank(data, size, c)) return Require(c.messages == 77 && c.voices.empty(), "failed headerless decode wrote");
  Require(c.headerless == 1 && c.headerlessMark, "headerless marks");
  Require(static_cast<size_t>(c.records) == c.voices.size() + c.performances.size(), "record count");
}

}  // namespace

// Each name must match a seed folder with at least one file, or the replay test fails. The fuzz
// target looks up the same names.
const Target kTargets[] = {
    {"classify_sysex", Classify},       {"decode_pced", Pced},
    {"decode_pmem_record", PmemRecord}, {"decode_pmem_bulk", PmemBulk},
    {"decode_vmem_record", VmemRecord}, {"decode_vmem_bulk", VmemBulk},
    {"decode_effect_data", Effect},     {"decode_program_table", ProgramTable},
    {"load_octave", LoadOctave},        {"load_full", LoadFull},
    {"decode_full_micro_tune", FullMicroTune}, {"table_file_read", TableFileRead},
    {"read_performance_json", ReadPerformanceDocument},
    {"split_raw_sysex", SplitRaw},            {"read_sysex_midi_file", ReadMidiFile},
    {"split_sysex_file", SplitFile},          {"decode_sysex_file", DecodeFile},
    {"decode_headerless_bank", Headerless},   {"sysex_in", SysExIn},
    {"state_chunk", StateChunk},              {"chunk_ext_apply", ChunkExtApply},
    {"helper_frames", HelperFrames},           {"midi_map_file", MidiMapFile},
};
// Must stay beside the array, whose size is known only here; the header declares it without a
// bound.
const size_t kTargetCount = sizeof kTargets / sizeof kTargets[0];

Entry FindEntry(std::string_view name) {
  for (const Target& t : kTargets) {
    if (t.name == name) return t.entry;
  }
  return nullptr;
}

}  // namespace fuzz
