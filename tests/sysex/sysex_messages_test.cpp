/*
 * Checks the byte-level contract of the SysEx layer in both directions. Builders are compared with
 * literal messages, then bulk dumps with known payloads are built and handed to the classifier,
 * which must recover kind, channel, checksum state and payload position. Handwritten and
 * deliberately damaged messages then probe the limits of the classifier, where a bad checksum is
 * reported apart from the message kind. The last test covers the text helpers: voice names, slot
 * labels, editable part parameters and path fields. The tests share no mutable state, so they can
 * run in any order.
 */
#include "sysex/sysex_messages.h"

#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "performance/part_voice.h"
#include "sysex/tx81z_records.h"
#include "sysex/unit_names.h"

namespace vzor {
namespace {

using Kind = Tx81zMessageKind;
using Bytes = std::vector<uint8_t>;

// The result's data pointer points into m, so the vector has to outlive any use of it.
SysExClassification Classify(const Bytes& m) { return ClassifySysEx(m.data(), m.size()); }

TEST(SysExBuilders, GoldenBytes) {
  EXPECT_EQ(BuildLmRequest(0, "LM  8976S0"),
            (Bytes{0xF0, 0x43, 0x20, 0x7E, 0x4C, 0x4D, 0x20, 0x20, 0x38, 0x39, 0x37, 0x36, 0x53, 0x30, 0xF7}));
  EXPECT_EQ(BuildVmemRequest(5), (Bytes{0xF0, 0x43, 0x25, 0x04, 0xF7}));
  // Only the low four bits reach the status byte: 0x15 & 0x0F is 5, giving the same 0x25 as the
  // call above.
  EXPECT_EQ(BuildVmemRequest(0x15), (Bytes{0xF0, 0x43, 0x25, 0x04, 0xF7}));  // channel masked

  uint8_t pced[110];
  ASSERT_TRUE(EncodePced(PcedRecord{}, pced));
  const Bytes pcedBulk = BuildPcedBulk(0, pced);
  // 110 data bytes plus 18 of framing: six leading bytes, the ten-character header, the checksum
  // and F7. The checksum therefore sits at 16 + 110 = 126.
  ASSERT_EQ(pcedBulk.size(), 128u);
  EXPECT_EQ(pcedBulk[126], 0x3E);
  EXPECT_EQ(pcedBulk[127], 0xF7);

  uint8_t effect[55];
  EffectDataToSysEx(EffectData{}, effect);
  const Bytes effectBulk = BuildLmBulk(0, kHeaderEffect, effect, 55);
  ASSERT_EQ(effectBulk.size(), 73u);
  // The last two bytes are the count, high seven bits first. It covers the header text as well as
  // the data: 10 + 55 = 65 = 0x41.
  EXPECT_EQ(Bytes(effectBulk.begin(), effectBulk.begin() + 6), (Bytes{0xF0, 0x43, 0x00, 0x7E, 0x00, 0x41}));
  EXPECT_EQ(effectBulk[71], 0x19);
  EXPECT_EQ(effectBulk[72], 0xF7);

  uint8_t identity[128];
  IdentityProgramTable(identity);
  uint8_t table[256];
  EncodeProgramTable(identity, table);
  EXPECT_EQ(BuildLmBulk(0, kHeaderProgramTable, table, 256)[272], 0x05);

  MicroTuneTables tuning;
  tuning.Reset(0);
  uint8_t octave[24];
  ASSERT_TRUE(tuning.EncodeOctave(octave, 24));
  EXPECT_EQ(BuildLmBulk(0, kHeaderOctaveTuning, octave, 24)[40], 0x6A);

  const Bytes big = BuildLmBulk(3, kHeaderFullTuning, table, 256);
  ASSERT_EQ(big.size(), 274u);
  // A count of 256 + 10 = 266 no longer fits seven bits and splits as 2 * 128 + 10.
  EXPECT_EQ(big[4], 0x02);
  EXPECT_EQ(big[5], 0x0A);
  EXPECT_EQ(big[2], 0x03);

  // Parameter and value are cut to seven bits (0x8A to 0x0A, 0xFF to 0x7F), since a set top bit
  // inside a SysEx message would be read as a status byte.
  EXPECT_EQ(BuildPcedParamChange(1, 0x8A, 0xFF), (Bytes{0xF0, 0x43, 0x11, 0x10, 0x0A, 0x7F, 0xF7}));
  // The mask keeps four bits, one per operator, so 0x1B becomes 0x0B.
  EXPECT_EQ(BuildOperatorMaskChange(0, 0x1B), (Bytes{0xF0, 0x43, 0x10, 0x12, 93, 0x0B, 0xF7}));
  EXPECT_EQ(BuildMemoryProtectChange(0, false), (Bytes{0xF0, 0x43, 0x10, 0x10, 0x7B, 8, 0, 0xF7}));
  // Program numbers can pass 127, so the value takes two bytes: 166 = 1 * 128 + 0x26.
  EXPECT_EQ(BuildProgramTableEntryChange(0, 5, 166), (Bytes{0xF0, 0x43, 0x10, 0x10, 0x7F, 5, 1, 0x26, 0xF7}));
  EXPECT_EQ(BuildRemoteSwitch(2, 0x4B, true), (Bytes{0xF0, 0x43, 0x12, 0x13, 0x4B, 0x7F, 0xF7}));
  EXPECT_EQ(BuildAcedParamChange(0, 20, 7), (Bytes{0xF0, 0x43, 0x10, 0x13, 20, 7, 0xF7}));
}

TEST(SysExBuilders, EveryLmFormatBuildsAndClassifiesBack) {
  // For each row, size is data + 18 and high * 128 + low is data + 10. For the PMEM row that is
  // 2432 + 10 = 2442 = 0x13 * 128 + 0x0A.
  struct Row { std::string_view header; size_t size; uint8_t high, low; size_t data; Kind kind; };
  const Row rows[] = {
      {"LM  8976PM", 2450, 0x13, 0x0A, 2432, Kind::PmemBulk}, {"LM  8976PE", 128, 0x00, 0x78, 110, Kind::PcedBulk},
      {"LM  8976S0", 45, 0x00, 0x25, 27, Kind::SysSetupBulk}, {"LM  8976S2", 73, 0x00, 0x41, 55, Kind::EffectBulk},
      {"LM  MCRTE0", 42, 0x00, 0x22, 24, Kind::OctaveTuningBulk},
      {"LM  MCRTE1", 274, 0x02, 0x0A, 256, Kind::FullTuningBulk},
      {"LM  8976S1", 274, 0x02, 0x0A, 256, Kind::ProgramTableBulk}, {"LM  8976AE", 41, 0x00, 0x21, 23, Kind::AcedBulk},
  };
  // The fixed seed makes a failure repeatable with the same payloads.
  std::mt19937 rng(7);
  for (const Row& row : rows) {
    Bytes data(row.data);
    for (uint8_t& b : data) b = static_cast<uint8_t>(rng() & 0x7F);
    const Bytes m = BuildLmBulk(9, row.header, data.data(), data.size());
    ASSERT_EQ(m.size(), row.size) << row.header;
    EXPECT_EQ(m[4], row.high);
    EXPECT_EQ(m[5], row.low);
    const SysExClassification c = Classify(m);
    EXPECT_EQ(c.kind, row.kind) << row.header;
    EXPECT_TRUE(c.checksumOk);
    EXPECT_EQ(c.channel, 9);
    ASSERT_EQ(c.data, m.data() + 16);
    EXPECT_EQ(BulkDataSize(row.kind), row.data);
    // Covered bytes plus checksum sum to a multiple of 128.
    unsigned sum = 0;
    // The sum starts at the header text, after the count bytes, and stops before F7, so it
    // includes the checksum itself.
    for (size_t i = 6; i < m.size() - 1; ++i) sum += m[i];
    EXPECT_EQ(sum % 128, 0u) << row.header;
  }
  uint8_t vced[93] = {};
  uint8_t vmem[4096] = {};
  vced[3] = 99;
  // The last data byte is nonzero so that a checksum loop ending one byte early would fail the sum
  // below.
  vmem[4095] = 1;
  for (const Bytes& m : {BuildVcedBulk(0, vced), BuildVmemBulk(0, vmem)}) {
    const SysExClassification c = Classify(m);
    EXPECT_TRUE(c.kind == Kind::VcedBulk || c.kind == Kind::VmemBulk);
    EXPECT_TRUE(c.checksumOk);
    // These two formats carry no ten-character header, so data starts right after the count bytes.
    EXPECT_EQ(c.data, m.data() + 6);
    unsigned sum = 0;
    for (size_t i = 6; i < m.size() - 1; ++i) sum += m[i];
    EXPECT_EQ(sum % 128, 0u);
  }
}

Bytes Vmem() {
  static const uint8_t zeros[4096] = {};
  return BuildVmemBulk(0, zeros);
}

TEST(ClassifySysEx, EdgeCases) {
  // The defaults are what the classifier must leave in param, value and table when a message sets
  // none of them, so bulk and rejected rows check those fields too.
  struct Case { const char* what; Bytes message; Kind kind; int param = -1; int value = 0; int table = -1; };
  Bytes badEnd = BuildPcedParamChange(0, 1, 1);
  badEnd.back() = 0x00;
  Bytes notYamaha = BuildPcedParamChange(0, 1, 1);
  notYamaha[1] = 0x41;
  Bytes vmemHigh = Vmem();
  vmemHigh[100] = 0x80;
  uint8_t aced[23] = {};
  Bytes acedHigh = BuildAcedBulk(0, aced);
  acedHigh[20] = 0x80;
  uint8_t effect[55] = {};
  Bytes wrongLength = BuildLmBulk(0, kHeaderEffect, effect, 55);
  // The count claims 66 bytes where the message holds 65, while its real length stays right.
  wrongLength[5] = 0x42;
  Bytes unknownHeader = BuildLmBulk(0, "LM  8976XX", effect, 55);
  // Limits come in pairs, the last accepted value beside the first refused one. Tuning values join
  // note and fine as note * 64 + fine: 0x6C, 0x3F gives 108 * 64 + 63 = 6975. Table is 0 for the
  // octave table and 1 for the full one. A data byte of 0x80 makes a VMEM dump unsupported, yet an
  // ACED dump keeps its kind.
  const Case cases[] = {
      {"too short", {0xF0, 0x43, 0x10, 0xF7}, Kind::NotTx81z},
      {"no F7", badEnd, Kind::NotTx81z},
      {"not Yamaha", notYamaha, Kind::NotTx81z},
      {"VMEM request", {0xF0, 0x43, 0x20, 0x04, 0xF7}, Kind::Unsupported},
      {"LM request", BuildPmemRequest(0), Kind::Unsupported},
      {"other bulk format", {0xF0, 0x43, 0x00, 0x05, 0x00, 0x01, 0x00, 0xF7}, Kind::NotTx81z},
      {"group 3", {0xF0, 0x43, 0x30, 0x10, 0x00, 0x01, 0xF7}, Kind::NotTx81z},
      {"PCED 110", {0xF0, 0x43, 0x10, 0x10, 110, 0x00, 0xF7}, Kind::Unsupported},
      {"PCED 109", {0xF0, 0x43, 0x10, 0x10, 109, 0x41, 0xF7}, Kind::PcedParam, 109, 0x41},
      {"SYS omni", {0xF0, 0x43, 0x10, 0x10, 0x7B, 0x01, 0x10, 0xF7}, Kind::SysParam, 1, 16},
      {"SYS mode 3", {0xF0, 0x43, 0x10, 0x10, 0x7B, 0x03, 0x03, 0xF7}, Kind::Unsupported},
      {"SYS param 2", {0xF0, 0x43, 0x10, 0x10, 0x7B, 0x02, 0x00, 0xF7}, Kind::Unsupported},
      {"SYS on 9x", {0xF0, 0x43, 0x90, 0x10, 0x7B, 0x01, 0x10, 0xF7}, Kind::Unsupported},
      {"effect 54", {0xF0, 0x43, 0x10, 0x10, 0x7C, 54, 0x05, 0xF7}, Kind::EffectParam, 54, 5},
      {"effect 55", {0xF0, 0x43, 0x10, 0x10, 0x7C, 55, 0x05, 0xF7}, Kind::Unsupported},
      {"octave key 12", {0xF0, 0x43, 0x10, 0x10, 0x7D, 0x0C, 0x40, 0x00, 0xF7}, Kind::Unsupported},
      {"octave key 11", {0xF0, 0x43, 0x10, 0x10, 0x7D, 0x0B, 0x40, 0x01, 0xF7}, Kind::MicroTuneParam, 11, 64 * 64 + 1, 0},
      {"full note 127", {0xF0, 0x43, 0x10, 0x10, 0x7E, 0x7F, 0x6C, 0x3F, 0xF7}, Kind::MicroTuneParam, 127, 6975, 1},
      {"full note 109", {0xF0, 0x43, 0x10, 0x10, 0x7E, 0x7F, 0x6D, 0x00, 0xF7}, Kind::Unsupported},
      {"program 166", {0xF0, 0x43, 0x10, 0x10, 0x7F, 0x05, 0x01, 0x26, 0xF7}, Kind::ProgramTableEntry, 5, 166},
      {"program 184", {0xF0, 0x43, 0x10, 0x10, 0x7F, 0x05, 0x01, 0x38, 0xF7}, Kind::Unsupported},
      {"VCED 93", {0xF0, 0x43, 0x10, 0x12, 93, 0xFF, 0xF7}, Kind::VcedParam, 93, 0x7F},
      {"VCED 94", {0xF0, 0x43, 0x10, 0x12, 94, 0x00, 0xF7}, Kind::Unsupported},
      {"remote 4B", {0xF0, 0x43, 0x10, 0x13, 0x4B, 0x7F, 0xF7}, Kind::RemoteSwitch, 0x4B, 0x7F},
      {"ACED 22", {0xF0, 0x43, 0x10, 0x13, 22, 0x03, 0xF7}, Kind::AcedParam, 22, 3},
      {"ACED 23", {0xF0, 0x43, 0x10, 0x13, 0x17, 0x00, 0xF7}, Kind::Unsupported},
      {"other param byte", {0xF0, 0x43, 0x10, 0x11, 0x00, 0x00, 0xF7}, Kind::Unsupported},
      {"VMEM byte 80", vmemHigh, Kind::Unsupported},
      {"ACED byte 80", acedHigh, Kind::AcedBulk},
      {"wrong length byte", wrongLength, Kind::Unsupported},
      {"unknown header", unknownHeader, Kind::Unsupported},
      {"short universal", {0xF0, 0x43, 0x00, 0x7E, 0x00, 0x01, 0xF7}, Kind::Unsupported},
  };
  for (const Case& c : cases) {
    const SysExClassification r = Classify(c.message);
    EXPECT_EQ(r.kind, c.kind) << c.what;
    EXPECT_EQ(r.param, c.param) << c.what;
    EXPECT_EQ(r.value, c.value) << c.what;
    EXPECT_EQ(r.table, c.table) << c.what;
  }
  // A null pointer must be refused even when the size claims there are bytes to read.
  EXPECT_EQ(ClassifySysEx(nullptr, 10).kind, Kind::NotTx81z);
}

TEST(ClassifySysEx, ChecksumOffByOneKeepsTheKind) {
  uint8_t pced[110];
  ASSERT_TRUE(EncodePced(PcedRecord{}, pced));
  Bytes m = BuildPcedBulk(4, pced);
  // The mask wraps 127 to 0, so the altered checksum is still a valid data byte and only its value
  // is wrong.
  m[m.size() - 2] = static_cast<uint8_t>((m[m.size() - 2] + 1) & 0x7F);
  const SysExClassification c = Classify(m);
  EXPECT_EQ(c.kind, Kind::PcedBulk);
  EXPECT_FALSE(c.checksumOk);
  EXPECT_EQ(c.channel, 4);
  Bytes v = Vmem();
  // Index 4102 is the checksum: six leading bytes plus 4096 of data.
  v[4102] ^= 1;
  EXPECT_EQ(Classify(v).kind, Kind::VmemBulk);
  EXPECT_FALSE(Classify(v).checksumOk);
  EXPECT_EQ(Tx81zChecksum(nullptr, 0), 0);
}

TEST(UnitNames, NamesAndHelpers) {
  // Fifteen characters must fit ten, so spaces are dropped from the right until they do; the first
  // two survive.
  EXPECT_EQ(Tx81zVoiceName("A B C D E F G H", "INIT VOICE"), "A B CDEFGH");
  // With nothing printable left, the second argument is used instead.
  EXPECT_EQ(Tx81zVoiceName("\x01\x02\x1F", "INIT VOICE"), "INIT VOICE");
  EXPECT_EQ(Tx81zVoiceName("abc", "INIT VOICE"), "abc       ");
  const uint8_t bytes[] = {0x41, 0x00, 0x42, 0x20, 0x20};
  // Unprintable bytes turn into spaces and trailing spaces are trimmed; the next case shows that
  // leading ones stay.
  EXPECT_EQ(PrintableName(bytes, 5), "A B");
  const uint8_t lead[] = {0x20, 0x7F, 0x41};
  EXPECT_EQ(PrintableName(lead, 3), "  A");
  EXPECT_EQ(MemorySlotLabel(0), "I01");
  EXPECT_EQ(MemorySlotLabel(31), "I32");

  for (int i : {94, 97, 98, 102, 104, -1}) EXPECT_FALSE(IsPartVoiceParamEditable(i)) << i;
  for (int i : {0, 93, 95, 96, 99, 101, 103}) EXPECT_TRUE(IsPartVoiceParamEditable(i)) << i;

  char field[224];
  // The filler shows whether a refused copy touched the field at all.
  std::memset(field, 'x', sizeof field);
  // 224 characters would leave no room for the terminator, so 223 is the longest path accepted.
  EXPECT_FALSE(CopyPartPath(field, std::string(224, 'a')));
  EXPECT_EQ(field[0], 'x');
  EXPECT_EQ(field[223], 'x');
  ASSERT_TRUE(CopyPartPath(field, std::string(223, 'a')));
  EXPECT_EQ(field[222], 'a');
  EXPECT_EQ(field[223], 0);
  ASSERT_TRUE(CopyPartPath(field, "Voices/x.klv"));
  EXPECT_STREQ(field, "Voices/x.klv");
  // The previous copy left an 'a' here, so a zero proves that the rest of the field is cleared,
  // not just terminated.
  EXPECT_EQ(field[200], 0);
}

}  // namespace
}  // namespace vzor
