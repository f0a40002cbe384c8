#pragma once
// The plug-in's calls into the host's component handler (begin, perform and
// end edit of the user's gestures). They are made on the UI side, under the UI
// mutex, where calling the host could deadlock or reach it on the wrong
// thread; so they are queued here and delivered only on the host's UI thread
// (a run-loop timer of an open editor) with no mutex of ours held. While
// they wait, a new change of a parameter whose last gesture is still queued
// only replaces that gesture's value: one latest value per parameter.
//
// Threads: Queue* under the UI mutex; Deliver on the host's UI thread.

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "formats/vst3/vst3_abi.h"

namespace vst3 {

class HostCallQueue {
 public:
  void Begin(ParamID id);
  void Perform(ParamID id, ParamValue value);
  void End(ParamID id);
  // Hands everything queued to the handler in order (none: dropped).
  void Deliver(IComponentHandler* handler);
  bool Empty() const;

 private:
  struct Op {
    enum Kind : uint8_t { kBegin, kPerform, kEnd } kind;
    ParamID id;
    ParamValue value;
  };
  mutable std::mutex mMutex;
  std::vector<Op> mOps;
  // Per parameter: the index of its last queued perform whose gesture is
  // closed, for merging; and whether a new gesture is being merged into it.
  std::unordered_map<ParamID, size_t> mLastPerform;
  std::unordered_map<ParamID, bool> mMerging;
};

}  // namespace vst3
