// The plug-in's saved state: the block layout, chunks of earlier layouts,
// damaged chunks refused without a trace, the extension's keys and their
// fall-backs, and random states that survive a save and a restore.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>

#include "common/file_io.h"
#include "kit/crc32.h"
#include "performance/program_change_table.h"
#include "editor/state_trailer.h"
#include "plugin/chunk_ext.h"
#include "plugin_fixture.h"
#include "presets/builtin_performances.h"
#include "support/log_mark.h"
#include "sysex/tx81z_records.h"

namespace vzor::test {
namespace {

using nlohmann::json;

// Block 1 of a saved state is 316 doubles of 8 bytes, 2528 in all. Four texts follow it as blocks
// 2 to 5 (bank, MIDI in name, MIDI out name, extension), each a 4-byte length and then its bytes.
// A 12-byte trailer ends the chunk. The tests below find their offsets by starting here and
// stepping over texts with GetStr.
constexpr int64_t kValueBytes = 316 * 8;

// The log from a point on; Has looks for a part of a line.
struct Log {
  // Set when the Log is constructed, so a test must create its Log after the preparation and
  // before the call whose lines it looks for.
  LogMark mark;
  bool Has(const std::string& part) const {
    for (const std::string& line : mark.Lines()) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
};

// Everything a restore may touch, for comparisons before and after.
struct Snapshot {
  std::vector<double> params;
  std::string bank, pendingIn, pendingOut;
  bool pendingRequest = false;
  std::vector<int> cache, steps, mixer;
  // Owned through a pointer, which makes a Snapshot movable but not copyable.
  std::unique_ptr<PerformanceModel> model = std::make_unique<PerformanceModel>();
  FxBlock parkedSingle{}, parkedPerformance{};
  double parkedSingleDb = 0, parkedPerformanceDb = 0;
  bool effectsInForce = false;

  // Copies the model member by member under the state mutex. A member added to PerformanceModel
  // goes unnoticed by the tests until it is copied here and compared in Diff as well.
  explicit Snapshot(Kelvorin& k) {
    for (int i = 0; i < kNumParams; ++i) params.push_back(k.GetParam(i)->Value());
    bank = k.BankStateText();
    pendingRequest = k.PendingLinkPortNames(pendingIn, pendingOut);
    for (int i = 0; i < 160; ++i) cache.push_back(k.LearnMap().CachedCc(i));
    for (int i = 0; i < 2; ++i) steps.push_back(k.LearnMap().ActionCc(i));
    for (int i = 0; i < 32; ++i) mixer.push_back(k.LearnMap().PerformanceCc(i));
    {
      // The mutex is a plain std::mutex, so the scope ends before the parked effects are read and
      // no later call runs with it held.
      std::lock_guard<std::mutex> lock(k.StateMutex());
      const PerformanceModel& m = k.Model();
      model->activePerformance = m.activePerformance;
      model->performanceActive = m.performanceActive;
      model->dormantPerformance = m.dormantPerformance;
      model->performanceDormant = m.performanceDormant;
      model->performancePath = m.performancePath;
      model->performanceDirty = m.performanceDirty;
      model->pmemBank = m.pmemBank;
      model->internalVmemBank = m.internalVmemBank;
      model->programChangeTable = m.programChangeTable;
      model->programReceive = m.programReceive;
      model->selectedSingleVoiceNumber = m.selectedSingleVoiceNumber;
    }
    parkedSingle = k.ParkedSingleEffects();
    parkedPerformance = k.ParkedPerformanceEffects();
    parkedSingleDb = k.ParkedSinglePatchVolumeDb();
    parkedPerformanceDb = k.ParkedPerformancePatchVolumeDb();
    effectsInForce = k.PerformanceEffectsInForce();
  }

