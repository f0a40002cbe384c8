// Reading Performances, the performance memory and the voice bank from the
// simulated TX81Z in simulated time, and the restoration of its state.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include "engine/voice_params.h"
#include "hardware/hardware_import_job.h"
#include "import_rig.h"
#include "sysex/sysex_messages.h"

namespace vzor {
namespace {

using test::Bytes;
using test::ImportRig;
using test::Labels;
using test::UnitSnapshot;
using LinesMark = testsupport::LogMark;

// Kept apart because one test expects it as the whole log line and another expects it with the
// restoration text appended.
constexpr const char* kPartVoiceBad = "PresetAction: requestHardwareDump -> error: The TX81Z returned invalid or unexpected data.";

// The labels of one part voice read. Entry 128 of the program table is pointed at the wanted
// voice, and program change 127, which counts from zero, then selects that entry. Voice 9
// therefore begins with "e128=9" and ends with the edit buffer request.
std::vector<std::string> PartRead(int voice) {
  return {"e128=" + std::to_string(voice), "sw43+", "sw43-", "sw44+", "sw44-", "pc127", "req:8976AE"};
}
// The seven requests that come before any change to the unit. Their number is relied on below, by
// the timing check and by the index of the dropped answer.
std::vector<std::string> StateReads() {
  return {"req:8976S0", "req:8976S1", "req:8976S2", "req:MCRTE0", "req:MCRTE1", "req:8976PE", "req:8976AE"};
}
// Takes the values the unit had before the import: with 77 and 2 the list opens with "e128=77" and
// "sys3=2". The edit buffers are sent back last, after the switch presses.
std::vector<std::string> Restoration(int entry, int programSwitch) {
  return {"e128=" + std::to_string(entry), "sys3=" + std::to_string(programSwitch), "req:8976S0", "req:8976S1",
          "sw43+", "sw43-", "sw44+", "sw44-", "bulk:8976AE", "bulk:VCED", "bulk:8976PE"};
}
void Append(std::vector<std::string>& to, const std::vector<std::string>& more) { to.insert(to.end(), more.begin(), more.end()); }

// True means only that the job ended within maxMs of simulated time, not that it succeeded, so
// callers also check the log. False means that the start was refused or that time ran out. Without
// a folder the unit's current Performance is read; with one, its performance memory is written to
// files.
bool RunImport(ImportRig& rig, const std::filesystem::path& folder = {}, int64_t maxMs = 60000) {
  if (!rig.link().StartPerformanceImport(rig.link().Channel(), folder)) return false;
  return rig.RunUntil([&] { return !rig.link().ImportJobActive(); }, maxMs);
}

TEST(HardwareImport, ASingleModeReadAdoptsThePerformanceAndPutsTheUnitBack) {
  // A unit whose answers reach us in pieces with notes played between them
  // reads the same.
  for (const size_t chunkBytes : {size_t{0}, size_t{24}}) {
    SCOPED_TRACE(chunkBytes);
    ImportRig rig;
    rig.sim.faults.chunkBytes = chunkBytes;
    // Taken before the import starts, so that the comparison at the end covers everything the job
    // changed on the way.
    const UnitSnapshot before(rig.sim);
    LinesMark mark;
    ASSERT_TRUE(RunImport(rig));
    const auto sent = rig.Take();

    std::vector<std::string> expected = StateReads();
    expected.push_back("sys3=1");
    const PcedRecord unit = test::TestPced("UNIT PERF", 3);
    // The expected voice numbers come from the same test record the simulated unit is expected to
    // hold, so both must change together.
    for (int c = 0; c < kPartCount; ++c) Append(expected, PartRead(unit.parts[c].voiceNumber));
    Append(expected, Restoration(77, 2));
    Append(expected, {"req:8976PE", "req:8976AE"});
    EXPECT_EQ(Labels(sent), expected);
    // Each request of the state read follows the answer to the one before
    // by 150 ms (the answer arrives 30 ms after a request and is seen at the
    // next 20 ms tick).
    ASSERT_GE(sent.size(), 7u);
    // Sends fall on ticks, so each gap is a whole number of them: 220 ms is 11 ticks of 20 ms.
    for (size_t i = 1; i < 7; ++i) EXPECT_EQ(sent[i].at - sent[i - 1].at, 220) << i;

    EXPECT_EQ(mark.Lines("PresetAction: requestHardwareDump -> ok").size(), 2u);  // started, finished
    EXPECT_EQ(rig.link().unitMode, kUnitModeSingle);
    EXPECT_EQ(UnitSnapshot(rig.sim), before);

    std::lock_guard<std::mutex> lock(rig.k().StateMutex());
    const PerformanceModel& m = rig.k().Model();
    ASSERT_TRUE(m.performanceActive);
    // The name is a fixed field of ten characters padded with a space, hence a comparison by
    // length and not as a string.
    EXPECT_EQ(std::memcmp(m.activePerformance.pced.name, "UNIT PERF ", 10), 0);
    const int pans[4] = {0, -100, 100, 0};
    for (int c = 0; c < kPartCount; ++c) {
      const int v = unit.parts[c].voiceNumber;
      char name[11];
      // Voices below 32 carry the prefix SIMI and the others SIMR: voice 9 gives "SIMI 0009" and
      // voice 40 gives "SIMR 0040".
      std::snprintf(name, sizeof name, "%s %04d", v < 32 ? "SIMI" : "SIMR", v);
      EXPECT_STREQ(m.activePerformance.sources[c].hardwareName, name) << c;
      VoiceParams voice;
      // The expected voice is converted from the simulator's raw bytes, so this checks that the
      // right data arrived for each part, not the conversion itself.
      VoiceParamsFromVced(rig.sim.voices[static_cast<size_t>(v)].vced, rig.sim.voices[static_cast<size_t>(v)].aced, voice, nullptr);
      EXPECT_EQ(m.activePerformance.partVoices[static_cast<size_t>(c)], voice) << c;
      EXPECT_EQ(m.activePerformance.pan[c], pans[c % 4]) << c;
    }
    // The job overwrote entry 128 for every part, so the adopted table must hold the 77 read at
    // the start and not the last part's voice number.
    EXPECT_EQ(m.activePerformance.programTable[127], 77);
  }
}

TEST(HardwareImport, APerformanceModeUnitIsPressedBackIntoPerformanceMode) {
  struct Case {
    int64_t announceDelayMs;
    int presses;
    int simModeAfter;
  };
  // A unit announcing 600 ms after the release is pressed again at 500 ms
  // and so ends in Single mode while the job takes the late announcement.
  for (const Case& c : {Case{0, 1, tx81zsim::Tx81zSim::kPerformance}, Case{600, 2, tx81zsim::Tx81zSim::kSingle}}) {
    ImportRig rig;
    rig.sim.mode = tx81zsim::Tx81zSim::kPerformance;
    rig.link().unitMode = kUnitModePerformance;
    rig.sim.faults.announceDelayMs = c.announceDelayMs;
    const UnitSnapshot before(rig.sim);
    LinesMark mark;
    ASSERT_TRUE(RunImport(rig));
    std::vector<std::string> labels = Labels(rig.Take());
    // Only the end of the traffic is compared. After the usual restoration come the mode presses,
    // one pair for each press, and then the Performance edit buffer is sent once more and read
    // back.
    std::vector<std::string> tail = Restoration(77, 2);
    for (int p = 0; p < c.presses; ++p) Append(tail, {"sw44+", "sw44-"});
    Append(tail, {"bulk:8976PE", "req:8976PE"});
    // Keeps the iterator subtraction below from reaching before the start of the list.
    ASSERT_GE(labels.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(labels.end() - static_cast<long>(tail.size()), labels.end()), tail)
        << c.announceDelayMs;
    EXPECT_EQ(mark.Lines("PresetAction: requestHardwareDump -> ok").size(), 2u);
    EXPECT_EQ(rig.link().unitMode, kUnitModePerformance);
    // With the late announcement the link and the unit disagree: the link holds Performance mode
    // while the simulator is back in Single.
    EXPECT_EQ(rig.sim.mode, c.simModeAfter);
    // The delayed case ends in another mode than it began in, so only the prompt one can match its
    // snapshot.
    if (c.announceDelayMs == 0) {
      EXPECT_EQ(UnitSnapshot(rig.sim), before);
    }
  }
}

TEST(HardwareImport, AnInvalidProgramSwitchEndsTheStateReadWithoutRestoring) {
  ImportRig rig;
  rig.sim.faults.sysSetupSwitchThree = true;
  const UnitSnapshot before(rig.sim);
  LinesMark mark;
  ASSERT_TRUE(RunImport(rig));
  // The first answer already ends the job. Nothing has been written to the unit by then, so there
  // is nothing to put back.
  EXPECT_EQ(Labels(rig.Take()), std::vector<std::string>{"req:8976S0"});
  EXPECT_EQ(mark.Lines(kPartVoiceBad).size(), 1u);
  EXPECT_EQ(rig.link().unitMode, kUnitModeSingle);
  EXPECT_EQ(UnitSnapshot(rig.sim), before);
}

TEST(HardwareImport, AMissingFourthPartVoiceRestoresTheUnitAndReportsTheTimeOut) {
  ImportRig rig;
  // Answers are counted from zero: if the counter stands at 0, the state read takes 0 to 6, three
  // part voices take 7 to 9, and number 10 is lost.
  rig.sim.faults.dropAnswer = rig.sim.answers + 7 + 3;  // seven state answers, then the fourth part voice
  const UnitSnapshot before(rig.sim);
  std::unique_ptr<PerformanceState> hereBefore;
  {
    // The copy is made under the lock, which is released before the import runs.
    std::lock_guard<std::mutex> lock(rig.k().StateMutex());
    hereBefore = std::make_unique<PerformanceState>(rig.k().Model().activePerformance);
  }
  LinesMark mark;
  ASSERT_TRUE(RunImport(rig));
  const auto labels = Labels(rig.Take());
  // Three successful reads and the one that failed: the job neither retries the fourth part nor
  // goes on to the fifth.
  EXPECT_EQ(std::count(labels.begin(), labels.end(), "pc127"), 4);
  EXPECT_EQ(std::count(labels.begin(), labels.end(), "bulk:8976PE"), 1) << testing::PrintToString(labels);  // the restoration
  EXPECT_EQ(mark.Lines("PresetAction: requestHardwareDump -> error: The TX81Z did not return the requested dump.").size(),
            1u);
  EXPECT_EQ(rig.link().unitMode, kUnitModeSingle);
  EXPECT_EQ(UnitSnapshot(rig.sim), before);
  std::lock_guard<std::mutex> lock(rig.k().StateMutex());
  // The parts that did arrive must not be adopted; the active Performance stays the same byte for
  // byte.
  EXPECT_EQ(std::memcmp(&rig.k().Model().activePerformance, hereBefore.get(), sizeof(PerformanceState)), 0);
}

TEST(HardwareImport, CancelEndsAStateReadButNotARestoration) {
  {
    ImportRig rig;
    LinesMark mark;
    ASSERT_TRUE(rig.link().StartPerformanceImport(rig.link().Channel(), {}));
    // At 100 ms the job is still in its state read, as the second request would follow only 220 ms
    // after the first.
    rig.RunFor(100);
    EXPECT_TRUE(rig.link().CancelPerformanceRead());
    rig.Tick();
    EXPECT_FALSE(rig.link().ImportJobActive());
    EXPECT_EQ(mark.Lines("PresetAction: requestHardwareDump -> cancelled: Performance import cancelled.").size(), 1u);
  }
  {
    ImportRig rig;
    LinesMark mark;
    ASSERT_TRUE(rig.link().StartPerformanceImport(rig.link().Channel(), {}));
    // Stage 2 is the restoration. The pointer is tested first because the job may be gone when the
    // condition runs.
    ASSERT_TRUE(rig.RunUntil([&] { return rig.link().importJob && rig.link().importJob->stage == 2; }, 60000));
    // Stopping here could leave the unit with a changed entry 128, so the cancel is refused and
    // the job runs on to its normal end.
    EXPECT_FALSE(rig.link().CancelPerformanceRead());
    ASSERT_TRUE(rig.RunUntil([&] { return !rig.link().ImportJobActive(); }, 20000));
    EXPECT_EQ(mark.Lines("PresetAction: requestHardwareDump -> ok").size(), 2u);
  }
}

TEST(HardwareImport, ARestorationThatFindsEntry128ChangedLeavesTheModeUnknown) {
  ImportRig rig;
  rig.sim.faults.entry128Drifts = true;
  LinesMark mark;
  ASSERT_TRUE(RunImport(rig));
  EXPECT_EQ(mark.Lines(std::string(kPartVoiceBad) + HardwareImportJob::kRestorationText).size(), 1u);
  // The unit's state can no longer be vouched for. An unknown mode also makes the link refuse the
  // next read, as the following test shows.
  EXPECT_EQ(rig.link().unitMode, kUnitModeUnknown);
}

TEST(HardwareImport, BusyOrClosedPortsRefuseTheRead) {
  {
    ImportRig rig;
    LinesMark mark;
    // The unknown mode alone is enough for the refusal, even though this rig's ports are open.
    rig.link().unitMode = kUnitModeUnknown;
    EXPECT_FALSE(rig.link().StartPerformanceImport(0, {}));
    EXPECT_EQ(mark.Lines("PresetAction: requestHardwareDump -> error: Wait for the current TX81Z connection").size(), 1u);
  }
  {
    test::LinkRig rig(false, true);
    LinesMark mark;
    EXPECT_FALSE(rig.link().StartPerformanceImport(0, {}));
    EXPECT_EQ(mark.Lines("PresetAction: requestHardwareDump -> error: Select the TX81Z's direct MIDI IN and OUT ports")
                  .size(),
              1u);
  }
}

// The two-message answer of an edit buffer read, on the job alone.
TEST(HardwareImportJob, APartVoiceNeedsItsAcedBulkBeforeTheVced) {
  // Drives the job by hand, without a rig: the stage is set directly and the prepared steps are
  // replaced by a single request.
  HardwareImportJob job(0, false, false);
  job.stage = 1;
  job.steps.clear();
  job.steps.push_back({BuildLmRequest(0, kHeaderAced), kAnswerPartVoice, 150});
  job.performances.resize(1);
  // Performance 0, part 2: the place where the finished voice is looked up below.
  job.partReads.push_back({0, 2});
  int sent = 0;
  // The sender reports success on every call, which lets the job move on to waiting for its
  // answer.
  job.Tick(1000, [&](const std::vector<uint8_t>&) { return ++sent > 0; });
  ASSERT_TRUE(job.awaitingReply);
  tx81zsim::Tx81zSim unit;
  const Bytes aced = tx81zsim::LmBulk(0, "LM  8976AE", unit.voices[9].aced, 23);
  const Bytes vced = tx81zsim::VcedBulk(0, unit.voices[9].vced);
  // A VCED that arrives first is not kept; the same bytes have to come again after the ACED to
  // complete the part.
  job.OnReply(vced.data(), vced.size(), 1100);
  EXPECT_TRUE(job.awaitingReply);  // no ACED before it
  job.OnReply(aced.data(), aced.size(), 1120);
  EXPECT_TRUE(job.awaitingReply);  // half of the answer
  EXPECT_EQ(job.partReadsDone, 0u);
  job.OnReply(vced.data(), vced.size(), 1140);
  EXPECT_FALSE(job.awaitingReply);
  EXPECT_EQ(job.partReadsDone, 1u);
  EXPECT_STREQ(job.performances[0].sources[2].hardwareName, "SIMI 0009");
  // The pause of 150 ms runs from the reply that completed the answer, so the next send is due at
  // 1290 and not at 1270.
  EXPECT_EQ(job.nextSendMs, 1140 + 150);
}

TEST(HardwareImport, APerformanceMemoryImportWritesTwentyFourFiles) {
  ImportRig rig;
  rig.FillBanks();
  const UnitSnapshot before(rig.sim);
  const auto folder = rig.Folder("pmem");
  LinesMark mark;
  // The whole memory takes far longer than one Performance, so the limit is raised to ten
  // simulated minutes.
  ASSERT_TRUE(RunImport(rig, folder, 10 * 60000));
  EXPECT_EQ(mark.Lines("PresetAction: importFromHardwareComplete -> ok").size(), 1u);
  std::set<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) files.insert(e.path().filename().string());
  EXPECT_EQ(files.size(), 24u);
  EXPECT_TRUE(files.count("PF01 MEM 1.klp"));
  EXPECT_TRUE(files.count("PF05 Performance.klp"));
  EXPECT_TRUE(files.count("PF24 MEM 24.klp"));
  // The memory import, too, has to leave the unit exactly as it found it.
  EXPECT_EQ(UnitSnapshot(rig.sim), before);
  std::filesystem::remove_all(folder);
}

TEST(HardwareImport, AVoiceBankImportWritesThirtyTwoFilesOrTimesOut) {
  ImportRig rig;
  rig.FillBanks();
  const auto folder = rig.Folder("vmem");
  // Sends the request and registers the pending import by hand, with a deadline 6000 ms ahead. A
  // failed assertion in here leaves only the lambda, not the test.
  const auto start = [&] {
    ASSERT_TRUE(rig.k().SysExOut(BuildVmemRequest(rig.link().Channel())));
    rig.link().MarkOwnSend(HardwareLink::kOwnSend);
    rig.link().pendingVoiceImport = MakePendingVoiceImport(folder, rig.now + 6000);
  };
  {
    LinesMark mark;
    start();
    // The wait is longer than the deadline, so a timeout would end it too; the log line checked
    // next tells the two apart.
    ASSERT_TRUE(rig.RunUntil([&] { return !rig.link().VoiceImportPending("vmem"); }, 7000));
    EXPECT_EQ(mark.Lines("SysEx: import from TX81Z (vmem) wrote 32 file(s)").size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(folder / "I01 BANK 1.klv"));
    EXPECT_TRUE(std::filesystem::exists(folder / "I32 BANK 32.klv"));
  }
  {
    rig.sim.faults.silent = true;
    LinesMark mark;
    start();
    // Stops 20 ms before the deadline, when the import must still be pending. The 40 ms that
    // follow carry the clock to 6020 and past it.
    rig.RunFor(5980);
    EXPECT_TRUE(rig.link().VoiceImportPending("vmem"));
    rig.RunFor(40);
    EXPECT_EQ(mark.Lines("PresetAction: importFromHardwareComplete -> error: Nothing arrived from the TX81Z.").size(), 1u);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vzor
