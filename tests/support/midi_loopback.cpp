/*
 * Plays the part of a MIDI system inside the test process. The backend, its port sides and the
 * LoopbackMidi that the test holds share one Bus, which carries the port names, the open inputs,
 * the sent messages and the failures to act out. The program opens ports through a backend; the
 * test then pushes messages into the open inputs and reads back what the outputs sent. The bus
 * mutex guards this state and stays held while callbacks run.
 */
#include "support/midi_loopback.h"

#include <algorithm>
#include <stdexcept>
#include <type_traits>

namespace testsupport {

struct LoopbackMidi::Bus {
  mutable std::mutex mutex;
  std::vector<std::string> inPorts, outPorts, ownInPorts;
  // Every input with a port open and its port, in the order of opening.
  std::vector<std::pair<vzor::MidiInputSide*, int>> openInputs;
  // Index of the port opened last in each direction, -1 for none.
  int openIn = -1, openOut = -1;
  std::vector<std::vector<uint8_t>> sent;
  std::function<void(const std::vector<uint8_t>&)> onSend;
  Failures failures;
};

namespace {

using Bus = LoopbackMidi::Bus;

// Raises as RtMidi does with an error callback installed, or throws.
bool Fail(vzor::MidiPortSide& side, const Bus& bus, const std::string& text) {
  // An empty text means that this operation works, so throwUnknown has an effect only where a text
  // is set too. The thrown int is no std::exception, so a handler for that type does not catch it.
  if (text.empty()) return false;
  if (bus.failures.throwUnknown) throw 42;
  side.Errors().Raise(text.c_str());
  return true;
}

// One port side for either direction, with input_ choosing which half of the bus it uses. It
// shares ownership of the bus, so a side may outlive the LoopbackMidi it came from.
template <typename Side>
class LoopSide : public Side {
 public:
  LoopSide(std::shared_ptr<Bus> bus, bool input) : bus_(std::move(bus)), input_(input) {}
  ~LoopSide() override {
    // Deliver and DeliverTo hold this lock while they use the pointers in openInputs, so an input
    // cannot leave the list in the middle of a delivery.
    std::lock_guard<std::mutex> lock(bus_->mutex);
    if (input_) ForgetInput();
    if (input_ || open_ >= 0) OpenIndex() = -1;
  }
  unsigned PortCount() override {
    std::lock_guard<std::mutex> lock(bus_->mutex);
    if (Fail(*this, *bus_, bus_->failures.list)) return 0;
    return static_cast<unsigned>(Ports().size());
  }
  std::string PortName(unsigned index) override {
    std::lock_guard<std::mutex> lock(bus_->mutex);
    if (Fail(*this, *bus_, bus_->failures.list) || index >= Ports().size()) return {};
    return Ports()[index];
  }
  void OpenPort(unsigned index, const std::string&) override {
    std::lock_guard<std::mutex> lock(bus_->mutex);
    if (Fail(*this, *bus_, input_ ? bus_->failures.openIn : bus_->failures.openOut)) return;
    OpenIndex() = static_cast<int>(index);
    open_ = static_cast<int>(index);
    if (input_) {
      // Opening again first drops the old entry, so an input is listed at most once and moves to
      // the end of the order.
      ForgetInput();
      bus_->openInputs.emplace_back(AsInput(), static_cast<int>(index));
    }
  }
  void ClosePort() override {
    std::lock_guard<std::mutex> lock(bus_->mutex);
    // A close that fails returns before any state changes, so the port still counts as open and an
    // input still receives.
    if (Fail(*this, *bus_, input_ ? bus_->failures.closeIn : bus_->failures.closeOut)) return;
    open_ = -1;
    if (input_) {
      ForgetInput();
      // Several inputs may be open at once, so the index falls back to the latest one left: with
      // inputs on ports 0 and then 2, closing the second gives 0, while closing the first leaves
      // 2.
      OpenIndex() = bus_->openInputs.empty() ? -1 : bus_->openInputs.back().second;
    } else {
      OpenIndex() = -1;
    }
  }
  bool IsPortOpen() override {
    std::lock_guard<std::mutex> lock(bus_->mutex);
    return open_ >= 0;
  }
  bool PortIsOurs(unsigned index) override {
    std::lock_guard<std::mutex> lock(bus_->mutex);
    if (!input_ || index >= Ports().size()) return false;
    const auto& own = bus_->ownInPorts;
    // The match is by name, so two input ports of the same name both count as ours.
    return std::find(own.begin(), own.end(), Ports()[index]) != own.end();
  }

