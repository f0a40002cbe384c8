#pragma once
// The one sender of the standalone program's MIDI output. Everything the
// plug-in plays out (MIDI thru, SysEx) is produced on the audio thread into
// one single-producer ring of length-prefixed messages, so short messages
// and SysEx keep their order; a thread of the sender drains it every
// millisecond and sends under the output's mutex, which the UI thread takes
// while it closes and reopens the port. The audio thread never calls the
// MIDI library and makes no system call to wake the sender.
//
// Threads: Push on the audio thread (one producer); the sender's own thread
// drains; Start, Stop, Lock, SetPortOpen and TakeDropped on the UI thread.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vzor {

class MidiOutSender {
 public:
  // Room for many short messages and several whole SysEx dumps.
  static constexpr size_t kRingBytes = 1 << 16;
  // The largest message one push takes (a TX81Z bulk is 4,104 bytes).
  static constexpr size_t kMaxMessage = 8192;

  // send: called on the sender thread, under the mutex, for each message.
  explicit MidiOutSender(std::function<void(const uint8_t*, size_t)> send);
  ~MidiOutSender();
  MidiOutSender(const MidiOutSender&) = delete;
  MidiOutSender& operator=(const MidiOutSender&) = delete;

  void Start();
  // Sends what waits, then ends the thread.
  void Stop();

  // Audio thread. False when no port is open, the message is empty or too
  // long, or the ring is full (counted as dropped).
  bool Push(const uint8_t* data, size_t size);
  // The port's state as the UI thread last set it; Push refuses while closed.
  void SetPortOpen(bool open) { mPortOpen.store(open, std::memory_order_release); }
  // Held while the output port is closed and reopened.
  std::mutex& Mutex() { return mMutex; }
  // Messages dropped since the last call.
  int TakeDropped() { return mDropped.exchange(0, std::memory_order_acq_rel); }
  // Sends everything that waits now (the sender thread, or a test without it).
  void Drain();

 private:
  void Run();
  void CopyOut(size_t from, uint8_t* to, size_t n) const;

  std::function<void(const uint8_t*, size_t)> mSend;
  std::array<uint8_t, kRingBytes> mRing{};
  std::atomic<size_t> mHead{0};  // consumer position (bytes read, ever)
  std::atomic<size_t> mTail{0};  // producer position (bytes written, ever)
  std::atomic<bool> mPortOpen{false};
  std::atomic<int> mDropped{0};
  std::mutex mMutex;
  std::mutex mDrainMutex;  // one drainer at a time (thread or test)
  std::vector<uint8_t> mScratch;
  std::atomic<bool> mStop{false};
  std::thread mThread;
};

}  // namespace vzor
