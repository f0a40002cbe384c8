/*
 * Covers the way between SysEx messages and files in both directions: writing a Standard MIDI
 * File, splitting a file or raw dump into messages, and decoding messages or bare bank data into
 * voices and Performances. The helpers at the top build valid messages and banks, which the tests
 * then damage at one place to see what is refused. Expected bytes are written out by hand, and
 * python3-mido serves as a second opinion on the file format. The tests that use it need Python
 * and the test data folder; the others work in memory.
 */
#include "sysex/sysex_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/temp_env.h"
#include "sysex/tx81z_records.h"

namespace vzor {
namespace {

using Bytes = std::vector<uint8_t>;

VoiceParams DefaultVoice() {
  VoiceParams v{};
  DefaultVoiceParams(v);
  return v;
}

// The encoder gives both records at once; only the VCED part is sent here, with the ACED left out.
SysExMessage Vced(const char* name = "VCED VOICE") {
  uint8_t vced[kVcedBytes], aced[kAcedBytes];
  EncodeVcedAced(DefaultVoice(), name, vced, aced);
  return BuildVcedBulk(0, vced);
}

SysExMessage Aced(int firstValue) {
  uint8_t vced[kVcedBytes], aced[kAcedBytes];
  EncodeVcedAced(DefaultVoice(), "X", vced, aced);
  // Changed before the bulk is built, so its checksum covers the new value and the message stays
  // valid.
  aced[0] = static_cast<uint8_t>(firstValue);
  return BuildAcedBulk(0, aced);
}

Bytes VmemData() {
  VoiceParams voices[32];
  std::string_view names[32];
  // The names are string views, so the strings they point to must live until the bank is encoded.
  std::string storage[32];
  for (int i = 0; i < 32; ++i) {
    voices[i] = DefaultVoice();
    storage[i] = "BANK " + std::to_string(i);
    names[i] = storage[i];
  }
  uint8_t bank[kVmemBankBytes];
  EncodeVmemBank(voices, names, bank);
  return Bytes(bank, bank + sizeof bank);
}

Bytes PmemData() {
  Bytes data;
  for (int slot = 0; slot < 32; ++slot) {
    PcedRecord r;
    r.parts[0].maxNotes = 8;
    const std::string name = "PERF " + std::to_string(slot);
    // The name field has a fixed width and no terminator, so it is filled with blanks before the
    // shorter name is copied over it.
    std::memset(r.name, ' ', sizeof r.name);
    std::memcpy(r.name, name.data(), name.size());
    uint8_t record[kPmemRecordBytes];
    EXPECT_TRUE(EncodePmemRecord(r, record));
    data.insert(data.end(), record, record + sizeof record);
  }
  return data;
}

SysExMessage Pced(uint8_t notesPart1 = 8) {
  PcedRecord r;
  r.parts[0].maxNotes = notesPart1;
  uint8_t pced[kPcedBytes];
  EXPECT_TRUE(EncodePced(r, pced));
  return BuildPcedBulk(0, pced);
}

// Bytes of a Standard MIDI File with one track of the given events.
Bytes Smf(const Bytes& track, uint32_t headerLength = 6) {
  Bytes f = {'M', 'T', 'h', 'd'};
  AppendBigEndian32(f, headerLength);
  // Format 0, one track and a division of 01 E0, which is 480 ticks per quarter note.
  Bytes header = {0, 0, 0, 1, 0x01, 0xE0};
  // A longer header is filled with zeros; readers have to skip it by its stated length instead of
  // assuming 6.
  header.resize(headerLength, 0);
  f.insert(f.end(), header.begin(), header.end());
  f.insert(f.end(), {'M', 'T', 'r', 'k'});
  AppendBigEndian32(f, static_cast<uint32_t>(track.size()));
  f.insert(f.end(), track.begin(), track.end());
  return f;
}

TEST(SysExFileWrite, GoldenBytes) {
  // With no messages the file is still complete: 14 header bytes, 8 for the track's chunk head and
  // the end-of-track event of 4.
  const Bytes empty = WriteSysExMidiFile({});
  EXPECT_EQ(empty, (Bytes{0x4D, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 0x4D, 0x54, 0x72, 0x6B, 0, 0, 0, 4,
                          0x00, 0xFF, 0x2F, 0x00}));

  const SysExMessage vced = Vced();
  ASSERT_EQ(vced.size(), 101u);
  const Bytes one = WriteSysExMidiFile({vced});
  ASSERT_EQ(one.size(), 129u);
  // The track holds delta, status and length (3 bytes), 100 message bytes and 4 for the end of
  // track: 107. The F0 is the event's status byte, so the stated length is 0x64 = 100 for a
  // message of 101.
  EXPECT_EQ(Bytes(one.begin() + 18, one.begin() + 22), (Bytes{0, 0, 0, 107}));
  EXPECT_EQ(Bytes(one.begin() + 22, one.begin() + 25), (Bytes{0x00, 0xF0, 0x64}));
  EXPECT_EQ(Bytes(one.begin() + 25, one.begin() + 125), Bytes(vced.begin() + 1, vced.end()));
  EXPECT_EQ(Bytes(one.end() - 4, one.end()), (Bytes{0x00, 0xFF, 0x2F, 0x00}));

  const Bytes vmemData = VmemData();
  uint8_t bank[kVmemBankBytes];
  std::memcpy(bank, vmemData.data(), sizeof bank);
  const SysExMessage vmem = BuildVmemBulk(0, bank);
  ASSERT_EQ(vmem.size(), 4104u);
  // The first message is invalid: the VMEM bulk goes first, with delta 0
  // and the length 4103 as A0 07; the next one 480 ticks (83 60) later.
  const Bytes two = WriteSysExMidiFile({{0xF0, 0x43}, vmem, vced});
  EXPECT_EQ(Bytes(two.begin() + 22, two.begin() + 26), (Bytes{0x00, 0xF0, 0xA0, 0x07}));
  // The bulk's data starts at 26: 22 bytes of chunk heads and header, then one of delta, one of
  // status and two of length.
  const size_t next = 26 + 4103;
  EXPECT_EQ(Bytes(two.begin() + static_cast<long>(next), two.begin() + static_cast<long>(next) + 4),
            (Bytes{0x83, 0x60, 0xF0, 0x64}));
  // Reading back gives the two valid messages; the broken one was not written at all.
  EXPECT_EQ(ReadSysExMidiFile(two.data(), two.size()), (std::vector<SysExMessage>{vmem, vced}));
}

// A variable-length number holds 7 bits per byte, with bit 7 set on each but the last. 4103 is 32
// * 128 + 7, so it becomes 0x20 with bit 7 set, A0, and then 07.
TEST(SysExFileWrite, NumberForms) {
  const struct {
    uint32_t value;
    Bytes varLen;
  } cases[] = {{0, {0x00}}, {0x7F, {0x7F}}, {0x80, {0x81, 0x00}}, {4103, {0xA0, 0x07}}, {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}}};
  for (const auto& c : cases) {
    Bytes out;
    AppendVarLen(out, c.value);
    EXPECT_EQ(out, c.varLen) << c.value;
  }
  Bytes be;
  AppendBigEndian32(be, 0x01020304);
  EXPECT_EQ(be, (Bytes{1, 2, 3, 4}));
}

TEST(SysExFileSplit, RawDumps) {
  // In a raw dump a new F0 drops the unfinished message before it, another status byte inside a
  // message such as F8 drops it too, and so does the end of the data. Bytes between messages are
  // skipped.
  const struct {
    Bytes in;
    std::vector<SysExMessage> out;
  } cases[] = {
      {{0xF0, 0x01, 0x02, 0xF0, 0x03, 0xF7}, {{0xF0, 0x03, 0xF7}}},
      {{0xF0, 0x01, 0xF8, 0x02, 0xF7}, {}},
      {{0x00, 0xF0, 0x7F, 0xF7, 0xF0, 0x01}, {{0xF0, 0x7F, 0xF7}}},
      {{0xF0, 0xF7, 0x55, 0xF0, 0x10, 0xF7}, {{0xF0, 0xF7}, {0xF0, 0x10, 0xF7}}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitRawSysEx(c.in.data(), c.in.size()), c.out);
    // Data without a MIDI file header must take the raw path and give the same result.
    EXPECT_EQ(SplitSysExFile(c.in.data(), c.in.size()), c.out);
  }
}

TEST(SysExFileSplit, StandardMidiFileEvents) {
  // As an F0 event this message has length 6, not 7, because the F0 is the event's status and is
  // not counted. An F7 event counts its bytes as they stand, so there the same message has length
  // 7.
  const SysExMessage whole = {0xF0, 0x43, 0x10, 0x12, 0x05, 0x20, 0xF7};
  // Broken events end the track without a message, since the reader cannot know where the next
  // event starts. In the running status case the bytes 10 3E 40 are a delta and a second note that
  // reuses the status 90; a reader that missed this would lose its place before the SysEx. In the
  // case of data past the end, the event claims 0x40 = 64 bytes where 6 are left.
  const struct {
    const char* what;
    Bytes file;
    std::vector<SysExMessage> out;
  } cases[] = {
      {"F0 event without F7 continued by an F7 event",
       Smf({0x00, 0xF0, 0x03, 0x43, 0x10, 0x12, 0x10, 0xF7, 0x03, 0x05, 0x20, 0xF7, 0x00, 0xFF, 0x2F, 0x00}), {whole}},
      {"F7 event carrying a whole message",
       Smf({0x00, 0xF7, 0x07, 0xF0, 0x43, 0x10, 0x12, 0x05, 0x20, 0xF7}), {whole}},
      {"F7 event with nothing pending and no F0",
       Smf({0x00, 0xF7, 0x02, 0x43, 0xF7}), {}},
      {"notes with running status and meta events between",
       Smf({0x00, 0x90, 0x3C, 0x40, 0x10, 0x3E, 0x40, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xC0, 0x05, 0x00,
            0xD0, 0x10, 0x00, 0xF0, 0x06, 0x43, 0x10, 0x12, 0x05, 0x20, 0xF7, 0x00, 0x80, 0x3C, 0x00}),
       {whole}},
      {"a data byte without status ends the track",
       Smf({0x00, 0x3C, 0x40, 0x00, 0xF0, 0x06, 0x43, 0x10, 0x12, 0x05, 0x20, 0xF7}), {}},
      {"a delta of five bytes ends the track",
       Smf({0x81, 0x81, 0x81, 0x81, 0x00, 0xF0, 0x06, 0x43, 0x10, 0x12, 0x05, 0x20, 0xF7}), {}},
      {"SysEx data past the chunk's end",
       Smf({0x00, 0xF0, 0x40, 0x43, 0x10, 0x12, 0x05, 0x20, 0xF7}), {}},
      {"pending at the track's end is dropped", Smf({0x00, 0xF0, 0x02, 0x43, 0x10}), {}},
      {"header length 10", Smf({0x00, 0xF0, 0x06, 0x43, 0x10, 0x12, 0x05, 0x20, 0xF7}, 10), {whole}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitSysExFile(c.file.data(), c.file.size()), c.out) << c.what;

  // Two tracks and a foreign chunk between them; a chunk length past the
  // file's end is cut there.
  Bytes two = Smf({0x00, 0xF0, 0x06, 0x43, 0x10, 0x12, 0x05, 0x20, 0xF7});
  // The foreign chunk contains F0 F7, which a raw scan would report as a message; it must be
  // skipped by its length.
  two.insert(two.end(), {'X', 'Y', 'Z', 'W', 0, 0, 0, 2, 0xF0, 0xF7});
  two.insert(two.end(), {'M', 'T', 'r', 'k', 0x7F, 0xFF, 0xFF, 0xFF, 0x00, 0xF7, 0x07});
  two.insert(two.end(), whole.begin(), whole.end());
  EXPECT_EQ(SplitSysExFile(two.data(), two.size()), (std::vector<SysExMessage>{whole, whole}));
  // A header length near 2^32 finds no chunk.
  Bytes huge = Smf({0x00, 0xF0, 0x06, 0x43, 0x10, 0x12, 0x05, 0x20, 0xF7});
  // These four bytes are the header's length field. Added to the 8 bytes before the header data in
  // 32 bits, the value would wrap round to 7 and point back into the file.
  huge[4] = huge[5] = huge[6] = huge[7] = 0xFF;
  EXPECT_TRUE(SplitSysExFile(huge.data(), huge.size()).empty());
}

TEST(SysExFileDecode, MessagesTable) {
  // ACED, PCED, VCED: the PCED between forgets the ACED.
  {
    // An ACED counts only for the VCED directly after it. With the PCED between them the voice
    // gets default values, though all three messages count as used.
    const auto c = DecodeSysExMessages({Aced(3), Pced(), Vced()});
    EXPECT_EQ(c.messages, 3);
    EXPECT_EQ(c.used, 3);
    ASSERT_EQ(c.voices.size(), 1u);
    ASSERT_EQ(c.performances.size(), 1u);
    EXPECT_EQ(c.voices[0].values, DefaultVoice());
    EXPECT_EQ(c.voices[0].name, "VCED VOICE");
    // A VCED is a single voice without a place in a bank, hence -1.
    EXPECT_EQ(c.voices[0].slot, -1);
  }
  // ACED directly before VCED gives its values.
  {
    const auto with = DecodeSysExMessages({Aced(3), Vced()});
    ASSERT_EQ(with.voices.size(), 1u);
    // The first ACED value was set to 3, so the voice must now differ from the default one.
    EXPECT_NE(with.voices[0].values, DefaultVoice());
  }
  const Bytes vmem = VmemData();
  uint8_t bank[kVmemBankBytes];
  std::memcpy(bank, vmem.data(), sizeof bank);
  {
    const auto c = DecodeSysExMessages({BuildVmemBulk(0, bank)});
    ASSERT_EQ(c.voices.size(), 32u);
    EXPECT_EQ(c.voices[31].slot, 31);
    EXPECT_EQ(c.voices[31].name, "BANK 31");
    EXPECT_TRUE(c.hasVmem);
    EXPECT_EQ(c.vmemImage, vmem);
  }
  // A correct checksum but one record holding a byte of 80: rejected.
  {
    uint8_t high[kVmemBankBytes];
    std::memcpy(high, bank, sizeof high);
    // The byte is set before the bulk is built, so the checksum matches and the refusal can come
    // only from the data. One bad record costs the whole bank.
    high[128 * 5 + 3] = 0x80;
    const auto c = DecodeSysExMessages({BuildVmemBulk(0, high)});
    EXPECT_EQ(c.rejected, 1);
    EXPECT_EQ(c.used, 0);
    EXPECT_TRUE(c.voices.empty());
    EXPECT_FALSE(c.hasVmem);
  }
  // Wrong checksums: rejected.
  {
    SysExMessage bad = Vced();
    // The checksum is the last byte before the F7; flipping its lowest bit makes it wrong whatever
    // it was.
    bad[bad.size() - 2] ^= 1;
    SysExMessage badPced = Pced();
    badPced[badPced.size() - 2] ^= 1;
    // The short third message is well formed but of no known kind: it counts as a message, but
    // neither as used nor as rejected.
    const auto c = DecodeSysExMessages({bad, badPced, {0xF0, 0x7E, 0xF7}});
    EXPECT_EQ(c.messages, 3);
    EXPECT_EQ(c.rejected, 2);
    EXPECT_EQ(c.used, 0);
  }
  // PMEM: slot 24 invalid still gives 24 Performances; slot 3 invalid none.
  {
    Bytes pmem = PmemData();
    // In a PMEM record the name is the 10 bytes from 66. Slot 24 is the first one that does not
    // have to be valid.
    std::memset(pmem.data() + kPmemRecordBytes * 24 + 66, 0x01, 10);  // name bytes below 20
    uint8_t data[kPmemBankBytes];
    std::memcpy(data, pmem.data(), sizeof data);
    const auto c = DecodeSysExMessages({BuildPmemBulk(0, data)});
    ASSERT_EQ(c.performances.size(), 24u);
    EXPECT_EQ(c.performances[23].slot, 23);
    EXPECT_EQ(c.performances[23].name, "PERF 23");
    // The same damage within the first 24 slots refuses the whole bulk, so not even the good
    // records before it are kept.
    std::memset(data + kPmemRecordBytes * 3 + 66, 0x01, 10);
    const auto bad = DecodeSysExMessages({BuildPmemBulk(0, data)});
    EXPECT_TRUE(bad.performances.empty());
    EXPECT_EQ(bad.rejected, 1);
  }
  // A PCED the decoder refuses (9 notes) is rejected.
  {
    SysExMessage nine = Pced();
    // Byte 16 is part 1's note count, the first one behind the message head. The checksum is
    // computed again over the 120 bytes from 6, so that the count and not the checksum causes the
    // refusal.
    nine[16] = 9;
    nine[nine.size() - 2] = Tx81zChecksum(nine.data() + 6, 120);
    EXPECT_EQ(DecodeSysExMessages({nine}).rejected, 1);
  }
}

TEST(SysExFileDecode, HeaderlessBanks) {
  const Bytes vmem = VmemData();
  // The bare 4096 bytes contain no message, so the file decoder falls back to reading them as
  // records. It marks the result as headerless, gives no slots and does not offer the data as a
  // VMEM image.
  auto c = DecodeSysExFile(vmem.data(), vmem.size());
  EXPECT_EQ(c.voices.size(), 32u);
  EXPECT_EQ(c.headerless, 1);
  EXPECT_TRUE(c.headerlessMark);
  EXPECT_EQ(c.records, 32);
  EXPECT_FALSE(c.hasVmem);
  EXPECT_EQ(c.voices[0].slot, -1);

  const Bytes pmem = PmemData();
  c = DecodeSysExFile(pmem.data(), pmem.size());
  // As bare records all 32 count, while the same data in a bulk gives 24.
  EXPECT_EQ(c.performances.size(), 32u);
  EXPECT_EQ(c.records, 32);

  // A tail byte that is not 0 or a name that is not printable: no voices.
  Bytes tail = vmem;
  // This is a byte behind the name in record 2, one that real voice data leaves at 0.
  tail[128 * 2 + 100] = 1;
  SysExFileContents out;
  EXPECT_FALSE(DecodeVmemRecords(tail.data(), tail.size(), out));
  Bytes name = vmem;
  // Offset 57 is the first character of record 0's name, and 5 is a control code.
  name[57] = 0x05;
  EXPECT_FALSE(DecodeVmemRecords(name.data(), name.size(), out));
  // One byte less than a record. The three refusals share one output, which must still be empty
  // afterwards.
  EXPECT_FALSE(DecodeHeaderlessBank(vmem.data(), 127, out));
  EXPECT_TRUE(out.voices.empty());
  // Neither: the (empty) message decode.
  c = DecodeSysExFile(tail.data(), 100);
  EXPECT_EQ(c.messages, 0);
  EXPECT_EQ(c.headerless, 0);
}

// An independent reader and writer: Debian's python3-mido, run as a child
// process through tests/sysex/data/mido_tool.py.
class MidoFiles : public ::testing::Test {
 protected:
  static std::string Hex(const SysExMessage& m) {
    std::string out;
    char two[3];
    for (uint8_t b : m) {
      std::snprintf(two, sizeof two, "%02x", b);
      out += two;
    }
    return out;
  }
  // The tool's printed JSON; discarded when it could not run.
  nlohmann::json Tool(const std::string& command, const std::filesystem::path& file,
                      const std::vector<SysExMessage>& messages = {}) {
    // The line goes through the shell, so the paths are put in single quotes and must not contain
    // one themselves.
    std::string line = "/usr/bin/python3 '" + (std::filesystem::path(std::getenv("KELVORIN_TEST_DATA")) / "data" /
                                               "mido_tool.py").string() +
                       "' " + command + " '" + file.string() + "'";
    for (const SysExMessage& m : messages) line += " " + Hex(m);
    std::string out;
    if (FILE* pipe = popen(line.c_str(), "r")) {
      char buffer[65536];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
      // Only a tool that ran and exited with 0 gives 0 here, so a missing interpreter or module
      // fails the test with the command line shown.
      EXPECT_EQ(pclose(pipe), 0) << line;
    }
    // Parsing without exceptions turns empty or broken output into a discarded value, which is
    // neither object nor array and so fails the callers' first assertion.
    return nlohmann::json::parse(out, nullptr, false);
  }
  Bytes ReadFile(const std::filesystem::path& file) {
    const std::string text = testsupport::ReadAll(file);
    return Bytes(text.begin(), text.end());
  }
  testsupport::TempDir dir_;
};

TEST_F(MidoFiles, FilesWeWriteReadInMidoAsOneTrackOfTheSameSysEx) {
  const Bytes vmemData = VmemData();
  uint8_t bank[kVmemBankBytes];
  std::memcpy(bank, vmemData.data(), sizeof bank);
  const SysExMessage vmem = BuildVmemBulk(0, bank);
  const struct {
    const char* what;
    std::vector<SysExMessage> messages;
  } cases[] = {
      {"voice", {Aced(3), Vced(), BuildOperatorMaskChange(0, 0x0F)}},
      {"bank", {vmem}},
      {"performance", {vmem, Pced()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto file = dir_ / (std::string(c.what) + ".mid");
    const Bytes written = WriteSysExMidiFile(c.messages);
    testsupport::WriteAll(file, std::string(written.begin(), written.end()));
    const nlohmann::json read = Tool("read", file);
    ASSERT_TRUE(read.is_object()) << "python3-mido missing? (tools/setup.sh installs it)";
    EXPECT_EQ(read["type"], 0);
    EXPECT_EQ(read["tracks"], 1);
    EXPECT_EQ(read["tpb"], 480);
    const nlohmann::json& events = read["events"];
    // The extra event is the end of track. An entry holds the delta at 1, the type at 2 and the
    // SysEx bytes as hex at 3.
    ASSERT_EQ(events.size(), c.messages.size() + 1) << events;
    for (size_t i = 0; i < c.messages.size(); ++i) {
      // The first message starts at once, the later ones follow 480 ticks apart, one quarter note
      // at the division checked above.
      EXPECT_EQ(events[i][1], i == 0 ? 0 : 480) << i;
      EXPECT_EQ(events[i][2], "sysex");
      EXPECT_EQ(events[i][3], Hex(c.messages[i])) << i;
    }
    EXPECT_EQ(events.back()[2], "end_of_track");
  }
}

TEST_F(MidoFiles, FilesMidoWritesSplitIntoItsList) {
  const std::vector<SysExMessage> messages = {Vced(), Aced(1), Pced(4), BuildOperatorMaskChange(0, 5), {0xF0, 0x7E, 0xF7}};
  for (const char* command : {"write-mid", "write-syx"}) {
    SCOPED_TRACE(command);
    // Character 6 is the m of write-mid or the s of write-syx and picks the file ending.
    const auto file = dir_ / (std::string("mido.") + (command[6] == 'm' ? "mid" : "syx"));
    const nlohmann::json list = Tool(command, file, messages);
    ASSERT_TRUE(list.is_array()) << "python3-mido missing? (tools/setup.sh installs it)";
    std::vector<std::string> expected;
    // The expected list is what the tool reports, so both sides are read from the same run; the
    // size check below ties it to the messages passed in.
    for (const auto& m : list) expected.push_back(m.get<std::string>());
    const Bytes bytes = ReadFile(file);
    std::vector<std::string> ours;
    for (const SysExMessage& m : SplitSysExFile(bytes.data(), bytes.size())) ours.push_back(Hex(m));
    EXPECT_EQ(ours, expected);
    EXPECT_EQ(ours.size(), messages.size());
  }
}

}  // namespace
}  // namespace vzor