 protected:
  // This helper, OpenIndex and ForgetInput take no lock themselves: the caller must already hold
  // the bus mutex, which would deadlock if locked twice.
  std::vector<std::string>& Ports() { return input_ ? bus_->inPorts : bus_->outPorts; }
  int& OpenIndex() { return input_ ? bus_->openIn : bus_->openOut; }
  vzor::MidiInputSide* AsInput() {
    // Decided at compile time, because an output side has no conversion to MidiInputSide and a
    // plain if would not compile.
    if constexpr (std::is_base_of_v<vzor::MidiInputSide, Side>) return this;
    else return nullptr;
  }
  void ForgetInput() {
    auto& v = bus_->openInputs;
    v.erase(std::remove_if(v.begin(), v.end(), [this](const auto& e) { return e.first == AsInput(); }), v.end());
  }
  std::shared_ptr<Bus> bus_;
  bool input_;
  int open_ = -1;
};

class LoopOutput final : public LoopSide<vzor::MidiOutputSide> {
 public:
  explicit LoopOutput(std::shared_ptr<Bus> bus) : LoopSide(std::move(bus), false) {}
  void SendMessage(const uint8_t* data, size_t size) override {
    std::lock_guard<std::mutex> lock(bus_->mutex);
    if (Fail(*this, *bus_, bus_->failures.send)) return;
    bus_->sent.emplace_back(data, data + size);
    // The message is recorded before the observer sees it. The observer runs under the bus lock,
    // so it must not call back into LoopbackMidi or a port side.
    if (bus_->onSend) bus_->onSend(bus_->sent.back());
  }
};

class LoopBackend final : public vzor::MidiBackend {
 public:
  explicit LoopBackend(std::shared_ptr<Bus> bus) : bus_(std::move(bus)) {}
  std::string Name() const override { return "loopback"; }
  std::unique_ptr<vzor::MidiInputSide> MakeInput(const std::string&) override {
    if (!Failure(&LoopbackMidi::Failures::createIn).empty()) throw std::runtime_error(Failure(&LoopbackMidi::Failures::createIn));
    return std::make_unique<LoopSide<vzor::MidiInputSide>>(bus_, true);
  }
  std::unique_ptr<vzor::MidiOutputSide> MakeOutput(const std::string&) override {
    if (!Failure(&LoopbackMidi::Failures::createOut).empty()) throw std::runtime_error(Failure(&LoopbackMidi::Failures::createOut));
    return std::make_unique<LoopOutput>(bus_);
  }

 private:
  // Returns a copy, so the text stays valid once the lock is released, even if SetFailures
  // replaces it.
  std::string Failure(std::string LoopbackMidi::Failures::*which) const {
    std::lock_guard<std::mutex> lock(bus_->mutex);
    return bus_->failures.*which;
  }
  std::shared_ptr<Bus> bus_;
};

}  // namespace

LoopbackMidi::LoopbackMidi() : bus_(std::make_shared<Bus>()) {}

void LoopbackMidi::SetInPorts(std::vector<std::string> names) {
  std::lock_guard<std::mutex> lock(bus_->mutex);
  bus_->inPorts = std::move(names);
}

void LoopbackMidi::SetOutPorts(std::vector<std::string> names) {
  std::lock_guard<std::mutex> lock(bus_->mutex);
  bus_->outPorts = std::move(names);
}

void LoopbackMidi::SetOwnInPorts(std::vector<std::string> names) {
  std::lock_guard<std::mutex> lock(bus_->mutex);
  bus_->ownInPorts = std::move(names);
}

bool LoopbackMidi::Deliver(const std::vector<uint8_t>& message) {
  std::lock_guard<std::mutex> lock(bus_->mutex);
  if (bus_->openInputs.empty()) return false;
  // Only the input that has been open longest gets the message, and the result is that input's own
  // answer. Its receiver runs under the bus lock.
  return bus_->openInputs.front().first->Deliver(message.data(), message.size());
}

int LoopbackMidi::DeliverTo(const std::string& port, const std::vector<uint8_t>& message) {
  std::lock_guard<std::mutex> lock(bus_->mutex);
  int reached = 0;
  for (const auto& [input, index] : bus_->openInputs) {
    // Names are looked up at delivery, not at opening. An input opened on index 1 of A, B is
    // skipped once SetInPorts leaves a single port, as 1 is then out of range.
    if (index >= 0 && index < static_cast<int>(bus_->inPorts.size()) && bus_->inPorts[index] == port) {
      input->Deliver(message.data(), message.size());
      // Counts the inputs handed the message, whatever their Deliver returned.
      ++reached;
    }
  }
  return reached;
}

int LoopbackMidi::OpenInputs() const {
  std::lock_guard<std::mutex> lock(bus_->mutex);
  return static_cast<int>(bus_->openInputs.size());
}

std::vector<std::vector<uint8_t>> LoopbackMidi::Sent() const {
  std::lock_guard<std::mutex> lock(bus_->mutex);
  return bus_->sent;
}

void LoopbackMidi::OnSend(std::function<void(const std::vector<uint8_t>&)> observer) {
  std::lock_guard<std::mutex> lock(bus_->mutex);
  bus_->onSend = std::move(observer);
}

int LoopbackMidi::OpenIn() const {
  std::lock_guard<std::mutex> lock(bus_->mutex);
  return bus_->openIn;
}

int LoopbackMidi::OpenOut() const {
  std::lock_guard<std::mutex> lock(bus_->mutex);
  return bus_->openOut;
}

void LoopbackMidi::SetFailures(const Failures& failures) {
  std::lock_guard<std::mutex> lock(bus_->mutex);
  bus_->failures = failures;
}

std::unique_ptr<vzor::MidiBackend> LoopbackMidi::MakeBackend() { return std::make_unique<LoopBackend>(bus_); }

vzor::MidiBackendFactory LoopbackMidi::Factory() {
  // The factory captures the bus rather than this, so it still works after the LoopbackMidi is
  // gone, and its backends share the same ports and failures.
  auto bus = bus_;
  return [bus] { return std::unique_ptr<vzor::MidiBackend>(std::make_unique<LoopBackend>(bus)); };
}

}  // namespace testsupport
