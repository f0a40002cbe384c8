#include "formats/vst3/vst3_host_calls.h"

namespace vst3 {

void HostCallQueue::Begin(ParamID id) {
  std::lock_guard<std::mutex> lock(mMutex);
  // A closed gesture of this parameter still waits: the new one merges into it.
  if (mLastPerform.count(id)) {
    mMerging[id] = true;
    return;
  }
  mOps.push_back({Op::kBegin, id, 0.0});
}

void HostCallQueue::Perform(ParamID id, ParamValue value) {
  std::lock_guard<std::mutex> lock(mMutex);
  if (mMerging[id]) {
    mOps[mLastPerform[id]].value = value;
    return;
  }
  mOps.push_back({Op::kPerform, id, value});
}

void HostCallQueue::End(ParamID id) {
  std::lock_guard<std::mutex> lock(mMutex);
  if (mMerging[id]) {
    mMerging[id] = false;
    return;
  }
  // The gesture just closed: its last perform takes later values.
  for (size_t i = mOps.size(); i-- > 0;) {
    if (mOps[i].id == id && mOps[i].kind == Op::kPerform) {
      mLastPerform[id] = i;
      break;
    }
    if (mOps[i].id == id && mOps[i].kind == Op::kBegin) break;
  }
  mOps.push_back({Op::kEnd, id, 0.0});
}

bool HostCallQueue::Empty() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mOps.empty();
}

void HostCallQueue::Deliver(IComponentHandler* handler) {
  std::vector<Op> ops;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    ops.swap(mOps);
    mLastPerform.clear();
    mMerging.clear();
    // A gesture still open continues with its next values; its begin went
    // out with this batch.
  }
  if (handler == nullptr) return;
  // No lock of ours is held: the handler may call back into the controller.
  for (const Op& op : ops) {
    switch (op.kind) {
      case Op::kBegin: handler->beginEdit(op.id); break;
      case Op::kPerform: handler->performEdit(op.id, op.value); break;
      case Op::kEnd: handler->endEdit(op.id); break;
    }
  }
}

}  // namespace vst3
