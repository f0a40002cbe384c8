#pragma once
// The audio side of a plug-in: the entry points a host drives, the stream's
// sample rate and block size, the host's transport, the latency report and
// MIDI output.
//
// Threads: ProcessBlock, ProcessMidiMsg and ProcessSysEx run on the audio
// thread; OnReset in the reset context, never during ProcessBlock. The
// sample rate, block size and tempo may be read from any thread.

#include <atomic>
#include <cstdint>

#include "kit/midi.h"

namespace kit {

using sample = double;

class HostCallbacks;

// What the kit accepts of a host's stream format. Every rate and block size a
// host gives passes through these, so nothing of a plug-in ever sees a rate
// that is not finite, or a block it could not allocate for.
inline constexpr double kDefaultSampleRate = 48000.0;
inline constexpr double kMinSampleRate = 8000.0;
inline constexpr double kMaxSampleRate = 768000.0;
inline constexpr int kDefaultBlockSize = 512;
// Longer host blocks are rendered in pieces of the prepared size.
inline constexpr int kMaxBlockSize = 8192;

// A rate that is not finite or not above 0 becomes the default; others are
// clamped to kMinSampleRate .. kMaxSampleRate.
double SanitizeSampleRate(double sampleRate);
// 0 or less becomes the default; longer is capped at kMaxBlockSize.
int SanitizeBlockSize(int blockSize);

// The host's transport for the current block. Without a host: 120 bpm,
// stopped, at position 0.
struct TimeInfo {
  double tempo = 120.0;         // beats per minute
  double ppqPos = 0.0;          // musical position in beats (quarter notes)
  int64_t samplePos = 0;        // position in samples
  bool transportIsRunning = false;
  int numerator = 4;
  int denominator = 4;
};

class Processor {
 public:
  // Channels a plug-in may declare on each side; a wider configuration is cut
  // to this, so that every pointer list the kit builds covers them all.
  static constexpr int kMaxChannels = 16;

  Processor() = default;
  virtual ~Processor() = default;
  Processor(const Processor&) = delete;
  Processor& operator=(const Processor&) = delete;

  // Renders nFrames (never more than the block size of the last reset) into
  // outputs[0 .. NOutChannels() - 1].
  virtual void ProcessBlock(sample** inputs, sample** outputs, int nFrames);
  // Called for each message of the block before ProcessBlock.
  virtual void ProcessMidiMsg(const IMidiMsg& msg) { (void)msg; }
  virtual void ProcessSysEx(const ISysEx& msg) { (void)msg; }
  // The sample rate or block size was (re)set.
  virtual void OnReset() {}
  virtual void OnActivate(bool active) { (void)active; }
  // The host's activation; OnActivate runs when the state changes.
  void SetActive(bool active) {
    if (active == mActive) return;
    mActive = active;
    OnActivate(active);
  }
  bool IsActive() const { return mActive; }

  double GetSampleRate() const { return mSampleRate.load(std::memory_order_relaxed); }
  int GetBlockSize() const { return mBlockSize.load(std::memory_order_relaxed); }
  int NInChannels() const { return mNInputs; }
  int NOutChannels() const { return mNOutputs; }

  double GetTempo() const { return mTempo.load(std::memory_order_relaxed); }
  double GetPPQPos() const { return mTimeInfo.ppqPos; }
  int64_t GetSamplePos() const { return mTimeInfo.samplePos; }
  bool GetTransportIsRunning() const { return mTimeInfo.transportIsRunning; }
  const TimeInfo& GetTimeInfo() const { return mTimeInfo; }

  // Reports the latency to the host (only when it changed, or the first time).
  void SetLatency(int samples);
  // The latency declared in the configuration: held, not reported (the first
  // SetLatency() still reports).
  void SetInitialLatency(int samples) { mLatency.store(samples, std::memory_order_relaxed); }
  int GetLatency() const { return mLatency.load(std::memory_order_relaxed); }

  // MIDI output (audio thread). False when no host takes it.
  bool SendMidiMsg(const IMidiMsg& msg);
  bool SendSysEx(const ISysEx& msg);

  // --- Called by hosts and wrappers. ---
  void SetHostCallbacks(HostCallbacks* host) { mProcessorHost = host; }
  // Counts are clamped to 0 .. kMaxChannels.
  void SetChannelCounts(int nInputs, int nOutputs);
  // Sets the stream format, sanitised as above; OnReset() is the caller's
  // next step.
  void SetSampleRateAndBlockSize(double sampleRate, int blockSize);
  // The transport of the next block (audio thread).
  void SetTimeInfo(const TimeInfo& info);

 private:
  HostCallbacks* mProcessorHost = nullptr;
  std::atomic<double> mSampleRate{kDefaultSampleRate};
  std::atomic<int> mBlockSize{kDefaultBlockSize};
  std::atomic<double> mTempo{120.0};
  TimeInfo mTimeInfo;
  std::atomic<int> mLatency{0};
  bool mLatencyReported = false;
  int mNInputs = 0;
  int mNOutputs = 2;
  bool mActive = false;
};

}  // namespace kit
