// The link against the tx81z_sim program on a JACK server of the test's
// own, in real time: reads that leave the unit as it was, a unit that never
// answers or answers damaged part voices, a unit that vanishes in the middle
// of a read and comes back, and MIDI OUT closed in the middle of a transfer.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "plugin/plugin_fixture.h"
#include "presets/preset_library.h"
#include "support/jack_dummy_server.h"
#include "support/log_lines.h"
#include "engine/voice_params.h"
#include "sysex/sysex_messages.h"
#include "sysex/tx81z_records.h"

namespace vzor {
namespace {

using LinesMark = testsupport::LogMark;

// The simulator as a child: commands to its standard input, JSON lines
// from its standard output. Stopped by its PID.
class SimProcess {
public:
  explicit SimProcess(const std::string& name) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      close(in[1]);
      close(out[0]);
      execl(TX81Z_SIM_PROGRAM, TX81Z_SIM_PROGRAM, name.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
    fcntl(fromChild_, F_SETFL, O_NONBLOCK);
  }
  ~SimProcess() {
    // Asked to quit first, so that its JACK clients close cleanly.
    if (pid_ > 0 && toChild_ >= 0 && write(toChild_, "quit\n", 5) == 5) {
      for (int i = 0; i < 200 && pid_ > 0; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
        else std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    Kill();
    if (toChild_ >= 0) close(toChild_);
    if (fromChild_ >= 0) close(fromChild_);
  }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  void Send(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(write(toChild_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // The next line holding the text, within the time.
  std::string WaitLine(const std::string& text, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      char buffer[4096];
      const ssize_t n = read(fromChild_, buffer, sizeof buffer);
      if (n > 0) buffer_.append(buffer, static_cast<size_t>(n));
      for (size_t nl; (nl = buffer_.find('\n')) != std::string::npos;) {
        const std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        if (line.find(text) != std::string::npos) return line;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {};
  }
  nlohmann::json State() {
    Send("state?");
    const std::string line = WaitLine("\"mode\"", 3000);
    return line.empty() ? nlohmann::json() : nlohmann::json::parse(line);
  }

private:
  pid_t pid_ = -1;
  int toChild_ = -1, fromChild_ = -1;
  std::string buffer_;
};

uint64_t Fnv(const uint8_t* data, size_t size) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
  return h;
}
std::string HashText(const uint8_t* data, size_t size) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(Fnv(data, size)));
  return text;
}

std::string Hex(const uint8_t* data, size_t size) {
  std::string out;
  char two[3];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(two, sizeof two, "%02x", data[i]);
    out += two;
  }
  return out;
}

class JackLink : public ::testing::Test {
protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Real-time scenarios against the unit's own reply windows: a sanitizer
    // build of both programs on a loaded machine misses them. The link's
    // code runs under the sanitizers in the simulated-clock tests.
    GTEST_SKIP() << "real-time scenario: runs in the optimised build";
#endif
    test::PrivateFolders();
    // Long periods: on a loaded machine a client that misses a short cycle
    // loses what it wrote in it, which a MIDI cable never does.
    server_ = std::make_unique<testsupport::JackDummyServer>(4096);
    ASSERT_TRUE(server_->Running()) << server_->Error();
    StartSim();
    host_ = std::make_unique<test::PluginHost>();
  }
  void TearDown() override {
    host_.reset();
    sim_.reset();
    server_.reset();
  }
  void StartSim() {
    sim_ = std::make_unique<SimProcess>("tx81z_sim");
    ASSERT_FALSE(sim_->WaitLine("\"ready\"", 10000).empty());
    sim_->Send("set basicChannel 3");
    sim_->Send("set programChangeSwitch 2");
    sim_->Send("set entry128 77");
    PcedRecord record;
    for (int c = 0; c < kPartCount; ++c) {
      record.parts[c].maxNotes = 1;
      record.parts[c].voiceNumber = static_cast<uint8_t>(3 + 19 * c);
    }
    std::memcpy(record.name, "JACK PERF ", 10);
    uint8_t pced[kPcedBytes];
    ASSERT_TRUE(EncodePced(record, pced));
    sim_->Send("pced " + Hex(pced, sizeof pced));
    ASSERT_FALSE(sim_->WaitLine("pced", 3000).empty());
    // Banks of valid records.
    std::vector<uint8_t> bank(kVmemBankBytes), pmem(kPmemBankBytes);
    for (int j = 0; j < 32; ++j) {
      VoiceParams voice;
      InitVoiceParams(voice);
      voice[0] = j % 32;
      EncodeVmemRecord(voice, "JACK " + std::to_string(j + 1), bank.data() + j * 128);
      record.parts[0].voiceNumber = static_cast<uint8_t>(j);
      uint8_t bytes[kPmemRecordBytes];
      ASSERT_TRUE(EncodePmemRecord(record, bytes));
      std::memcpy(pmem.data() + j * kPmemRecordBytes, bytes, sizeof bytes);
    }
    sim_->Send("ibank " + Hex(bank.data(), bank.size()));
    ASSERT_FALSE(sim_->WaitLine("ibank", 3000).empty());
    sim_->Send("pmem " + Hex(pmem.data(), pmem.size()));
    ASSERT_FALSE(sim_->WaitLine("pmem", 3000).empty());
  }
  Kelvorin& k() { return host_->plug(); }
  HardwareLink& link() { return k().Link(); }
  template <typename Pred>
  bool Until(Pred pred, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      host_->host().Idle();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  // Opens the link's ports on the simulator and waits until the link knows
  // the unit and has nothing left to do. The probe asks again every 1.5 s,
  // so a request lost while the machine is busy only delays it.
  void Connect() {
    k().MidiPortSelect(R"({"direction":"out","name":"tx81z_sim-in:midi"})");
    k().MidiPortSelect(R"({"direction":"in","name":"tx81z_sim-out:midi"})");
    ASSERT_TRUE(k().MidiPorts().IsInOpen() && k().MidiPorts().IsOutOpen());
    ASSERT_TRUE(Until([&] { return link().learnedChannel == 3 && !link().Busy(); }, 30000));
  }
  // Closes both ports, as the user choosing none does.
  void Disconnect() {
    k().MidiPortSelect(R"({"direction":"in","name":""})");
    k().MidiPortSelect(R"({"direction":"out","name":""})");
    ASSERT_FALSE(k().MidiPorts().IsInOpen() || k().MidiPorts().IsOutOpen());
  }
  // Reads the unit's edit buffer; true when the read replied "ok".
  bool Read() {
    LinesMark mark;
    if (!link().StartPerformanceImport(link().Channel(), {})) return false;
    if (!Until([&] { return !link().ImportJobActive(); }, 60000)) return false;
    return mark.Lines("PresetAction: requestHardwareDump -> ok").size() == 2;
  }
  std::string BankHashHere() {
    std::lock_guard<std::mutex> lock(k().StateMutex());
    return HashText(k().Model().internalVmemBank.raw, sizeof k().Model().internalVmemBank.raw);
  }
  std::string ActiveName() {
    std::lock_guard<std::mutex> lock(k().StateMutex());
    const PerformanceModel& m = k().Model();
    return m.performanceActive ? std::string(m.activePerformance.pced.name, 10) : std::string();
  }

  std::unique_ptr<testsupport::JackDummyServer> server_;
  std::unique_ptr<SimProcess> sim_;
  std::unique_ptr<test::PluginHost> host_;
};

// The state an import puts back, without the counters.
nlohmann::json Restored(nlohmann::json s) {
  for (const char* counter : {"dumpRequests", "pcedBulks", "vmemBulks", "pmemBulks", "programChanges"}) s.erase(counter);
  return s;
}

TEST_F(JackLink, AnEditBufferReadAdoptsThePerformanceAndLeavesTheUnitAsItWas) {
  Connect();
  const nlohmann::json before = sim_->State();
  ASSERT_FALSE(before.is_null());
  EXPECT_EQ(before["entry128"], 77);
  LinesMark mark;
  ASSERT_TRUE(link().StartPerformanceImport(link().Channel(), {}));
  ASSERT_TRUE(Until([&] { return !link().ImportJobActive(); }, 60000));
  EXPECT_EQ(mark.Lines("PresetAction: requestHardwareDump -> ok").size(), 2u)
      << testing::PrintToString(mark.Lines("PresetAction:")) << sim_->State().dump()
      << testing::PrintToString(mark.Lines("SysExIn"));
  EXPECT_EQ(ActiveName(), "JACK PERF ");
  EXPECT_EQ(link().unitMode, kUnitModeSingle);
  EXPECT_EQ(Restored(sim_->State()), Restored(before));
}

// The editor's operations as the page sends them: the unit's bank into a
// library folder, then a file's bank into the unit.
TEST_F(JackLink, TheEditorsImportAndFileDumpReachTheUnit) {
  Connect();
  LinesMark mark;
  const std::filesystem::path folder = PresetLibrary::Roots().voices / "jack-ops";
  std::filesystem::remove_all(folder);
  k().HandlePresetAction(nlohmann::json({{"operation", "importFromHardware"}, {"kind", "vmem"},
                                         {"folder", folder.string()}}).dump());
  ASSERT_TRUE(Until([&] { return !mark.Lines("PresetAction: importFromHardwareComplete").empty(); }, 8000));
  EXPECT_EQ(mark.Lines("PresetAction: importFromHardwareComplete -> ok").size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(folder / "I01 JACK 1.klv"));
  EXPECT_TRUE(std::filesystem::exists(folder / "I32 JACK 32.klv"));

  std::vector<uint8_t> bank(kVmemBankBytes);
  for (int j = 0; j < 32; ++j) {
    VoiceParams voice;
    InitVoiceParams(voice);
    voice[0] = (j + 5) % 32;
    EncodeVmemRecord(voice, "FILE " + std::to_string(j + 1), bank.data() + j * 128);
  }
  uint8_t image[kVmemBankBytes];
  std::memcpy(image, bank.data(), sizeof image);
  const std::vector<uint8_t> bulk = BuildVmemBulk(0, image);
  const std::filesystem::path file = PresetLibrary::Roots().root / "jack-bank.syx";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bulk.data()),
                                              static_cast<std::streamsize>(bulk.size()));
  k().HandlePresetAction(nlohmann::json({{"operation", "dumpSysExFileToHardware"}, {"path", file.string()}}).dump());
  ASSERT_TRUE(Until([&] { return !mark.Lines("PresetAction: dumpSysExFileToHardware").empty(); }, 8000));
  EXPECT_EQ(mark.Lines("PresetAction: dumpSysExFileToHardware -> ok").size(), 1u)
      << testing::PrintToString(mark.Lines("PresetAction:"));
  Until([] { return false; }, 300);  // the last bytes on their way through the server
  const nlohmann::json state = sim_->State();
  EXPECT_EQ(state["memoryProtect"], false);
  EXPECT_EQ(state["iBank"], HashText(bank.data(), bank.size()));
}

TEST_F(JackLink, AUnitThatNeverAnswersTimesOutAndIsNotTouched) {
  Connect();
  sim_->Send("fault silent 1");
  const nlohmann::json before = sim_->State();
  const std::string nameBefore = ActiveName();
  LinesMark mark;
  ASSERT_TRUE(link().StartPerformanceImport(link().Channel(), {}));
  ASSERT_TRUE(Until([&] { return !link().ImportJobActive(); }, 9000));
  EXPECT_EQ(mark.Lines("PresetAction: requestHardwareDump -> error: The TX81Z did not return the requested dump.").size(), 1u);
  const nlohmann::json after = sim_->State();
  EXPECT_EQ(after["dumpRequests"], before["dumpRequests"].get<int>() + 1);  // the S0 request alone
  EXPECT_EQ(after["programChanges"], before["programChanges"]);
  EXPECT_EQ(Restored(after), Restored(before));
  EXPECT_EQ(ActiveName(), nameBefore);
}

TEST_F(JackLink, AUnitThatVanishesMidReadLeavesThisSideUntouched) {
  Connect();
  const std::string nameBefore = ActiveName();
  LinesMark mark;
  ASSERT_TRUE(link().StartPerformanceImport(link().Channel(), {}));
  // Into the part reads (the state read takes about 1.5 s), then gone.
  ASSERT_TRUE(Until([&] { return link().importJob && link().importJob->partReadsDone >= 1; }, 15000));
  sim_->Kill();
  ASSERT_TRUE(Until([&] { return !link().ImportJobActive(); }, 40000));
  EXPECT_EQ(mark.Lines("PresetAction: requestHardwareDump -> error: The TX81Z did not return the requested dump. "
                       "Hardware restoration could not be confirmed; check its PC setting and table entry 128.")
                .size(),
            1u)
      << testing::PrintToString(mark.Lines("PresetAction:"));
  EXPECT_EQ(link().unitMode, kUnitModeUnknown);
  EXPECT_EQ(ActiveName(), nameBefore);

  // A unit on the ports again: chosen anew, found, and read as usual.
  StartSim();
  Disconnect();
  Connect();
  EXPECT_TRUE(Read()) << testing::PrintToString(mark.Lines("PresetAction:"));
  EXPECT_EQ(ActiveName(), "JACK PERF ");
}

TEST_F(JackLink, PartVoicesWithABadChecksumEndInTheTimeOutAndTheRestoration) {
  Connect();
  // The state read's own edit buffer request is the first; the first part
  // voice after it comes back damaged (and the read does not ask twice).
  sim_->Send("fault corruptVoiceAnswersFrom 1");
  sim_->Send("fault corruptVoiceAnswerCount 1");
  const nlohmann::json before = sim_->State();
  const std::string nameBefore = ActiveName();
  LinesMark mark;
  ASSERT_TRUE(link().StartPerformanceImport(link().Channel(), {}));
  ASSERT_TRUE(Until([&] { return !link().ImportJobActive(); }, 60000));
  EXPECT_EQ(mark.Count("PresetAction: requestHardwareDump -> error: The TX81Z did not return the requested dump."), 1)
      << testing::PrintToString(mark.Lines());
  EXPECT_EQ(link().unitMode, kUnitModeSingle);
  EXPECT_EQ(ActiveName(), nameBefore);
  EXPECT_EQ(Restored(sim_->State()), Restored(before));
}

TEST_F(JackLink, ClosingMidiOutInMidTransferFailsItWithItsCounts) {
  {
    std::lock_guard<std::mutex> lock(k().StateMutex());
    k().Model().programReceive.memoryProtect = false;
  }
  Connect();
  const std::string unitBank = sim_->State()["iBank"];
  PerformanceState perf;
  perf.pced.parts[0].maxNotes = 4;
  perf.partVoices[0][0] = 9;
  std::memcpy(perf.pced.name, "HALF SENT ", 10);
  {
    std::lock_guard<std::mutex> lock(k().StateMutex());
    PerformanceModel& m = k().Model();
    m.activePerformance = perf;
    m.performanceActive = true;
    m.performanceGeneration = k().PublishPerformance(perf, true);
  }
  LinesMark mark;
  ASSERT_TRUE(k().SysExOut(BuildVmemRequest(link().Channel())));
  link().MarkOwnSend(HardwareLink::kOwnSend);
  auto p = MakePendingPerformanceSend(0, true, 5, link().Channel());
  p->deadlineMs = k().Now() + 6000;
  link().pendingPerformanceSend = std::move(p);
  // Memory Protect off and the voice bank are out; the bank's cable time
  // and store margin hold the PCED back for over two seconds.
  ASSERT_TRUE(Until([&] { return link().transferJob && link().transferJob->nextIndex == 2; }, 20000));
  k().MidiPortSelect(R"({"direction":"out","name":""})");
  ASSERT_TRUE(Until([&] { return !link().TransferJobActive(); }, 5000));
  EXPECT_EQ(mark.Count("PresetAction: sendPerformanceToHardware -> error: Sending to the MIDI OUT port failed after 2 "
                       "of 4 messages. Check the MIDI OUT selection."),
            1)
      << testing::PrintToString(mark.Lines("PresetAction:"));
  // This side keeps the unit's bank as it was read, not the one planned.
  EXPECT_EQ(BankHashHere(), unitBank);
  EXPECT_EQ(ActiveName(), "HALF SENT ");
  const nlohmann::json after = sim_->State();
  EXPECT_EQ(after["pcedBulks"], 0);
  EXPECT_EQ(after["pmemBulks"], 0);
}

TEST_F(JackLink, AVoiceBankImportWritesItsFilesAndAPerformanceSendStoresTheSameBanksOnBothSides) {
  {
    std::lock_guard<std::mutex> lock(k().StateMutex());
    k().Model().programReceive.memoryProtect = false;
  }
  Connect();
  const auto folder = test::PrivateFolders() / "jack-voices";
  std::filesystem::create_directories(folder);
  LinesMark mark;
  ASSERT_TRUE(k().SysExOut(BuildVmemRequest(link().Channel())));
  link().MarkOwnSend(HardwareLink::kOwnSend);
  link().pendingVoiceImport = MakePendingVoiceImport(folder, k().Now() + 6000);
  ASSERT_TRUE(Until([&] { return !link().VoiceImportPending("vmem"); }, 8000));
  EXPECT_EQ(mark.Lines("SysEx: import from TX81Z (vmem) wrote 32 file(s)").size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(folder / "I01 JACK 1.klv"));

  PerformanceState perf;
  perf.pced.parts[0].maxNotes = 4;
  perf.pced.parts[1].maxNotes = 2;
  perf.pced.parts[1].receiveChannel = 1;
  perf.partVoices[1][0] = 17;
  std::memcpy(perf.pced.name, "SENT PERF ", 10);
  {
    std::lock_guard<std::mutex> lock(k().StateMutex());
    PerformanceModel& m = k().Model();
    m.activePerformance = perf;
    m.performanceActive = true;
    m.performanceGeneration = k().PublishPerformance(perf, true);
  }
  ASSERT_TRUE(k().SysExOut(BuildVmemRequest(link().Channel())));
  link().MarkOwnSend(HardwareLink::kOwnSend);
  auto p = MakePendingPerformanceSend(2, true, 5, link().Channel());
  p->deadlineMs = k().Now() + 6000;
  link().pendingPerformanceSend = std::move(p);
  ASSERT_TRUE(Until([&] { return !link().pendingPerformanceSend && !link().TransferJobActive(); }, 20000));
  EXPECT_EQ(mark.Lines("PresetAction: sendPerformanceToHardware -> ok").size(), 1u)
      << testing::PrintToString(mark.Lines("PresetAction:"));
  Until([] { return false; }, 1000);  // the unit's echo of the PCED
  EXPECT_EQ(mark.Lines("SysExIn: Performance transfer PCED echo ignored").size(), 1u);
  const nlohmann::json state = sim_->State();
  std::lock_guard<std::mutex> lock(k().StateMutex());
  const PerformanceModel& m = k().Model();
  EXPECT_EQ(state["iBank"], HashText(m.internalVmemBank.raw, sizeof m.internalVmemBank.raw));
  EXPECT_EQ(state["pmem"], HashText(m.pmemBank.raw, sizeof m.pmemBank.raw));
  EXPECT_EQ(std::string(m.activePerformance.pced.name, 10), "SENT PERF ");
}

}  // namespace
}  // namespace vzor
