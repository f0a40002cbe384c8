/*
 * Adapts device buffers of changing length to a plug-in that renders fixed blocks. Messages wait
 * in two queues, one for short messages and one for SysEx, until RenderBlock empties both ahead of
 * a block. Process first delivers frames left over from the previous call, then renders whole
 * blocks in place, then one straddling block whose tail it keeps. Prepare rearms the fade-in, and
 * after a fade-out further calls only write silence until Prepare runs again.
 */
#include "kit/app_processor.h"

#include <algorithm>
#include <cstring>

#include "kit/plugin.h"

namespace kit {

AppProcessor::AppProcessor(Plugin& plug) : mPlug(plug) {}

void AppProcessor::Prepare(double sampleRate) {
  mPlug.Reset(sampleRate, kBlockSize);
  mEnding.store(false, std::memory_order_relaxed);
  mDone.store(false, std::memory_order_relaxed);
  mCallbacks = 0;
  mSampleCount = 0;
  mCarry = mCarryStart = 0;
  std::memset(mOutBuf, 0, sizeof mOutBuf);
}

// The lock turns several MIDI threads into the single producer each ring allows, and makes
// SetExiting final: once it returns, no push is still under way.
bool AppProcessor::QueueMidiInput(const uint8_t* bytes, size_t size) {
  std::lock_guard<std::mutex> lock(mMidiMutex);
  if (mExiting || bytes == nullptr || size == 0) return false;
  if (size < 4) {
    // A device may send anything: only whole, well-formed short messages
    // reach the plug-in (a stray data byte of 0x80 or more would otherwise
    // read as another controller).
    IMidiMsg msg;
    return IMidiMsg::FromBytes(bytes, size, 0, msg) && mMidi.Push(msg);
  }
  if (size > static_cast<size_t>(kMaxSysExBytes)) return false;
  return mSysEx.PushWith([&](SysExRecord& r) {
    r.offset = 0;
    r.size = static_cast<int32_t>(size);
    std::memcpy(r.data.data(), bytes, size);
  });
}

void AppProcessor::RenderBlock(double** ins, double** outs) {
  // Short messages all go before SysEx, so arrival order between the two kinds is not kept.
  IMidiMsg msg;
  while (mMidi.Pop(msg)) mPlug.ProcessMidiMsg(msg);
  while (mSysEx.PopWith([&](const SysExRecord& r) { mPlug.ProcessSysEx(ISysEx(r.offset, r.data.data(), r.size)); })) {
  }
  TimeInfo time;
  // Position of the block's first frame. The count follows rendered frames, not delivered ones:
  // after one 96-frame callback it is 128.
  time.samplePos = mSampleCount;
  mPlug.SetTimeInfo(time);
  mPlug.ProcessHostBlock(ins, outs, kBlockSize);
  mSampleCount += kBlockSize;
}

void AppProcessor::Ramp(double* const* bufs, int nChannels, int nFrames, bool up) {
  if (nFrames <= 0) return;
  for (int c = 0; c < nChannels; ++c) {
    if (!bufs[c]) continue;
    for (int i = 0; i < nFrames; ++i) {
      // With 4 frames the gain rises 0.25, 0.5, 0.75, 1 or falls 0.75, 0.5, 0.25, 0, so a fade-out
      // ends on exact silence.
      const double g = (i + 1.0) / nFrames;
      bufs[c][i] *= up ? g : 1.0 - g;
    }
  }
}

void AppProcessor::Process(double* const* inputs, int nIn, double* const* outputs, int nOut, int nFrames) {
  nIn = std::clamp(inputs ? nIn : 0, 0, kMaxChannels);
  nFrames = std::max(nFrames, 0);
  // Device channels the kit does not carry play silence.
  for (int c = kMaxChannels; outputs && c < nOut; ++c)
    if (outputs[c]) std::fill(outputs[c], outputs[c] + nFrames, 0.0);
  nOut = std::clamp(outputs ? nOut : 0, 0, kMaxChannels);
  if (mDone.load(std::memory_order_acquire)) {
    for (int c = 0; c < nOut; ++c)
      if (outputs[c]) std::fill(outputs[c], outputs[c] + nFrames, 0.0);
    return;
  }
  const bool first = mCallbacks == 0;
  mCallbacks = 1;
  // Read once, so that both ramps and mDone agree even if BeginEnd arrives during this call.
  const bool ending = mEnding.load(std::memory_order_acquire);
  if (first || ending) Ramp(inputs, nIn, nFrames, first);

  const int plugIns = std::min(mPlug.NInChannels(), kMaxChannels);
  const int plugOuts = std::min(mPlug.NOutChannels(), kMaxChannels);
  double* ins[kMaxChannels] = {};
  double* outs[kMaxChannels] = {};

  int f = 0;
  // Frames of the block begun at the end of the last buffer.
  if (mCarry > 0) {
    // A buffer shorter than the carry takes only part of it; f then equals nFrames and no new
    // block is rendered.
    const int n = std::min(mCarry, nFrames);
    for (int c = 0; c < nOut; ++c)
      if (outputs[c]) {
        if (c < plugOuts) std::copy(mOutBuf[c] + mCarryStart, mOutBuf[c] + mCarryStart + n, outputs[c]);
        else std::fill(outputs[c], outputs[c] + n, 0.0);
      }
    mCarry -= n;
    mCarryStart += n;
    f = n;
  }
  // Whole blocks straight in the device's buffers (a missing device channel
  // renders into the kit's buffer and is thrown away).
  while (nFrames - f >= kBlockSize) {
    for (int c = 0; c < plugIns; ++c) {
      if (c < nIn && inputs[c]) ins[c] = inputs[c] + f;
      else {
        std::fill(mInBuf[c], mInBuf[c] + kBlockSize, 0.0);
        ins[c] = mInBuf[c];
      }
    }
    for (int c = 0; c < plugOuts; ++c) outs[c] = (c < nOut && outputs[c]) ? outputs[c] + f : mOutBuf[c];
    RenderBlock(ins, outs);
    for (int c = plugOuts; c < nOut; ++c)
      if (outputs[c]) std::fill(outputs[c] + f, outputs[c] + f + kBlockSize, 0.0);
    f += kBlockSize;
  }
  // A block that runs past the end of this buffer.
  if (f < nFrames) {
    const int rem = nFrames - f;
    for (int c = 0; c < plugIns; ++c) {
      std::fill(mInBuf[c], mInBuf[c] + kBlockSize, 0.0);
      if (c < nIn && inputs[c]) std::copy(inputs[c] + f, inputs[c] + nFrames, mInBuf[c]);
      ins[c] = mInBuf[c];
    }
    for (int c = 0; c < plugOuts; ++c) outs[c] = mOutBuf[c];
    RenderBlock(ins, outs);
    for (int c = 0; c < nOut; ++c)
      if (outputs[c]) {
        if (c < plugOuts) std::copy(mOutBuf[c], mOutBuf[c] + rem, outputs[c] + f);
        else std::fill(outputs[c] + f, outputs[c] + nFrames, 0.0);
      }
    // With 96 frames, one block goes out whole and 32 frames of the next; the other 32 open the
    // next callback.
    mCarryStart = rem;
    mCarry = kBlockSize - rem;
  }

  // Runs last so that carried frames are faded too.
  if (first || ending) Ramp(outputs, nOut, nFrames, first);
  if (ending) mDone.store(true, std::memory_order_release);
}

}  // namespace kit
