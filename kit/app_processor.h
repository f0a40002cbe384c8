#pragma once
// The standalone program's audio side of the kit: it turns the audio device's
// callbacks (any number of frames, non-interleaved doubles) into plug-in
// blocks of exactly 64 frames, hands the messages of the MIDI input threads to
// the plug-in at the start of each block, and fades the stream in when it
// starts and out when it ends.
//
// Blocks: while a whole block fits in the device buffer the plug-in renders
// straight into it. A buffer that ends inside a block (sizes like 32 or 96)
// has that block rendered into a buffer of the kit's, whose first frames go
// out now and the rest at the start of the next callback; its inputs after the
// device buffer's end read as silence. Nothing is read or written past a
// device buffer, and nothing is allocated on the audio thread.
//
// Threads: QueueMidiInput from MIDI threads (serialised by a mutex of the
// kit; the audio thread never takes it); Process on the audio thread;
// Prepare, BeginEnd and SetExiting on the UI thread.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "kit/midi.h"
#include "kit/processor.h"
#include "kit/spsc_ring.h"

namespace kit {

class Plugin;

class AppProcessor {
 public:
  static constexpr int kBlockSize = 64;
  // The plug-in's channels; device channels beyond them play silence.
  static constexpr int kMaxChannels = Processor::kMaxChannels;
  // Queue sizes: 32 short messages and 4 SysEx messages of 4 to 512 bytes
  // wait at most.
  static constexpr size_t kMidiSlots = 33;
  static constexpr size_t kSysExSlots = 5;
  static constexpr int kMaxSysExBytes = 512;

  struct SysExRecord {
    int32_t offset = 0;
    int32_t size = 0;
    std::array<uint8_t, kMaxSysExBytes> data{};
  };

  explicit AppProcessor(Plugin& plug);

  // Sets the plug-in to the rate and a block size of 64 and resets it; the
  // next callback fades in. Only while no stream runs.
  void Prepare(double sampleRate);
  // The next callback fades out; after it Done() is true and later callbacks
  // give silence.
  void BeginEnd() { mEnding.store(true, std::memory_order_release); }
  bool Done() const { return mDone.load(std::memory_order_acquire); }

  // One message from a MIDI input (1 to 3 bytes: short message, dropped
  // unless it is one whole valid message; 4 to 512: SysEx; empty or longer:
  // dropped). Returns false when it was dropped (also
  // when its queue is full or the host is exiting).
  bool QueueMidiInput(const uint8_t* bytes, size_t size);
  // From now on nothing more is queued.
  void SetExiting() {
    std::lock_guard<std::mutex> lock(mMidiMutex);
    mExiting = true;
  }

  // The device callback: nFrames of nIn input and nOut output channels.
  void Process(double* const* inputs, int nIn, double* const* outputs, int nOut, int nFrames);

  int64_t SampleCount() const { return mSampleCount; }
  int CallbackCount() const { return mCallbacks; }

 private:
  void RenderBlock(double** ins, double** outs);
  static void Ramp(double* const* bufs, int nChannels, int nFrames, bool up);

  Plugin& mPlug;
  std::mutex mMidiMutex;
  bool mExiting = false;
  SpscRing<IMidiMsg, kMidiSlots> mMidi;
  SpscRing<SysExRecord, kSysExSlots> mSysEx;

  std::atomic<bool> mEnding{false};
  std::atomic<bool> mDone{false};
  int mCallbacks = 0;  // stops at 1: tells the first call from the others
  int64_t mSampleCount = 0;

  // The block that straddles two device buffers.
  double mInBuf[kMaxChannels][kBlockSize] = {};
  double mOutBuf[kMaxChannels][kBlockSize] = {};
  int mCarryStart = 0;
  int mCarry = 0;
};

}  // namespace kit