  // Field by field, with the first difference named.
  std::string Diff(const Snapshot& o) const {
    // Both vectors hold kNumParams values, so one index serves for both. The comparison is exact:
    // a restore may not change even the last bit of a value.
    for (size_t i = 0; i < params.size(); ++i) {
      if (params[i] != o.params[i]) return "parameter " + std::to_string(i);
    }
    if (bank != o.bank) return "bank text";
    if (pendingIn != o.pendingIn || pendingOut != o.pendingOut || pendingRequest != o.pendingRequest) return "ports";
    if (cache != o.cache || steps != o.steps || mixer != o.mixer) return "MIDI map";
    const PerformanceModel &a = *model, &b = *o.model;
    if (std::memcmp(&a.activePerformance, &b.activePerformance, sizeof a.activePerformance) != 0 ||
        a.performanceActive != b.performanceActive)
      return "active Performance";
    // The dormant Performance is compared only while the flag says there is one; bytes left over
    // in an unused slot are no difference.
    if (a.performanceDormant != b.performanceDormant ||
        (a.performanceDormant &&
         std::memcmp(&a.dormantPerformance, &b.dormantPerformance, sizeof a.dormantPerformance) != 0))
      return "dormant Performance";
    if (a.performancePath != b.performancePath || a.performanceDirty != b.performanceDirty) return "path or dirty";
    if (std::memcmp(&a.pmemBank, &b.pmemBank, sizeof a.pmemBank) != 0) return "PMEM bank";
    if (std::memcmp(a.internalVmemBank.raw, b.internalVmemBank.raw, 4096) != 0 ||
        a.internalVmemBank.received != b.internalVmemBank.received ||
        !(a.internalVmemBank.voices == b.internalVmemBank.voices))
      return "VMEM bank";
    if (std::memcmp(&a.programChangeTable, &b.programChangeTable, sizeof a.programChangeTable) != 0) return "table";
    const ProgramReceiveSetup &sa = a.programReceive, &sb = b.programReceive;
    if (sa.basicChannel != sb.basicChannel || sa.programChangeMode != sb.programChangeMode ||
        sa.exclusive != sb.exclusive || sa.memoryProtect != sb.memoryProtect)
      return "setup";
    if (a.selectedSingleVoiceNumber != b.selectedSingleVoiceNumber) return "selected voice";
    // Only the set that is parked means anything; the other one is in the
    // parameters.
    if (effectsInForce != o.effectsInForce) return "effect set in force";
    // With the Performance's effects in force the Single set is the parked one, and the other way
    // round. The set in force was already compared as parameters.
    if (effectsInForce ? (parkedSingle != o.parkedSingle || parkedSingleDb != o.parkedSingleDb)
                       : (parkedPerformance != o.parkedPerformance || parkedPerformanceDb != o.parkedPerformanceDb))
      return "parked effects";
    return "";
  }
};

// Writes prefix marker bytes (7 gives 0xA0 to 0xA6) and lets SerializeState append after them, so
// that a state can be tested at a start other than 0. The same prefix gives the same bytes, which
// lets whole chunks be compared.
kit::IByteChunk Save(Kelvorin& k, int prefix = 0) {
  kit::IByteChunk chunk;
  for (int i = 0; i < prefix; ++i) {
    const uint8_t b = static_cast<uint8_t>(0xA0 + i);
    chunk.Put(&b);
  }
  EXPECT_TRUE(k.SerializeState(chunk));
  return chunk;
}

// Copies the first size bytes; size may not exceed the chunk's own.
kit::IByteChunk Cut(const kit::IByteChunk& chunk, int64_t size) {
  kit::IByteChunk out;
  out.PutBytes(chunk.GetData(), size);
  return out;
}

// Blocks 1 to 4 of a chunk as a test writes them (the values are all 0.25
// except where set), then whichever texts are given.
kit::IByteChunk MakeChunk(int prefix, const std::vector<std::string>& texts) {
  kit::IByteChunk chunk;
  chunk.Resize(prefix);
  for (int i = 0; i < 316; ++i) {
    // Master Tune alone gets 7, so a test can tell values read from the right start from the zeros
    // around them. Its index is below 158, where position and parameter number agree.
    const double v = i == kParamMasterTune ? 7.0 : 0.0;
    chunk.Put(&v);
  }
  for (const std::string& t : texts) chunk.PutStr(t);
  return chunk;
}

// Overwrites 4 bytes in place, in the machine's byte order and at any alignment; the caller keeps
// pos within the chunk.
void WriteInt32At(kit::IByteChunk& chunk, int64_t pos, int32_t value) { std::memcpy(chunk.GetData() + pos, &value, 4); }

// The extension text at the end of a saved chunk (start 0).
std::string ExtensionOf(const kit::IByteChunk& chunk) {
  // Each GetStr returns the position after the text it read and overwrites text, so after four
  // reads the bank and the two port names are gone and the extension is left.
  int64_t pos = kValueBytes;
  std::string text;
  for (int block = 0; block < 4; ++block) pos = chunk.GetStr(text, pos);
  return text;
}

// Fills the instance with a state unlike the fresh one.
void MakeRich(Kelvorin& k, uint32_t seed, int performance /* 0 none, 1 dormant, 2 active */) {
  // Every draw comes from this one generator, in a fixed order. Adding, dropping or moving a draw
  // changes everything drawn after it, for every seed.
  std::mt19937 rng(seed);
  // The plug-in's program-change table follows the active Performance's:
  // a table of its own is set in Single mode.
  k.SelectSingle(nullptr);
  auto unit = [&] { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); };
  for (int i = 0; i < kNumParams; ++i) {
    if (i >= 107 && i <= 151) continue;  // effect set below, through the mode switch
    kit::IParam* p = k.GetParam(i);
    // From 160 on the parameters are the controller map. About three in four go to the bottom of
    // their range, so a state has some controllers assigned and many not.
    p->SetNormalized(i >= 160 ? (rng() % 4 == 0 ? unit() : 0.0) : unit());
    k.OnParamChange(i);
  }
  // The name holds a two-byte and a three-byte UTF-8 character, so a length counted in characters
  // instead of bytes would cut the text short.
  std::string bank = "{\"patch\":{\"name\":\"K\xC3\xA9lvin \xE2\x99\xAA";
  bank += std::to_string(seed) + "\"}}";
  k.SetBankStateText(bank);
  // The remainder is 0 to 120, so the result is -1 (no controller) to 119, the highest controller
  // number that can be assigned.
  k.LearnMap().SetActionCc(0, static_cast<int>(rng() % 121) - 1);
  k.LearnMap().SetActionCc(1, static_cast<int>(rng() % 121) - 1);
  for (int t = 0; t < 32; ++t) k.LearnMap().SetPerformanceCc(t, rng() % 3 == 0 ? static_cast<int>(rng() % 120) : -1);
  {
    // Held while the model is written. The block closes before the calls on the plug-in further
    // down.
    std::lock_guard<std::mutex> lock(k.StateMutex());
    PerformanceModel& m = k.Model();
    // Item 1 is the basic channel, 0 to 16; a stored 17 is refused by the extension.
    m.programReceive.Set(1, static_cast<int>(rng() % 17));
    m.programReceive.Set(3, static_cast<int>(rng() % 3));
    m.programReceive.exclusive = rng() % 2;
    m.programReceive.memoryProtect = rng() % 2;
    int32_t table[128];
    // Gives -1 to 183: -1 leaves a program without an entry, and 184 would have a stored table
    // refused.
    for (int32_t& e : table) e = static_cast<int32_t>(rng() % 185) - 1;
    LoadProgramTable(m.programChangeTable, table);
    // Gives -1 to 159, where -1 stands for no selected voice.
    m.selectedSingleVoiceNumber = static_cast<int32_t>(rng() % 161) - 1;
    // Half of the states load no bank and keep whatever the instance had, which matters where one
    // instance is filled again and again. The bytes stay below 128 because a stored PMEM bank with
    // a larger value is refused.
    if (rng() % 2) {
      uint8_t raw[kPmemBankBytes];
      for (uint8_t& b : raw) b = static_cast<uint8_t>(rng() % 128);
      DecodePmemBulk(m.pmemBank, raw, sizeof raw);
    }
    if (rng() % 2) {
      uint8_t raw[kVmemBankBytes];
      for (uint8_t& b : raw) b = static_cast<uint8_t>(rng() % 128);
      EXPECT_TRUE(DecodeVmemBulk(m.internalVmemBank, raw, sizeof raw, nullptr));
    }
  }
  auto state = std::make_unique<PerformanceState>();
  char name[16];
  // Ten characters and a NUL, well inside the 16 bytes: seed 31 gives R000000031. The copy below
  // takes only as many bytes as the name field has, and that field carries no terminator.
  std::snprintf(name, sizeof name, "R%09u", seed % 1000000000u);
  std::memcpy(state->pced.name, name, sizeof state->pced.name);
  state->pced.parts[0].volume = static_cast<uint8_t>(rng() % 100);
  FxBlock fx{};
  // Rounds to three decimals, so 0.12345 becomes 0.123.
  for (double& v : fx) v = std::round(unit() * 1000.0) / 1000.0;
  if (performance == 0) {  // Single mode, with the built-in Init SINGLE dormant as in a fresh instance
    // In Single mode the effect parameters are the Single set itself, so they are written
    // directly. The Performance state prepared above goes unused on this path.
    for (int i = 0; i < kFxBlockSize; ++i) k.SetParameterValue(kParamFxFirst + i, fx[static_cast<size_t>(i)]);
    return;
  }
  k.ActivatePerformance(*state, "Performances/Rich " + std::to_string(seed) + ".klp", rng() % 2);
  // The effects are applied while the Performance is active, so they become its own set. The patch
  // volume runs from -3 dB to -12 dB with the last digit of the seed.
  k.ApplyPerformanceEffects(fx, -3.0 - (seed % 10), nullptr);
  // A dormant Performance is made by activating one and then going back to Single mode, which also
  // parks the effects just applied.
  if (performance == 1) k.SelectSingle(nullptr);
}

// Pins the exact bytes of a saved state, block by block. A change that fails here also changes
// what hosts have stored in their projects.
TEST(StateChunk, LayoutOfAFreshInstance) {
  PluginHost h;
  Kelvorin& k = h.plug();
  k.SetBankStateText("{}");
  k.GetParam(kParamCcMapFirst + 3)->Set(74);  // position 161 holds parameter 163
  k.GetParam(157)->Set(1);
  Log log;
  const kit::IByteChunk chunk = Save(k);
  for (int i = 0; i < 316; ++i) {
    double v = 0;
    chunk.Get(&v, i * 8);
    // Parameters 158 and 159 have no place in block 1: position 157 holds parameter 157, position
    // 158 holds 160, and the last one, 315, holds 317.
    ASSERT_EQ(v, k.GetParam(i < 158 ? i : i + 2)->Value()) << "position " << i;
  }
  // A little-endian length of 2, the bytes of {}, and two lengths of zero: 4 + 2 + 4 + 4 = 14
  // bytes.
  const uint8_t bank[] = {0x02, 0x00, 0x00, 0x00, 0x7B, 0x7D, 0, 0, 0, 0, 0, 0, 0, 0};  // then two empty names
  ASSERT_EQ(std::memcmp(chunk.GetData() + kValueBytes, bank, sizeof bank), 0);
  const std::string ext = ExtensionOf(chunk);
  // After the values come the 14 bytes above, the extension's 4-byte length, its text and the 12
  // bytes of the trailer.
  EXPECT_EQ(chunk.Size(), kValueBytes + 14 + 4 + static_cast<int64_t>(ext.size()) + 12);
  // The trailer: mark, the whole length and the CRC-32 of all before it.
  const uint8_t mark[] = {'K', 'S', 'T', 0};
  EXPECT_EQ(std::memcmp(chunk.GetData() + chunk.Size() - 12, mark, 4), 0);
  uint32_t length = 0, crc = 0;
  chunk.Get(&length, chunk.Size() - 8);
  chunk.Get(&crc, chunk.Size() - 4);
  EXPECT_EQ(length, chunk.Size());
  // Only the last 4 bytes are left out, so the CRC covers the trailer's own mark and length too.
  EXPECT_EQ(crc, kit::Crc32(chunk.GetData(), static_cast<size_t>(chunk.Size() - 4)));

  // The extension of a fresh instance, as checked in (the built-in Init
  // SINGLE parked, the dormant effect keys).
  const char* dir = std::getenv("KELVORIN_TEST_DATA");
  const std::string goldenPath = std::string(dir ? dir : ".") + "/data/state_chunk/fresh_extension.json";
  // With the update variable set, the expected file is rewritten from this very run, so the
  // comparison below then passes whatever the extension is. The temporary stream is closed at the
  // end of the statement, before the file is read again.
  if (std::getenv("KELVORIN_UPDATE_GOLDEN")) std::ofstream(goldenPath, std::ios::binary) << ext << "\n";
  std::ifstream golden(goldenPath, std::ios::binary);
  std::stringstream want;
  want << golden.rdbuf();
  EXPECT_EQ(ext + "\n", want.str());
  const json parsed = json::parse(ext);
  EXPECT_EQ(parsed["v"], 2);
  // A fresh instance is in Single mode, so the parked set is that of the dormant Performance and
  // the key for a parked Single set must be absent.
  EXPECT_TRUE(parsed.contains("dormantPerformanceEffects") && !parsed.contains("parkedSingleEffects"));
  EXPECT_TRUE(log.Has("SerializeState: total=" + std::to_string(chunk.Size()) +
                      " bytes, bank=2, midiIn='', midiOut='', ext=" + std::to_string(ext.size())));
}

TEST(StateChunk, ABankTextIsSavedUpToItsFirstNul) {
  PluginHost h;
  // The length 12 is given because a plain literal would end at the NUL: 7 bytes of JSON, the NUL
  // and 4 more. Only the 7 may be saved.
  h.plug().SetBankStateText(std::string("{\"a\":1}\0tail", 12));
  const kit::IByteChunk chunk = Save(h.plug());
  int32_t n = 0;
  chunk.Get(&n, kValueBytes);
  EXPECT_EQ(n, 7);
}

// Chunks of every earlier layout, at a start of 0 and after a 7-byte prefix.
TEST(StateChunk, EarlierLayoutsRestoreWhatTheyHoldAndDefaultTheRest) {
  // A start of 7 leaves the doubles unaligned and shows up any offset counted from the chunk's
  // beginning instead of from the state's.
  for (int prefix : {0, 7}) {
    struct Case {
      std::vector<std::string> texts;
      int extraBytes;  // bytes after the texts (none: a chunk ends at a block's end)
      bool request;
      std::string in, out, logLine;
    };
    // How far a chunk reaches decides what happens to the ports. Without a bank text the earlier
    // request stays, a bank without port names drops it, and from the first port name on the chunk
    // makes a request of its own, even with empty names.
    const Case cases[] = {
        {{}, 0, true, "keep-in", "keep-out", "UnserializeState: legacy chunk without bank state"},
        {{"{\"b\":1}"}, 0, false, "", "", "bank=7 bytes, no MIDI port / ext block (legacy)"},
        {{"{}", "In A"}, 0, true, "In A", "", "midiIn='In A', no MIDI out / ext block (legacy)"},
        {{"{}", "In A", "Out B"}, 0, true, "In A", "Out B", "midiOut='Out B', no ext block (legacy)"},
        {{"{}", "", ""}, 0, true, "", "", "midiOut='', no ext block (legacy)"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.logLine + " prefix " + std::to_string(prefix));
      PluginHost h;
      Kelvorin& k = h.plug();
      // Starts from a rich instance with an active Performance, so that the defaults expected
      // below can only come from the restore.
      MakeRich(k, 5, 2);
      k.RequestLinkPortRestore("keep-in", "keep-out");
      k.GetParam(kParamAnalogOut)->Set(0);
      k.GetParam(kParamCcMapFirst + kParamPolyphony)->Set(20);
      kit::IByteChunk chunk = MakeChunk(prefix, c.texts);
      const uint8_t extra = 1;
      for (int i = 0; i < c.extraBytes; ++i) chunk.Put(&extra);
      Log log;
      const int64_t end = k.UnserializeState(chunk, prefix);
      // The returned position counts from the beginning of the chunk, prefix included, not from
      // the start of the state.
      EXPECT_EQ(end, chunk.Size() - c.extraBytes);
      EXPECT_EQ(k.GetParam(kParamMasterTune)->Value(), 7.0);
      EXPECT_EQ(k.GetParam(kParamCcMapFirst + 5)->Value(), 0.0);  // position 163 holds parameter 165
      EXPECT_TRUE(log.Has(c.logLine));
      EXPECT_TRUE(log.Has("ChunkExt: absent (legacy), performance=no"));
      std::string in, out;
      EXPECT_EQ(k.PendingLinkPortNames(in, out), c.request);
      EXPECT_EQ(in, c.in);
      EXPECT_EQ(out, c.out);
      EXPECT_EQ(k.BankStateText(), c.texts.empty() ? "" : c.texts[0]);
      // The extension as absent.
      EXPECT_EQ(k.GetParam(kParamAnalogOut)->Value(), k.GetParam(kParamAnalogOut)->GetDefault());
      EXPECT_EQ(k.GetParam(kParamCcMapFirst + kParamPolyphony)->Value(), -1.0);
      EXPECT_EQ(k.LearnMap().ActionCc(0), -1);
      // Held to the end of the loop body, so nothing below may take the state mutex again.
      std::lock_guard<std::mutex> lock(k.StateMutex());
      EXPECT_FALSE(k.Model().performanceActive);
      EXPECT_TRUE(k.Model().performanceDormant);
      EXPECT_EQ(k.Model().performancePath, std::string(kInitSingleReference));
      EXPECT_FALSE(k.Model().pmemBank.received);
      EXPECT_TRUE(k.FullParamRefreshDue());
    }
  }
}

// Gives one instance each damaged chunk in turn and requires three things: a result of -1, an
// unchanged snapshot, and a log line that names the place of the damage. The log part shows that
// the intended check refused the chunk and not some other one.
TEST(StateChunk, DamagedChunksChangeNothing) {
  PluginHost h;
  Kelvorin& k = h.plug();
  MakeRich(k, 11, 2);
  k.RequestLinkPortRestore("keep-in", "keep-out");
  // The instance's own state, loaded at the end to show that after all the refusals a sound chunk
  // is still accepted.
  const kit::IByteChunk good = Save(k);
  PluginHost other;
  MakeRich(other.plug(), 12, 1);
  const kit::IByteChunk sealed = Save(other.plug());
  // The same state as a program without the trailer saved it: the blocks
  // alone must be checked as well.
  const kit::IByteChunk foreign = Cut(sealed, sealed.Size() - 12);
  std::string skip;
  // Appends a trailer that matches the damaged bytes. The CRC then has nothing to object to, and
  // the checks on the blocks themselves must refuse the chunk. The chunk is taken by value, so the
  // caller's copy stays as it was.
  const auto reseal = [](kit::IByteChunk c) {
    StateTrailer::Append(c, 0);
    return c;
  };

  struct Case {
    std::string name;
    kit::IByteChunk chunk;
    std::string logLine;  // besides "v1 params rejected (-1)"
  };
  std::vector<Case> cases;
  cases.push_back({"2527 bytes", Cut(foreign, kValueBytes - 1), "ends 2527 bytes into block 1"});
  cases.push_back({"empty", kit::IByteChunk(), "ends 0 bytes into block 1"});
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    kit::IByteChunk c = foreign;
    // Position 300 of block 1, which is byte 300 * 8 = 2400, as the log line must say.
    std::memcpy(c.GetData() + 8 * 300, &bad, 8);
    cases.push_back({"not finite", c, "damaged block 1 at byte 2400"});
    cases.push_back({"not finite, sealed anew", reseal(c), "damaged block 1 at byte 2400"});
  }
  for (int block = 0; block < 4; ++block) {
    kit::IByteChunk c = foreign;
    int64_t pos = kValueBytes;
    // Steps over the texts before the chosen one, so pos is where its length field starts. The log
    // counts the values as block 1, so text block 0 is reported as block 2.
    for (int b = 0; b < block; ++b) pos = c.GetStr(skip, pos);
    const std::string at = "damaged block " + std::to_string(block + 2) + " at byte " + std::to_string(pos);
    WriteInt32At(c, pos, -1);
    cases.push_back({"negative length in text block " + std::to_string(block), c, at});
    cases.push_back({"negative length in text block " + std::to_string(block) + ", sealed anew", reseal(c), at});
    // The bank gets the largest 32-bit length, which would overflow if added to a position in 32
    // bits. The others get one byte too many: with 10 bytes left from pos, 4 are the length field
    // and 6 remain for text, and the length written is 7.
    WriteInt32At(c, pos, block == 0 ? 0x7FFFFFFF : static_cast<int32_t>(c.Size() - pos - 3));
    cases.push_back({"text block " + std::to_string(block) + " running past the end", c, at});
  }
  cases.push_back({"all zero", kit::IByteChunk(), "damaged block 5"});
  // Zeros read as 316 finite values and four lengths of zero, so the first four blocks pass and
  // the extension block is what gives the chunk away.
  cases.back().chunk.Resize(foreign.Size());
  // An extension block that is there must hold a JSON object; an array, an object cut short and
  // null are all refused. ChunkExt::Apply is more lenient when called directly: there broken text
  // counts as no extension.
  for (const std::string ext : {"", "[1,2]", "{\"v\":2", "null"}) {
    cases.push_back({"extension " + ext, MakeChunk(0, {"{}", "", "", ext}), "damaged block 5"});
  }
  // Without a trailer a chunk ends exactly where a block ends.
  cases.push_back({"values and 2 bytes", [] {
                     kit::IByteChunk c = MakeChunk(0, {});
                     // Two bytes are too few even for the length field of the bank text.
                     c.Resize(c.Size() + 2);
                     return c;
                   }(),
                   "ends 2 bytes into block 2"});
  cases.push_back({"a byte after the extension", [&] {
                     kit::IByteChunk c = foreign;
                     c.Resize(c.Size() + 1);
                     return c;
                   }(),
                   "1 bytes after the extension, without a trailer"});
  // With a trailer, all three of its parts must match, and every block must be there.
  cases.push_back({"a trailer one byte short", [&] {
                     kit::IByteChunk c = sealed;
                     // The length field sits 8 bytes before the end. The CRC covers it and no
                     // longer matches either, but the log must name the length.
                     WriteInt32At(c, c.Size() - 8, static_cast<int32_t>(c.Size() - 1));
                     return c;
                   }(),
                   "do not match their trailer (its trailer gives " + std::to_string(sealed.Size() - 1) + " bytes)"});
  cases.push_back({"a trailer with another CRC", [&] {
                     kit::IByteChunk c = sealed;
                     // Flips one bit in the last byte, which belongs to the CRC itself, while the
                     // mark and the length still match.
                     c.GetData()[c.Size() - 1] ^= 0x01;
                     return c;
                   }(),
                   "do not match their trailer (CRC-32"});
  int64_t outEnd = kValueBytes;
  for (int block = 0; block < 3; ++block) outEnd = foreign.GetStr(skip, outEnd);
  // The same blocks without a trailer are an accepted earlier layout. A trailer vouches for a
  // complete chunk, so here the absent extension is damage.
  cases.push_back({"a sealed chunk without its extension", reseal(Cut(foreign, outEnd)), "damaged block 5"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case, so a failure is reported for the case that caused it.
    const Snapshot before(k);
    Log log;
    EXPECT_EQ(k.UnserializeState(c.chunk, 0), -1);
    EXPECT_EQ(before.Diff(Snapshot(k)), "");
    EXPECT_TRUE(log.Has("v1 params rejected (-1)"));
    EXPECT_TRUE(log.Has(c.logLine)) << c.logLine;
  }
  EXPECT_EQ(k.UnserializeState(good, 0), good.Size());
}

// A rich state cut at every byte, and with each of its bytes flipped in
// turn: every damaged chunk is refused whole. Only a cut that leaves exactly
// the blocks of an earlier layout (a chunk saved without the trailer) can
// be told from no such chunk, and is read as one.
TEST(StateChunk, EveryCutAndEveryFlippedByteIsRefusedUnlessItIsAnEarlierLayout) {
  PluginHost source;
  MakeRich(source.plug(), 21, 2);
  const kit::IByteChunk full = Save(source.plug());
  // The five places where a block ends. A cut at one of them is a readable chunk; the last is also
  // where the trailer starts.
  std::vector<int64_t> ends = {kValueBytes};
  std::string skip;
  for (int block = 0; block < 4; ++block) ends.push_back(full.GetStr(skip, ends.back()));
  ASSERT_EQ(ends.back(), full.Size() - 12);

  PluginHost h;
  Kelvorin& k = h.plug();
  MakeRich(k, 22, 1);
  const kit::IByteChunk own = Save(k);
  // A restore also files a port request, so the reference snapshot is taken after one. Otherwise
  // it would differ from the state that reloading own gives later in the loop.
  ASSERT_EQ(k.UnserializeState(own, 0), own.Size());  // as after each accepted cut
  const Snapshot before(k);
  // True only if the chunk was rejected and the instance still matches the reference snapshot.
  const auto refused = [&](const kit::IByteChunk& chunk) {
    if (k.UnserializeState(chunk, 0) >= 0) return false;
    return before.Diff(Snapshot(k)).empty();
  };
  for (int64_t size = 0; size < full.Size(); ++size) {
    const bool layout = std::find(ends.begin(), ends.end(), size) != ends.end();
    if (layout) {
      ASSERT_EQ(k.UnserializeState(Cut(full, size), 0), size);
      // The accepted cut has replaced the instance's state; loading its own again makes the
      // snapshot valid for the next cuts.
      ASSERT_EQ(k.UnserializeState(own, 0), own.Size());
    } else {
      ASSERT_TRUE(refused(Cut(full, size))) << "cut at " << size;
    }
  }
  for (int64_t at = 0; at < full.Size(); ++at) {
    kit::IByteChunk flipped = full;
    // Inverts all eight bits of one byte, a change that a CRC-32 always detects. The loop runs
    // through the trailer too, so a broken mark must not let the chunk pass as one saved without a
    // trailer.
    flipped.GetData()[at] ^= 0xFF;
    ASSERT_TRUE(refused(flipped)) << "byte " << at << " flipped";
  }
  EXPECT_EQ(k.UnserializeState(full, 0), full.Size());
}

// A rich state as the program saved it before states carried the trailer
// (a Performance active, both banks received): it still loads whole, and
// saved again it reads back the same.
TEST(StateChunk, AStateSavedWithoutTheTrailerStillLoads) {
  const char* dir = std::getenv("KELVORIN_TEST_DATA");
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(ReadFileBytes(std::string(dir ? dir : ".") + "/data/state_chunk/saved_without_trailer.bin", bytes, error))
      << error;
  kit::IByteChunk chunk;
  chunk.PutBytes(bytes.data(), static_cast<int64_t>(bytes.size()));
  PluginHost h;
  Kelvorin& k = h.plug();
  Log log;
  ASSERT_EQ(k.UnserializeState(chunk, 0), chunk.Size());
  EXPECT_TRUE(log.Has("ChunkExt: present, performance=yes"));
  // The literal is split before 31 because a hex escape takes every hex digit that follows it;
  // unsplit, the 3 and the 1 would become part of the escape.
  EXPECT_EQ(k.BankStateText(), "{\"patch\":{\"name\":\"K\xC3\xA9lvin \xE2\x99\xAA" "31\"}}");
  EXPECT_EQ(k.GetParam(kParamMasterTune)->Value(), -52.0);
  EXPECT_EQ(k.GetParam(kParamMasterVolume)->Value(), -27.0);
  {
    // The scope ends before the state is saved and compared below, since Snapshot takes the same
    // mutex.
    std::lock_guard<std::mutex> lock(k.StateMutex());
    const PerformanceModel& m = k.Model();
    EXPECT_TRUE(m.performanceActive && m.performanceDirty);
    EXPECT_EQ(m.performancePath, "Performances/Rich 31.klp");
    // The name fills its 10 bytes without a terminator, so the length is passed explicitly.
    EXPECT_EQ(std::string(m.activePerformance.pced.name, 10), "R000000031");
    EXPECT_EQ(m.activePerformance.pced.parts[0].volume, 42);
    EXPECT_TRUE(m.pmemBank.received && m.internalVmemBank.received);
    EXPECT_EQ(m.selectedSingleVoiceNumber, 57);
    EXPECT_EQ(m.programReceive.basicChannel, 3);
  }
  const kit::IByteChunk again = Save(k);
  PluginHost other;
  ASSERT_EQ(other.plug().UnserializeState(again, 0), again.Size());
  EXPECT_EQ(Snapshot(k).Diff(Snapshot(other.plug())), "");
}

TEST(StateChunk, ValuesAreClampedAndSteppedOnTheWayIn) {
  PluginHost h;
  kit::IByteChunk c = MakeChunk(0, {});
  const double tooLoud = 1e9, between = 2.4;
  // Below position 158 a parameter's number is also its position, so its byte offset is 8 times
  // the number. The volume must stop at its maximum, and 2.4 must land on the step 2.
  std::memcpy(c.GetData() + 8 * kParamMasterVolume, &tooLoud, 8);
  std::memcpy(c.GetData() + 8 * 1, &between, 8);
  ASSERT_EQ(h.plug().UnserializeState(c, 0), kValueBytes);
  EXPECT_EQ(h.plug().GetParam(kParamMasterVolume)->Value(), h.plug().GetParam(kParamMasterVolume)->GetMax());
  EXPECT_EQ(h.plug().GetParam(1)->Value(), 2.0);
}

// Each case applies one extension to an instance first set to other values.
TEST(StateChunk, ExtensionKeysAndTheirFallBacks) {
  struct Case {
    std::string name, text;
    std::function<void(Kelvorin&, const Log&)> check;
  };
  // Returns the model without locking; a check takes the state mutex before it calls this.
  const auto model = [](Kelvorin& k) -> PerformanceModel& { return k.Model(); };
  const std::vector<Case> cases = {
      {"no extension", "",
       [&](Kelvorin& k, const Log& log) {
         std::lock_guard<std::mutex> lock(k.StateMutex());
         const PerformanceModel& m = model(k);
         EXPECT_EQ(m.programReceive.basicChannel, 16);
         EXPECT_TRUE(m.programReceive.exclusive);
         EXPECT_FALSE(m.programReceive.memoryProtect);
         EXPECT_EQ(m.programChangeTable.set[5], 0);
         EXPECT_EQ(m.selectedSingleVoiceNumber, -1);
         EXPECT_FALSE(m.pmemBank.received || m.internalVmemBank.received);
         EXPECT_TRUE(!m.performanceActive && m.performanceDormant && m.performancePath == std::string(kInitSingleReference));
         EXPECT_TRUE(log.Has("ChunkExt: absent (legacy)"));
       }},
      {"both Performances", R"({"performance":{"bad":1},"dormantPerformance":{}})",
       [&](Kelvorin& k, const Log& log) {
         // Only "performance" is read; it fails, so Single mode with Init SINGLE.
         EXPECT_TRUE(log.Has("the stored Performance could not be read"));
         std::lock_guard<std::mutex> lock(k.StateMutex());
         EXPECT_EQ(model(k).performancePath, std::string(kInitSingleReference));
       }},
      {"programReceive with 2 items", R"({"programReceive":[3,2]})",
       [&](Kelvorin& k, const Log&) {
         std::lock_guard<std::mutex> lock(k.StateMutex());
         const ProgramReceiveSetup& s = model(k).programReceive;
         // The two items given are taken. The two missing ones fall back to their defaults,
         // exclusive on and memory protect off, although the instance had both the other way
         // round.
         EXPECT_TRUE(s.basicChannel == 3 && s.programChangeMode == 2 && s.exclusive && !s.memoryProtect);
       }},
      {"programReceive out of range", R"({"programReceive":[17,0,0,1]})",
       [&](Kelvorin& k, const Log&) {
         std::lock_guard<std::mutex> lock(k.StateMutex());
         EXPECT_EQ(model(k).programReceive.basicChannel, 9);  // unchanged
       }},
      {"table of 127 items", [] {
         json t = json::array();
         for (int i = 0; i < 127; ++i) t.push_back(1);
         return json{{"programChangeTable", t}}.dump();
       }(),
       [&](Kelvorin& k, const Log&) {
         std::lock_guard<std::mutex> lock(k.StateMutex());
         // One item short of 128 and the whole table is passed over, so the 42 set beforehand
         // stays instead of the stored 1.
         EXPECT_EQ(model(k).programChangeTable.entries[5], 42);  // unchanged
       }},
      {"table cleared", [] {
         json t = json::array();
         for (int i = 0; i < 128; ++i) t.push_back(-1);
         return json{{"programChangeTable", t}}.dump();
       }(),
       [&](Kelvorin& k, const Log&) {
         std::lock_guard<std::mutex> lock(k.StateMutex());
         EXPECT_EQ(model(k).programChangeTable.set[5], 0);
       }},
      {"table item 184", [] {
         json t = json::array();
         for (int i = 0; i < 128; ++i) t.push_back(i == 9 ? 184 : 1);
         return json{{"programChangeTable", t}}.dump();
       }(),
       [&](Kelvorin& k, const Log&) {
         std::lock_guard<std::mutex> lock(k.StateMutex());
         // One bad item refuses the whole table: entry 5 was given a valid 1 and still keeps its
         // 42.
         EXPECT_EQ(model(k).programChangeTable.entries[5], 42);
       }},
      {"selected voice 160", R"({"selectedSingleVoiceNumber":160})",
       [&](Kelvorin& k, const Log&) {
         std::lock_guard<std::mutex> lock(k.StateMutex());
         // A voice number past 159 means no selection; it does not leave the earlier one standing.
         EXPECT_EQ(model(k).selectedSingleVoiceNumber, -1);
       }},
      {"controllers 120 and up", R"({"ccPerformance":{"part1.pan":120,"part8.solo":7},"ccActions":{"presetNext":127},"ccMap":{"polyphony":120,"output.stage":"x"}})",
       [&](Kelvorin& k, const Log&) {
         // Targets run part by part, from part1.pan at 0 to part8.solo at 31. Controllers from 120
         // up are not assigned, while 7 is.
         EXPECT_EQ(k.LearnMap().PerformanceCc(0), -1);
         EXPECT_EQ(k.LearnMap().PerformanceCc(31), 7);
         EXPECT_EQ(k.LearnMap().ActionCc(1), -1);
         // The map parameter keeps the stored 120, but the cached assignment is -1, so the number
         // is shown as saved without taking effect.
         EXPECT_EQ(k.GetParam(kParamCcMapFirst + kParamPolyphony)->Value(), 120.0);
         EXPECT_EQ(k.LearnMap().CachedCc(kParamPolyphony), -1);
         EXPECT_EQ(k.GetParam(kParamCcMapFirst + kParamAnalogOut)->Value(), -1.0);
       }},
      {"params out of range and of the wrong kind", R"({"params":{"output.stage":-0.2,"polyphony":1.5}})",
       [&](Kelvorin& k, const Log&) {
         // These values are normalized, so they are clamped to 0 and 1 rather than refused: -0.2
         // gives 0 and 1.5 gives 1.
         EXPECT_EQ(k.GetParam(kParamAnalogOut)->GetNormalized(), 0.0);
         EXPECT_EQ(k.GetParam(kParamPolyphony)->GetNormalized(), 1.0);
       }},
      {"params as text", R"({"params":{"output.stage":"x"}})",
       [&](Kelvorin& k, const Log&) {
         EXPECT_EQ(k.GetParam(kParamAnalogOut)->Value(), k.GetParam(kParamAnalogOut)->GetDefault());
       }},
      {"patch volume beyond its range", R"({"parkedSingleEffects":{},"parkedSinglePatchVolumeDb":1e6})",
       [&](Kelvorin& k, const Log&) {
         EXPECT_EQ(k.ParkedSinglePatchVolumeDb(), k.GetParam(kParamPatchVolume)->GetMax());
       }},
      {"not JSON", "{\"v\":2,", [&](Kelvorin& k, const Log& log) {
         EXPECT_TRUE(log.Has("ChunkExt: present, performance=no"));
         std::lock_guard<std::mutex> lock(k.StateMutex());
         // Text that cannot be parsed gives the default channel 16, as if there were no extension,
         // and not the 9 set beforehand.
         EXPECT_EQ(model(k).programReceive.basicChannel, 16);
       }},
      {"PMEM of 2431 values", [] {
         json d = json::array();
         for (int i = 0; i < 2431; ++i) d.push_back(1);
         return json{{"pmemBank", {{"format", 1}, {"data", d}}}}.dump();
       }(),
       [&](Kelvorin& k, const Log&) {
         std::lock_guard<std::mutex> lock(k.StateMutex());
         // A missing bank key clears this flag, while a bank of the wrong size, 2431 instead of
         // 2432 values, leaves the earlier bank in place.
         EXPECT_TRUE(model(k).pmemBank.received);  // unchanged
       }},
      {"PMEM with a value of 128", [] {
         json d = json::array();
         for (int i = 0; i < 2432; ++i) d.push_back(i == 100 ? 128 : 0);
         return json{{"pmemBank", {{"format", 1}, {"data", d}}}}.dump();
       }(),
       [&](Kelvorin& k, const Log&) {
         std::lock_guard<std::mutex> lock(k.StateMutex());
         EXPECT_TRUE(model(k).pmemBank.received);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PluginHost h;
    Kelvorin& k = h.plug();
    // MakeRich draws its values at random, so the settings that the checks call unchanged are then
    // fixed by hand: channel 9, exclusive off, memory protect on, a table full of 42 and a
    // received PMEM bank.
    MakeRich(k, 3, 2);
    {
      std::lock_guard<std::mutex> lock(k.StateMutex());
      PerformanceModel& m = k.Model();
      m.programReceive.Set(1, 9);
      m.programReceive.exclusive = false;
      m.programReceive.memoryProtect = true;
      int32_t table[128];
      for (int32_t& e : table) e = 42;
      LoadProgramTable(m.programChangeTable, table);
      uint8_t raw[kPmemBankBytes] = {};
      DecodePmemBulk(m.pmemBank, raw, sizeof raw);
    }
    Log log;
    // Absence is std::nullopt and not a text, so this case is picked by its name; renamed, it
    // would pass its text to Apply instead.
    if (c.name == "no extension") {
      ChunkExt::Apply(k, std::nullopt);
    } else {
      ChunkExt::Apply(k, c.text);
    }
    c.check(k, log);
  }
}

TEST(StateChunk, AStoredActivePerformanceBringsItsOwnProgramTable) {
  PluginHost a;
  MakeRich(a.plug(), 21, 2);
  json ext = json::parse(ExtensionOf(Save(a.plug())));
  ASSERT_TRUE(ext.contains("performance"));
  json table = json::array();
  // 100 is a valid entry, so the stored table would be accepted if it were used. The active
  // Performance's own table must win over it.
  for (int i = 0; i < 128; ++i) table.push_back(100);
  ext["programChangeTable"] = table;
  PluginHost b;
  ChunkExt::Apply(b.plug(), ext.dump());
  std::lock_guard<std::mutex> lock(b.plug().StateMutex());
  const PerformanceModel& m = b.plug().Model();
  EXPECT_TRUE(m.performanceActive);
  for (int i = 0; i < 128; ++i) ASSERT_EQ(m.programChangeTable.entries[i], m.activePerformance.programTable[i]);
}

// Random states: saved, restored into another instance and saved again give
// the same bytes and the same state. The two instances are kept from state
// to state, so that a restore must also overwrite whatever the last one left.
TEST(StateChunk, RandomStatesSurviveASaveAndARestore) {
  PluginHost a, b;
  for (uint32_t seed = 1; seed <= 1000; ++seed) {
    SCOPED_TRACE(seed);
    // The remainder picks no, a dormant or an active Performance in turn. With the eight prefixes
    // below, any 24 seeds in a row cover every pairing.
    MakeRich(a.plug(), seed, static_cast<int>(seed % 3));
    const int prefix = static_cast<int>(seed % 8);
    const kit::IByteChunk first = Save(a.plug(), prefix);
    ASSERT_EQ(b.plug().UnserializeState(first, prefix), first.Size());
    const kit::IByteChunk second = Save(b.plug(), prefix);
    // Comparing bytes covers what is written, and the snapshots below cover what was restored; a
    // value lost on both saves would only show in the snapshots.
    ASSERT_TRUE(first == second);
    Snapshot sa(a.plug()), sb(b.plug());
    // The ports and their request are the idle pass's; the restore asked for two empty names.
    sa.pendingIn = sb.pendingIn, sa.pendingOut = sb.pendingOut, sa.pendingRequest = sb.pendingRequest;
    ASSERT_EQ(sa.Diff(sb), "");
  }
}

}  // namespace
}  // namespace vzor::test
