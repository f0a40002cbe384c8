/*
 * Holds the stream format, transport and channel counts a host hands over, and passes latency and
 * MIDI back to it. Host numbers are made usable before they are stored, so the getters need no
 * checks of their own. With no host callbacks set, latency is only stored and MIDI sends answer
 * false.
 */
#include "kit/processor.h"

#include <algorithm>
#include <cmath>

#include "kit/host_callbacks.h"

namespace kit {

void Processor::ProcessBlock(sample** inputs, sample** outputs, int nFrames) {
  (void)inputs;
  for (int c = 0; c < mNOutputs; ++c)
    if (outputs && outputs[c])
      for (int i = 0; i < nFrames; ++i) outputs[c][i] = 0.0;
}

void Processor::SetLatency(int samples) {
  if (mLatencyReported && samples == mLatency.load(std::memory_order_relaxed)) return;
  mLatency.store(samples, std::memory_order_relaxed);
  mLatencyReported = true;
  if (mProcessorHost) mProcessorHost->SetLatency(samples);
}

bool Processor::SendMidiMsg(const IMidiMsg& msg) { return mProcessorHost && mProcessorHost->SendMidiMsg(msg); }

bool Processor::SendSysEx(const ISysEx& msg) { return mProcessorHost && mProcessorHost->SendSysEx(msg); }

void Processor::SetChannelCounts(int nInputs, int nOutputs) {
  mNInputs = std::clamp(nInputs, 0, kMaxChannels);
  mNOutputs = std::clamp(nOutputs, 0, kMaxChannels);
}

double SanitizeSampleRate(double sampleRate) {
  // NaN has to be caught before the clamp, whose comparisons would all be false and let it
  // through.
  if (!std::isfinite(sampleRate) || sampleRate <= 0.0) return kDefaultSampleRate;
  return std::clamp(sampleRate, kMinSampleRate, kMaxSampleRate);
}

int SanitizeBlockSize(int blockSize) { return blockSize <= 0 ? kDefaultBlockSize : std::min(blockSize, kMaxBlockSize); }

void Processor::SetSampleRateAndBlockSize(double sampleRate, int blockSize) {
  mSampleRate.store(SanitizeSampleRate(sampleRate), std::memory_order_relaxed);
  mBlockSize.store(SanitizeBlockSize(blockSize), std::memory_order_relaxed);
}

void Processor::SetTimeInfo(const TimeInfo& info) {
  mTimeInfo = info;
  if (!std::isfinite(mTimeInfo.tempo) || mTimeInfo.tempo <= 0.0) mTimeInfo.tempo = 120.0;
  if (!std::isfinite(mTimeInfo.ppqPos)) mTimeInfo.ppqPos = 0.0;
  // GetTempo reads this atomic copy, taken after the correction above; the other transport getters
  // read the plain struct.
  mTempo.store(mTimeInfo.tempo, std::memory_order_relaxed);
}

}  // namespace kit
