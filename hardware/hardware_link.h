#pragma once
// The link to a real TX81Z. Placeholder of the hardware link issues: it
// records the voice parameters it was asked to send, so that what the
// plug-in echoes to the unit can be checked before the link exists.

#include <array>
#include <atomic>

#include "performance/performance_command.h"

namespace vzor {

class HardwareLink {
public:
  static constexpr int kRecorded = 64;

  // A voice value or Master Tune of the Single voice changed (UI thread).
  void SendVoiceParam(int index) {
    const int n = sentCount_.load(std::memory_order_relaxed);
    if (n < kRecorded) sent_[static_cast<size_t>(n)] = index;
    sentCount_.store(n + 1, std::memory_order_relaxed);
  }

  // An accepted editor edit of the Performance (UI thread); whether the
  // Performance needed the projection onto the unit's voices before it.
  void SendPerformanceEdit(const PerformanceCommand& command, bool neededProjection) {
    const int n = editCount_.load(std::memory_order_relaxed);
    if (n < kRecorded) edits_[static_cast<size_t>(n)] = {command.kind, command.part, command.param, command.value, neededProjection};
    editCount_.store(n + 1, std::memory_order_relaxed);
  }
  struct RecordedEdit {
    int kind, part, param, value;
    bool neededProjection;
  };
  int EditCount() const { return editCount_.load(std::memory_order_relaxed); }
  const RecordedEdit& Edit(int i) const { return edits_[static_cast<size_t>(i)]; }

  int SentCount() const { return sentCount_.load(std::memory_order_relaxed); }
  int Sent(int i) const { return sent_[static_cast<size_t>(i)]; }

private:
  std::array<int, kRecorded> sent_{};
  std::atomic<int> sentCount_{0};
  std::array<RecordedEdit, kRecorded> edits_{};
  std::atomic<int> editCount_{0};
};

}  // namespace vzor
