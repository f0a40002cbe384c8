// The simulated unit packs and checks its records with code of its own; here
// both sides meet. Random voices, Performances and program tables must come
// out byte for byte the same from the simulator's packers and the program's
// encoders, bulks and checksums included, and unpack back to what was packed.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>

#include "engine/voice_params.h"
#include "sysex/sysex_messages.h"
#include "sysex/tx81z_records.h"
#include "tx81z_sim.h"

namespace vzor {
namespace {

using tx81zsim::Bytes;

// A new fixture is built for each test, so each one starts from the same seed whatever ran before
// it. An extra draw shifts the later values of its own test only.
class SimRecords : public ::testing::Test {
protected:
  // Both ends are inclusive, and lo must not be above hi.
  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  VoiceParams RandomVoice() {
    VoiceParams voice;
    for (int i = 0; i < kVoiceParamCount; ++i) SetVoiceParam(voice, i, Uniform(VoiceParamMin(i), VoiceParamMax(i)));
    return voice;
  }
  // Lengths run from 0 to 10, so empty and short names come up too. The two program encoders must
  // then fill the rest of the name field alike, or the record comparison fails.
  std::string RandomName() {
    std::string name(static_cast<size_t>(Uniform(0, 10)), ' ');
    for (char& c : name) c = static_cast<char>(Uniform(0x20, 0x7F));
    return name;
  }
  // A record the unit accepts: eight notes at most in all.
  PcedRecord RandomPced() {
    PcedRecord r;
    // Each part draws from what the earlier ones left: if the first takes 5, the second gets 0 to
    // 3, and after the eighth note the remaining parts get 0. This keeps the sum within 8 without
    // drawing again.
    int notesLeft = 8;
    for (PerformancePart& p : r.parts) {
      p.maxNotes = static_cast<uint8_t>(Uniform(0, notesLeft));
      notesLeft -= p.maxNotes;
      p.voiceNumber = static_cast<uint8_t>(Uniform(0, 159));
      p.receiveChannel = static_cast<uint8_t>(Uniform(0, 16));
      // Low and high are drawn independently, so the low note may lie above the high one. The
      // encoders have to accept and pack such a record as well.
      p.lowNote = static_cast<uint8_t>(Uniform(0, 127));
      p.highNote = static_cast<uint8_t>(Uniform(0, 127));
      p.detune = static_cast<uint8_t>(Uniform(0, 14));
      p.noteShift = static_cast<uint8_t>(Uniform(0, 48));
      p.volume = static_cast<uint8_t>(Uniform(0, 99));
      p.output = static_cast<uint8_t>(Uniform(0, 3));
      p.lfoSelect = static_cast<uint8_t>(Uniform(0, 3));
      p.microTune = static_cast<uint8_t>(Uniform(0, 1));
    }
    r.microTuneTable = static_cast<uint8_t>(Uniform(0, 12));
    r.assignMode = static_cast<uint8_t>(Uniform(0, 1));
    r.effectSelect = static_cast<uint8_t>(Uniform(0, 3));
    r.microTuneKey = static_cast<uint8_t>(Uniform(0, 11));
    for (char& c : r.name) c = static_cast<char>(Uniform(0x20, 0x7F));
    return r;
  }

