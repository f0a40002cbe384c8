#pragma once
// Reading a Performance with its part voices from a real TX81Z. The unit's
// PCED names its part voices only by number and a voice can only be read
// from its edit buffer, so the job records the unit's state, then for every
// part re-points program change table entry 128 at the part's voice, sends
// program change 128 and reads the edit buffer, and at the end puts back the
// unit's program change switch, entry 128, both edit buffers and mode and
// reads them again to confirm it.
//
// The job only decides what to send when; the link hands it a send callback
// and the time. Threads: UI thread only.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "performance/performance_state.h"

namespace vzor {

struct ImportStep {
  std::vector<uint8_t> bytes;
  int32_t step = 0;     // 0: no answer awaited, else the answer's number
  int32_t delayMs = 0;  // pause after sending before the next step
};

// Numbers of the answers the job waits for.
enum ImportAnswer : int32_t {
  kAnswerNone = 0, kAnswerSysSetup = 1, kAnswerProgramTable = 2, kAnswerEffect = 3, kAnswerOctave = 4,
  kAnswerFull = 5, kAnswerPced = 6, kAnswerEditBuffer = 7, kAnswerPmem = 8, kAnswerPartVoice = 9,
  kCheckSysSetup = 10, kCheckProgramTable = 11, kCheckPced = 12, kCheckEditBuffer = 13,
};

class HardwareImportJob {
public:
  using SendFn = std::function<bool(const std::vector<uint8_t>&)>;
  static constexpr int64_t kReplyTimeoutMs = 6000;
  static constexpr int32_t kAfterAnswerMs = 150;
  static constexpr int kMaxPlayPresses = 3;

  static constexpr const char* kNoAnswer = "The TX81Z did not return the requested dump.";
  static constexpr const char* kSendFailed = "Sending to the TX81Z failed.";
  static constexpr const char* kBadData = "The TX81Z returned invalid or unexpected data.";
  static constexpr const char* kNoPerformanceMode = "The TX81Z did not confirm its original Performance mode.";
  static constexpr const char* kCancelled = "Performance import cancelled.";
  static constexpr const char* kRestorationText =
      " Hardware restoration could not be confirmed; check its PC setting and table entry 128.";

  HardwareImportJob(int channel, bool readPmem, bool unitWasPerformance);

  void Tick(int64_t now, const SendFn& send);
  // Every message from the MIDI IN port while the job exists.
  void OnReply(const uint8_t* data, size_t size, int64_t now);
  // Records the first failure and restores the unit when that is due.
  void Fail(const std::string& text, int64_t now);

  int32_t channel;
  bool readPmem;
  bool unitWasPerformance;
  int32_t stage = 0;  // 0 state, 1 part voices, 2 restoring, 3 Performance mode, 4 confirming data
  std::deque<ImportStep> steps;
  bool awaitingReply = false;
  bool done = false;
  bool restorationNeeded = false;
  bool restorationConfirmed = false;
  bool performanceAnnounced = false;
  bool cancelled = false;
  int64_t nextSendMs = 0;
  int64_t replyDeadlineMs = 0;
  uint32_t foundProgramSwitch = 0;
  int32_t foundEntry128 = 0;  // program change table entry 128 as found
  int32_t playPresses = 0;
  std::string error;
  PerformanceState base;
  std::vector<PerformanceState> performances;
  struct PartRead {
    uint64_t performance, part;
  };
  std::vector<PartRead> partReads;
  uint64_t partReadsDone = 0;
  std::vector<uint8_t> replyAced;
  std::vector<uint8_t> foundAced;
  std::vector<uint8_t> foundVced;
  std::vector<uint8_t> foundPced;

private:
  void Queue(std::vector<uint8_t> message, int32_t step, int32_t delayMs);
  void PressSwitch(int sw);
  void NextStep(int64_t now);
  void StartRestoration(int64_t now);
  void ConfirmRestoration();
  // False when the answer does not decode or does not match.
  bool TakeAnswer(int32_t step, int kind, const uint8_t* data, const uint8_t* vced);
};

// A voice bank import waiting for the unit's bank.
struct PendingVoiceImport {
  std::string kind = "vmem";
  std::filesystem::path folder;
  int64_t deadlineMs = 0;
};
std::unique_ptr<PendingVoiceImport> MakePendingVoiceImport(const std::filesystem::path& folder, int64_t deadlineMs);

}  // namespace vzor
