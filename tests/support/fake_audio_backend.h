#pragma once
// A fake audio driver for the standalone host: devices named by the test,
// calls recorded in order, failures on request, and callbacks of chosen
// buffer sizes, either pumped by the test (Pump, from any one thread) or
// run by a thread of the fake from Start on. Every buffer is allocated at
// exactly its size, so ASan sees a read or write past it. The state is
// shared with the test and outlives the driver objects the host deletes.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "standalone/audio_backend.h"

namespace testsupport {

struct FakeAudio {
  // What the driver lists for driver types 0 and 1 (others make no driver).
  std::vector<vzor::AudioDevice> devices;
  std::string failOpen, failStart, failList;  // thrown as std::runtime_error
  // Callback sizes of the fake's thread, cycled; empty: the test pumps.
  std::vector<int> threadSizes;
  // The thread stops calling back (a device that hangs).
  std::atomic<bool> stall{false};
  // Set by the thread once it stalls: no callback is under way after it.
  std::atomic<bool> stalled{false};
  // Called with true just before and false just after each render (on the
  // calling thread), for tests that watch the audio thread alone.
  void (*renderScope)(bool entering) = nullptr;
  // The thread's pace: above 0 a callback starts every so many microseconds,
  // as a device's would; 0 pauses 300 us between callbacks.
  int threadPeriodUs = 0;
  // Chosen by the "API" at open (0 keeps the asked size).
  unsigned forceFrames = 0;

  // Recorded: "open", "start", "abort", "close" and the fade marks the
  // thread saw ("fade-in", "fade-out") in order; the last stream's request.
  std::vector<std::string> Events() const;
  vzor::AudioStreamParams lastParams;
  int driversMade = 0;
  std::atomic<long> callbacks{0};
  // The first output channel of every callback, in order (thread mode too).
  std::vector<double> Output() const;
  void ClearOutput();

  // One callback of n frames on the calling thread; false when no stream runs.
  bool Pump(int nFrames);
  // The server goes away: the stream stops and closes on its own.
  void Vanish();

  vzor::AudioBackendFactory Factory();

  // Internals shared with the driver objects.
  mutable std::mutex mutex;
  std::vector<std::string> events;
  std::vector<double> output;
  vzor::AudioRender render = nullptr;
  void* user = nullptr;
  int nOut = 0;
  std::atomic<bool> open{false}, running{false};
  std::atomic<bool> stopThread{false};
  std::thread thread;
  void Record(const std::string& e);
  void StopThread();
  ~FakeAudio();
};

}  // namespace testsupport