  // The seed is fixed so that a failing round and voice come back on the next run.
  std::mt19937 rng_{20261213};
};

// Our record is encoded straight from the voice, theirs is packed by the simulator from the
// program's VCED and ACED bytes. A match therefore ties the program's two encoders to each other
// as well as to the simulator.
TEST_F(SimRecords, VoicesPackAsTheEncodersDo) {
  VoiceParams voices[32];
  std::string names[32];
  std::string_view nameViews[32];
  Bytes simBank(4096);
  for (int round = 0; round < 8; ++round) {
    for (int v = 0; v < 32; ++v) {
      voices[v] = RandomVoice();
      names[v] = RandomName();
      // The view is taken again after each assignment, since a new name may move or overwrite the
      // string's storage. The names must outlive the bank encoding below.
      nameViews[v] = names[v];
      uint8_t vced[kVcedBytes], aced[kAcedBytes];
      EncodeVcedAced(voices[v], names[v], vced, aced);
      uint8_t ours[128], theirs[128];
      EncodeVmemRecord(voices[v], names[v], ours);
      tx81zsim::PackVmemRecord(vced, aced, theirs);
      ASSERT_EQ(0, std::memcmp(ours, theirs, 128)) << "round " << round << " voice " << v;
      // Records lie end to end: voice 31 starts at 3968 and ends at 4096, the size of the bank.
      std::memcpy(simBank.data() + 128 * v, theirs, 128);

      uint8_t backVced[93], backAced[23];
      // Unpacking must give back every VCED and ACED byte, so packing may not drop or clip any
      // value within the parameters' ranges.
      tx81zsim::UnpackVmemRecord(ours, backVced, backAced);
      EXPECT_EQ(0, std::memcmp(vced, backVced, 93));
      EXPECT_EQ(0, std::memcmp(aced, backAced, 23));
      // The edit buffer bulks of the same voice.
      const int channel = Uniform(0, 15);
      // The simulator takes a reference to an array of exactly 93 bytes, so this stops compiling
      // if kVcedBytes changes.
      EXPECT_EQ(BuildVcedBulk(channel, vced), tx81zsim::VcedBulk(channel, vced));
      EXPECT_EQ(BuildAcedBulk(channel, aced), tx81zsim::LmBulk(channel, "LM  8976AE", aced, 23));
    }
    uint8_t bank[kVmemBankBytes];
    EncodeVmemBank(voices, nameViews, bank);
    // Encoding all 32 voices in one call must equal the records packed one by one, which also
    // checks their order and that nothing lies between them.
    ASSERT_EQ(Bytes(bank, bank + 4096), simBank);
    const int channel = Uniform(0, 15);
    EXPECT_EQ(BuildVmemBulk(channel, bank), tx81zsim::VmemBulk(channel, simBank));
  }
}

TEST_F(SimRecords, PerformancesPackAsTheEncodersDo) {
  uint8_t pmemBank[kPmemBankBytes];
  for (int round = 0; round < 4; ++round) {
    for (int slot = 0; slot < 32; ++slot) {
      const PcedRecord record = RandomPced();
      uint8_t pced[kPcedBytes], pmem[kPmemRecordBytes], simPmem[76];
      // Both encoders report failure by returning false, so a random record outside their limits
      // ends the test here instead of comparing unset bytes.
      ASSERT_TRUE(EncodePced(record, pced));
      ASSERT_TRUE(EncodePmemRecord(record, pmem));
      tx81zsim::PackPmemRecord(pced, simPmem);
      ASSERT_EQ(0, std::memcmp(pmem, simPmem, 76)) << "round " << round << " slot " << slot;
      // 32 records of 76 bytes fill the 2432 bytes sent below; slot 31 starts at 2356.
      std::memcpy(pmemBank + 76 * slot, pmem, 76);

      uint8_t back[110];
      tx81zsim::UnpackPmemRecord(pmem, back);
      EXPECT_EQ(0, std::memcmp(pced, back, 110));
      const int channel = Uniform(0, 15);
      EXPECT_EQ(BuildPcedBulk(channel, pced), tx81zsim::LmBulk(channel, "LM  8976PE", pced, 110));
    }
    const int channel = Uniform(0, 15);
    EXPECT_EQ(BuildPmemBulk(channel, pmemBank), tx81zsim::LmBulk(channel, "LM  8976PM", pmemBank, 2432));
  }
}

TEST_F(SimRecords, ProgramTablesAndChecksumsAgree) {
  for (int round = 0; round < 16; ++round) {
    uint8_t entries[128];
    std::array<int, 128> table{};
    // Both sides get the same number, as a byte and as an int. Values above 127 do not fit one
    // SysEx data byte, which is why 128 entries take 256 bytes.
    for (size_t p = 0; p < 128; ++p) table[p] = entries[p] = static_cast<uint8_t>(Uniform(0, 183));
    uint8_t ours[kProgramTableBytes];
    EncodeProgramTable(entries, ours);
    const Bytes theirs = tx81zsim::ProgramTableBytes(table);
    // This has to be an ASSERT: it also proves that theirs holds 256 bytes, which the calls below
    // read through its bare pointer.
    ASSERT_EQ(Bytes(ours, ours + 256), theirs);
    const int channel = Uniform(0, 15);
    EXPECT_EQ(BuildLmBulk(channel, kHeaderProgramTable, ours, 256),
              tx81zsim::LmBulk(channel, "LM  8976S1", theirs.data(), 256));
    // Comparing the checksum over the table bytes alone tells a wrong sum from a wrong header or
    // length in the bulk above.
    EXPECT_EQ(Tx81zChecksum(ours, 256), tx81zsim::Checksum(theirs.data(), 256));
  }
}

}  // namespace
}  // namespace vzor
