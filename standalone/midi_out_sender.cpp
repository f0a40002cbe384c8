/*
 * Queues MIDI messages in a byte ring and hands them to a callback from another thread. Push
 * copies a two-byte length and the data in and then advances mTail; Drain reads up to the tail it
 * saw and advances mHead message by message. Start runs a thread that drains until Stop ends it.
 */
#include "standalone/midi_out_sender.h"

#include <chrono>

namespace vzor {

MidiOutSender::MidiOutSender(std::function<void(const uint8_t*, size_t)> send) : mSend(std::move(send)) {
  mScratch.reserve(kMaxMessage);
}

MidiOutSender::~MidiOutSender() { Stop(); }

void MidiOutSender::Start() {
  if (mThread.joinable()) return;
  mStop.store(false, std::memory_order_release);
  mThread = std::thread([this] { Run(); });
}

void MidiOutSender::Stop() {
  if (!mThread.joinable()) return;
  mStop.store(true, std::memory_order_release);
  mThread.join();
}

void MidiOutSender::Run() {
  while (!mStop.load(std::memory_order_acquire)) {
    Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A message pushed during the last sleep would otherwise stay in the ring.
  Drain();
}

bool MidiOutSender::Push(const uint8_t* data, size_t size) {
  if (!mPortOpen.load(std::memory_order_acquire) || !data || size == 0 || size > kMaxMessage) return false;
  const size_t tail = mTail.load(std::memory_order_relaxed);
  const size_t head = mHead.load(std::memory_order_acquire);
  const size_t need = size + 2;
  if (kRingBytes - (tail - head) < need) {
    mDropped.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  // The low byte goes first: 4,104 bytes give 8 and 16, read back as 8 + 16 * 256.
  const uint8_t prefix[2] = {static_cast<uint8_t>(size & 0xFF), static_cast<uint8_t>(size >> 8)};
  auto put = [&](size_t at, const uint8_t* from, size_t n) {
    for (size_t i = 0; i < n; ++i) mRing[(at + i) % kRingBytes] = from[i];
  };
  put(tail, prefix, 2);
  put(tail + 2, data, size);
  mTail.store(tail + need, std::memory_order_release);
  return true;
}

void MidiOutSender::CopyOut(size_t from, uint8_t* to, size_t n) const {
  for (size_t i = 0; i < n; ++i) to[i] = mRing[(from + i) % kRingBytes];
}

void MidiOutSender::Drain() {
  std::lock_guard<std::mutex> drain(mDrainMutex);
  size_t head = mHead.load(std::memory_order_relaxed);
  const size_t tail = mTail.load(std::memory_order_acquire);
  if (head == tail) return;
  std::lock_guard<std::mutex> lock(mMutex);
  while (head != tail) {
    uint8_t prefix[2];
    CopyOut(head, prefix, 2);
    const size_t size = prefix[0] | (static_cast<size_t>(prefix[1]) << 8);
    mScratch.resize(size);
    CopyOut(head + 2, mScratch.data(), size);
    head += size + 2;
    // The message is already in mScratch, so its ring space is given back first and Push can reuse
    // it while the send runs.
    mHead.store(head, std::memory_order_release);
    if (mSend) mSend(mScratch.data(), size);
  }
}

}  // namespace vzor
