/*
 * Checks that performance and voice records, banks, program tables and the full performance block
 * survive encoding and decoding, and that bad input is refused. The tests build a valid byte image
 * through an encoder, change single bytes at known offsets and decode the result. Two seeded
 * generators supply random legal records for the round trips, so a failing round can be repeated.
 * Refusals are mostly tried on an output object with known contents, which must come back
 * unchanged.
 */
#include "sysex/tx81z_records.h"

#include <cstring>
#include <random>

#include <gtest/gtest.h>

namespace vzor {
namespace {

// Starting from an encoded default record means that only the bytes a test patches can decide
// whether the decoder accepts the image.
std::vector<uint8_t> DefaultPced() {
  std::vector<uint8_t> b(110);
  uint8_t out[110];
  EXPECT_TRUE(EncodePced(PcedRecord{}, out));
  std::memcpy(b.data(), out, 110);
  return b;
}

// A recognisable record that a refused decode must leave as it was; a decoder that filled in
// fields before finding the error would show here.
PcedRecord Sentinel() {
  PcedRecord r;
  r.parts[0].maxNotes = 7;
  std::memcpy(r.name, "SENTINEL!!", 10);
  return r;
}

// Compares raw bytes, so padding inside PcedRecord would count too; the comparison holds as long
// as the record consists of plain fields without gaps.
bool SameRecord(const PcedRecord& a, const PcedRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Tx81zRecords, PcedEdgeCases) {
  struct Case { const char* what; std::vector<std::pair<int, uint8_t>> bytes; bool ok; };
  // Parts lie 12 bytes apart, so offsets 0, 12, 24 and 36 are the note counts of the first four
  // parts: 4 + 4 + 1 = 9 exceeds the limit of 8, while 4 + 4 just meets it. Several other cases
  // sit one step past the highest legal value.
  const Case cases[] = {
      {"voice 159", {{1, 0x03}, {2, 0x1F}}, true},
      {"voice 160", {{1, 0x01}, {2, 0x20}}, false},
      {"sum 9", {{0, 4}, {12, 4}, {24, 1}}, false},
      {"sum 8", {{0, 4}, {12, 4}}, true},
      {"one part 9", {{36, 9}}, false},
      {"name 1F", {{105, 0x1F}}, false},
      {"name 7F", {{105, 0x7F}}, true},
      {"byte 80", {{50, 0x80}}, false},
      {"micro-tune 2", {{11, 2}}, false},
      {"assign 2", {{97, 2}}, false},
      {"table 13", {{96, 13}}, false},
      {"key 12", {{99, 12}}, false},
      {"effect 4", {{98, 4}}, false},
      {"channel 17", {{3, 17}}, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = DefaultPced();
    for (auto [at, v] : c.bytes) b[static_cast<size_t>(at)] = v;
    PcedRecord r = Sentinel();
    EXPECT_EQ(DecodePced(b.data(), b.size(), r), c.ok) << c.what;
    if (!c.ok) { EXPECT_TRUE(SameRecord(r, Sentinel())) << c.what; }
  }
  std::vector<uint8_t> b = DefaultPced();
  // Only the lowest bit of byte 1 counts towards the voice number: 0x03 gives 1 x 128, and 0x1F
  // adds 31, which makes 159.
  b[1] = 0x03;
  b[2] = 0x1F;
  PcedRecord r;
  ASSERT_TRUE(DecodePced(b.data(), 110, r));
  EXPECT_EQ(r.parts[0].voiceNumber, 159);
  EXPECT_FALSE(DecodePced(b.data(), 109, r));
}

PcedRecord RandomValidPced(std::mt19937& rng) {
  PcedRecord r;
  int left = 8;
  for (PerformancePart& p : r.parts) {
    // Draws from what is left of the eight notes, so the sum never passes 8: after a 5, the next
    // part gets 0 to 3, and once nothing is left the modulus is 1 and the result 0.
    p.maxNotes = static_cast<uint8_t>(rng() % (left + 1));
    left -= p.maxNotes;
    p.voiceNumber = static_cast<uint8_t>(rng() % 160);
    p.receiveChannel = static_cast<uint8_t>(rng() % 17);
    p.lowNote = static_cast<uint8_t>(rng() % 128);
    p.highNote = static_cast<uint8_t>(rng() % 128);
    p.detune = static_cast<uint8_t>(rng() % 15);
    p.noteShift = static_cast<uint8_t>(rng() % 49);
    p.volume = static_cast<uint8_t>(rng() % 100);
    p.output = static_cast<uint8_t>(rng() % 4);
    p.lfoSelect = static_cast<uint8_t>(rng() % 4);
    p.microTune = static_cast<uint8_t>(rng() % 2);
  }
  // The moduli here and above stop at the highest value the decoder accepts, for example 12 for
  // the table, since 13 is refused in the edge cases.
  r.microTuneTable = static_cast<uint8_t>(rng() % 13);
  r.assignMode = static_cast<uint8_t>(rng() % 2);
  r.effectSelect = static_cast<uint8_t>(rng() % 4);
  r.microTuneKey = static_cast<uint8_t>(rng() % 12);
  for (char& c : r.name) c = static_cast<char>(32 + rng() % 96);
  return r;
}

TEST(Tx81zRecords, PcedAndPmemRoundTrip) {
  std::mt19937 rng(110);
  for (int round = 0; round < 3000; ++round) {
    const PcedRecord r = RandomValidPced(rng);
    uint8_t pced[110], pmem[76];
    ASSERT_TRUE(EncodePced(r, pced));
    ASSERT_TRUE(EncodePmemRecord(r, pmem));
    // The packed form shares bytes between fields, yet the top bit has to stay clear because SysEx
    // data bytes are limited to 7 bits.
    for (uint8_t b : pmem) ASSERT_LT(b, 0x80);
    PcedRecord a, b;
    ASSERT_TRUE(DecodePced(pced, 110, a));
    ASSERT_TRUE(DecodePmemRecord(pmem, 76, b));
    ASSERT_TRUE(SameRecord(a, r)) << round;
    ASSERT_TRUE(SameRecord(b, r)) << round;
  }
  PcedRecord tooMany;
  tooMany.parts[0].maxNotes = 9;
  uint8_t pced[110];
  EXPECT_FALSE(EncodePced(tooMany, pced));
}

VoiceParams RandomVoice(std::mt19937& rng) {
  VoiceParams v;
  InitVoiceParams(v);
  for (int i = 0; i < kVoiceParamCount; ++i) {
    const int lo = VoiceParamMin(i), hi = VoiceParamMax(i);
    // The + 1 makes the upper limit reachable, and the unsigned modulus keeps the draw
    // non-negative before lo is added, so parameters with a negative minimum work as well.
    v[static_cast<size_t>(i)] = lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1));
  }
  return v;
}

TEST(Tx81zRecords, VmemRoundTripAndClamp) {
  std::mt19937 rng(128);
  for (int round = 0; round < 2000; ++round) {
    VoiceParams v = RandomVoice(rng);
    uint8_t rec[128];
    EncodeVmemRecord(v, "RANDOM", rec);
    for (int i = 84; i < 128; ++i) ASSERT_EQ(rec[i], 0);
    VoiceParams back;
    // Starts at -1 so that the 0 expected below proves that the decoder wrote the count.
    int clamps = -1;
    ASSERT_TRUE(DecodeVmemRecord(rec, 128, back, &clamps));
    EXPECT_EQ(clamps, 0);
    for (int op = 1; op <= 4; ++op) v[static_cast<size_t>(OperatorParamIndex(op, kOpEnable))] = 1;  // switches come back on
    ASSERT_EQ(back, v) << round;
  }
  VoiceParams init;
  InitVoiceParams(init);
  uint8_t rec[128];
  EncodeVmemRecord(init, "INIT VOICE", rec);
  EXPECT_EQ(std::memcmp(rec + 57, "INIT VOICE", 10), 0);
  // The name fills bytes 57 to 66. Bytes 67 and 72 are the first and last of the six that follow
  // it, with the same 99 and 50 that the unpacked form is checked for below.
  EXPECT_EQ(rec[67], 0x63);
  EXPECT_EQ(rec[72], 0x32);
  rec[7] = 0x7F;  // operator 4's output level
  VoiceParams out;
  int clamps = 0;
  // A value that is too large but still fits 7 bits is accepted, pulled into range and counted:
  // 127 becomes 99 with one clamp. A byte with the top bit set refuses the whole record instead.
  ASSERT_TRUE(DecodeVmemRecord(rec, 128, out, &clamps));
  EXPECT_EQ(out[static_cast<size_t>(OperatorParamIndex(4, kOpOutputLevel))], 99);
  EXPECT_EQ(clamps, 1);
  // This byte lies in the stretch from 84 on that the encoder fills with zeros, so the 7-bit check
  // has to cover unused bytes too.
  rec[100] = 0x80;
  VoiceParams untouched = init;
  untouched[0] = 31;
  const VoiceParams before = untouched;
  EXPECT_FALSE(DecodeVmemRecord(rec, 128, untouched, nullptr));
  EXPECT_EQ(untouched, before);
  EXPECT_FALSE(DecodeVmemRecord(rec, 127, untouched, nullptr));

  uint8_t vced[93], aced[23];
  EncodeVcedAced(init, "NAME", vced, aced);
  const uint8_t further[6] = {0x63, 0x63, 0x63, 0x32, 0x32, 0x32};
  EXPECT_EQ(std::memcmp(vced + 87, further, 6), 0);
  // A short name is padded with spaces to its ten characters, not with zeros.
  EXPECT_EQ(std::memcmp(vced + 77, "NAME      ", 10), 0);
}

TEST(Tx81zRecords, Banks) {
  uint8_t pmem[2432];
  for (int slot = 0; slot < 32; ++slot) {
    PcedRecord r;
    // Gives 0 to 8 notes, each legal, and makes the slots distinguishable: slot 6 must come back
    // with 6.
    r.parts[0].maxNotes = static_cast<uint8_t>(slot % 9);
    uint8_t rec[76];
    ASSERT_TRUE(EncodePmemRecord(r, rec));
    std::memcpy(pmem + 76 * slot, rec, 76);
  }
  // Record 5 sums to 9 notes.
  pmem[76 * 5 + 8] = static_cast<uint8_t>((pmem[76 * 5 + 8] & 0xF0) | 4);
  // Replaces only the low four bits and keeps what shares the byte. The 5 here and the 4 set eight
  // bytes further on exceed the limit of 8.
  pmem[76 * 5 + 0] = static_cast<uint8_t>((pmem[76 * 5 + 0] & 0xF0) | 5);
  PerformanceBank bank;
  // One bad record does not fail the bulk: its slot is marked invalid and holds a default record,
  // its neighbours decode normally, and the raw image keeps the bytes as received.
  ASSERT_TRUE(DecodePmemBulk(bank, pmem, sizeof pmem));
  EXPECT_TRUE(bank.received);
  EXPECT_FALSE(bank.slotValid[5]);
  EXPECT_TRUE(SameRecord(bank.records[5], PcedRecord{}));
  EXPECT_TRUE(bank.slotValid[6]);
  EXPECT_EQ(bank.records[6].parts[0].maxNotes, 6);
  EXPECT_EQ(std::memcmp(bank.raw, pmem, sizeof pmem), 0);
  pmem[3] = 0x80;
  PerformanceBank fresh;
  EXPECT_FALSE(DecodePmemBulk(fresh, pmem, sizeof pmem));
  EXPECT_FALSE(fresh.received);

  VoiceParams voices[32];
  std::string_view names[32];
  std::mt19937 rng(32);
  for (int i = 0; i < 32; ++i) {
    voices[i] = RandomVoice(rng);
    names[i] = "BANK";
  }
  uint8_t vmem[4096];
  EncodeVmemBank(voices, names, vmem);
  InternalVoiceBank ib;
  int clamps = -1;
  ASSERT_TRUE(DecodeVmemBulk(ib, vmem, sizeof vmem, &clamps));
  EXPECT_EQ(clamps, 0);
  EXPECT_TRUE(ib.received);
  EXPECT_EQ((*ib.Voice(31))[kAlgorithm], voices[31][kAlgorithm]);
  // The very last byte of the image, so the check must run to the end of record 31 before the bank
  // counts as received.
  vmem[4095] = 0x80;
  InternalVoiceBank untouched;
  EXPECT_FALSE(DecodeVmemBulk(untouched, vmem, sizeof vmem, nullptr));
  EXPECT_FALSE(untouched.received);
}

TEST(Tx81zRecords, ProgramTable) {
  uint8_t entries[128];
  IdentityProgramTable(entries);
  // Entry 7 takes bytes 14 and 15, high part first: 183 = 1 x 128 + 55. It is also the highest
  // number accepted, as 184 is refused below.
  entries[7] = 183;
  uint8_t bytes[256];
  EncodeProgramTable(entries, bytes);
  EXPECT_EQ(bytes[14], 1);
  EXPECT_EQ(bytes[15], 183 - 128);
  ProgramChangeTable t;
  ASSERT_TRUE(DecodeProgramTable(t, bytes, 256));
  EXPECT_EQ(std::memcmp(t.entries, entries, 128), 0);
  for (uint8_t s : t.set) EXPECT_EQ(s, 1);
  bytes[0] = 0x01;
  bytes[1] = 0x38;  // 184
  ProgramChangeTable untouched;
  EXPECT_FALSE(DecodeProgramTable(untouched, bytes, 256));
  for (uint8_t s : untouched.set) EXPECT_EQ(s, 0);
  EXPECT_FALSE(DecodeProgramTable(untouched, bytes, 255));
}

TEST(Tx81zRecords, PerformanceDataLayout) {
  PerformanceState s;
  // The state may hold more notes than a PCED record allows; 16 + 16 is scaled down to 4 + 4 when
  // the block is written, where EncodePced alone would refuse it.
  s.pced.parts[0].maxNotes = 16;
  s.pced.parts[1].maxNotes = 16;
  s.controllerReceiveMode = 5;
  s.pitchBendReceiveMode = 0;
  s.tuning.Reset(1);
  s.effect.bytes[kPanSelect] = 2;
  s.partVoices[1][0] = 42;
  uint8_t data[1281];
  ASSERT_TRUE(EncodePerformanceData(s, data));
  EXPECT_EQ(data[0], 1);
  EXPECT_EQ(data[1], 5);
  EXPECT_EQ(data[2], 0);
  EXPECT_EQ(data[3], 2);
  EXPECT_EQ(data[4 + 0], 4);  // projected onto the unit's eight voices
  EXPECT_EQ(data[4 + 12], 4);
  EXPECT_EQ(std::memcmp(data + 104, "VZOR PERF ", 10), 0);
  EXPECT_EQ(data[114 + 4], 2);  // SysEx order: pan select first
  // Part voices start at 169 and take 104 bytes each, so this is the first byte of the second
  // part; eight of them end at 1001, where the zero bytes begin.
  EXPECT_EQ(data[169 + 104], 42);
  for (int i = 1001; i < 1025; ++i) ASSERT_EQ(data[i], 0);
  // The tuning fills the rest with two bytes per key: (1281 - 1025) / 2 = 128 keys, so key 60
  // starts 120 bytes in.
  EXPECT_EQ(data[1025], 13);
  EXPECT_EQ(data[1025 + 2 * 60], 60);
  s.pan[0] = 101;
  EXPECT_FALSE(EncodePerformanceData(s, data));
}

}  // namespace
}  // namespace vzor
