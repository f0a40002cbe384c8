/*
 * Stands in for an audio device: FakeDriver implements the host's backend interface, but its state
 * lives in the FakeAudio that the test holds. Open stores the render callback, Start sets the
 * stream running and may launch a thread, and Pump makes a single callback, whether called by that
 * thread or by the test. The mutex guards the event list, the captured output and the writing of
 * lastParams. Drivers made by one Factory share this state, so events run on across them.
 */
#include "support/fake_audio_backend.h"

#include <chrono>
#include <stdexcept>

namespace testsupport {
namespace {

class FakeDriver final : public vzor::AudioBackend {
 public:
  explicit FakeDriver(std::shared_ptr<FakeAudio> s) : s_(std::move(s)) {}
  ~FakeDriver() override { s_->StopThread(); }
  std::string ApiName() const override { return "fake"; }
  std::vector<vzor::AudioDevice> Devices() override {
    if (!s_->failList.empty()) throw std::runtime_error(s_->failList);
    return s_->devices;
  }
  void Open(const vzor::AudioStreamParams& p, unsigned& frames, vzor::AudioRender render, void* user,
            vzor::AudioErrorSink) override {
    // Recorded before the requested failure is thrown, so a failed open still shows in the events.
    s_->Record("open");
    if (!s_->failOpen.empty()) throw std::runtime_error(s_->failOpen);
    {
      std::lock_guard<std::mutex> lock(s_->mutex);
      s_->lastParams = p;
    }
    // frames is a reference, which is how the caller learns the size actually chosen.
    if (s_->forceFrames) frames = s_->forceFrames;
    s_->render = render;
    s_->user = user;
    s_->nOut = static_cast<int>(p.outputChannels);
    s_->open = true;
  }
  void Start() override {
    s_->Record("start");
    if (!s_->failStart.empty()) throw std::runtime_error(s_->failStart);
    s_->running = true;
    if (!s_->threadSizes.empty()) {
      // An earlier StopThread leaves this flag true, and the new thread would end at once without
      // the reset.
      s_->stopThread = false;
      s_->thread = std::thread([s = s_.get()] {
        size_t i = 0;
        auto next = std::chrono::steady_clock::now();
        while (!s->stopThread.load()) {
          if (s->stall.load()) {
            s->stalled = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
          }
          s->Pump(s->threadSizes[i++ % s->threadSizes.size()]);
          if (s->threadPeriodUs > 0) {
            // Advances a fixed schedule instead of sleeping a full period after each callback, so
            // the time spent rendering does not slow the pace.
            next += std::chrono::microseconds(s->threadPeriodUs);
            std::this_thread::sleep_until(next);
          } else {
            std::this_thread::sleep_for(std::chrono::microseconds(300));
          }
        }
      });
    }
  }
  void Abort() override {
    s_->Record("abort");
    // Joining first means that no callback of the fake's thread is still running once the stream
    // is marked stopped.
    s_->StopThread();
    s_->running = false;
  }
  void Close() override {
    s_->Record("close");
    s_->StopThread();
    s_->running = false;
    s_->open = false;
  }
  bool IsOpen() override { return s_->open; }
  bool IsRunning() override { return s_->running; }

 private:
  std::shared_ptr<FakeAudio> s_;
};

}  // namespace

void FakeAudio::Record(const std::string& e) {
  std::lock_guard<std::mutex> lock(mutex);
  events.push_back(e);
}

std::vector<std::string> FakeAudio::Events() const {
  std::lock_guard<std::mutex> lock(mutex);
  return events;
}

std::vector<double> FakeAudio::Output() const {
  std::lock_guard<std::mutex> lock(mutex);
  return output;
}

void FakeAudio::ClearOutput() {
  std::lock_guard<std::mutex> lock(mutex);
  output.clear();
}

bool FakeAudio::Pump(int nFrames) {
  if (!running.load() || !render) return false;
  // Exactly sized buffers, one per channel.
  std::vector<std::unique_ptr<double[]>> bufs;
  std::vector<double*> outs;
  for (int c = 0; c < nOut; ++c) {
    bufs.emplace_back(new double[static_cast<size_t>(std::max(nFrames, 1))]);
    // A frame that render leaves unwritten keeps this value and shows up in the output.
    std::fill(bufs.back().get(), bufs.back().get() + nFrames, 12345.0);
    outs.push_back(bufs.back().get());
  }
  if (renderScope) renderScope(true);
  render(nullptr, 0, outs.data(), nOut, nFrames, user);
  if (renderScope) renderScope(false);
  ++callbacks;
  if (nOut > 0) {
    // Locked only after render has returned, so a callback that calls Record does not deadlock on
    // this mutex.
    std::lock_guard<std::mutex> lock(mutex);
    output.insert(output.end(), outs[0], outs[0] + nFrames);
  }
  return true;
}

// Records no event, so the list tells this apart from an Abort or Close by the host.
void FakeAudio::Vanish() {
  StopThread();
  running = false;
  open = false;
}

void FakeAudio::StopThread() {
  // A thread cannot join itself, so a call from inside a callback on the fake's own thread does
  // nothing.
  if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) {
    stopThread = true;
    thread.join();
  }
}

FakeAudio::~FakeAudio() { StopThread(); }

vzor::AudioBackendFactory FakeAudio::Factory() {
  // The test keeps the state alive for as long as the host exists.
  std::shared_ptr<FakeAudio> state(this, [](FakeAudio*) {});
  return [state](unsigned type) -> std::unique_ptr<vzor::AudioBackend> {
    if (type > 1) return nullptr;
    ++state->driversMade;
    return std::make_unique<FakeDriver>(state);
  };
}

}  // namespace testsupport
