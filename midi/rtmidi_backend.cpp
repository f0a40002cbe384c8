#include "midi/rtmidi_backend.h"

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <vector>

namespace vzor {
namespace {

RtMidi::Api ToRtMidi(MidiApi api) { return api == MidiApi::Alsa ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK; }

// May run on the back end's thread: touches only MidiCallErrors, which is
// made for it.
void RaiseInto(RtMidiError::Type type, const std::string& text, void* errors) {
  if (type == RtMidiError::DEBUG_WARNING) return;
  static_cast<MidiCallErrors*>(errors)->Raise(text.c_str());
}

// The back end's thread, once per whole message.
void QueueMessage(double, std::vector<unsigned char>* message, void* queue) {
  if (message && !message->empty()) static_cast<MidiInputQueue*>(queue)->Push(message->data(), message->size());
}

// The calls both RtMidi classes share. The RtMidi object is destroyed before
// the base's error record and queue, which its callbacks reach.
template <typename Side, typename RtClass>
class RtSide : public Side {
public:
  explicit RtSide(std::unique_ptr<RtClass> rt) : rt_(std::move(rt)) {
    rt_->setErrorCallback(&RaiseInto, &this->Errors());
  }
  unsigned PortCount() override { return rt_->getPortCount(); }
  std::string PortName(unsigned index) override { return rt_->getPortName(index); }
  void OpenPort(unsigned index, const std::string& label) override { rt_->openPort(index, label); }
  void ClosePort() override { rt_->closePort(); }
  bool IsPortOpen() override { return rt_->isPortOpen(); }

protected:
  std::unique_ptr<RtClass> rt_;
};

class RtInput final : public RtSide<MidiInputSide, RtMidiIn> {
public:
  explicit RtInput(std::unique_ptr<RtMidiIn> rt) : RtSide(std::move(rt)) {
    // Timing clock and active sensing are of no use to the link; SysEx is
    // what it is for.
    rt_->ignoreTypes(false, true, true);
    rt_->setCallback(&QueueMessage, &Queue());
  }
};

class RtOutput final : public RtSide<MidiOutputSide, RtMidiOut> {
public:
  RtOutput(std::unique_ptr<RtMidiOut> rt, bool jack) : RtSide(std::move(rt)), waitForJack_(jack) {}
  unsigned PortCount() override { return JackReady() ? RtSide::PortCount() : 0; }
  std::string PortName(unsigned index) override { return JackReady() ? RtSide::PortName(index) : std::string(); }
  void OpenPort(unsigned index, const std::string& label) override {
    if (JackReady()) RtSide::OpenPort(index, label);
  }
  void SendMessage(const uint8_t* data, size_t size) override { rt_->sendMessage(data, size); }

private:
  // RtMidi's JACK output makes a new 16 KB ring every time it tries to reach
  // a server and loses it when none answers; so it is only let try once a
  // server answers us (after that it keeps its client).
  bool JackReady() {
    if (!waitForJack_) return true;
    if (!JackServerAnswers()) {
      Errors().Raise("MidiOutJack: JACK server not running?");
      return false;
    }
    waitForJack_ = false;
    return true;
  }
  bool waitForJack_;
};

class RtMidiBackend final : public MidiBackend {
public:
  explicit RtMidiBackend(MidiApi api) : api_(api) {}
  std::string Name() const override { return MidiApiName(api_); }
  std::unique_ptr<MidiInputSide> MakeInput(const std::string& clientName) override {
    return std::make_unique<RtInput>(std::make_unique<RtMidiIn>(ToRtMidi(api_), clientName, MidiInputQueue::kMessages));
  }
  std::unique_ptr<MidiOutputSide> MakeOutput(const std::string& clientName) override {
    return std::make_unique<RtOutput>(std::make_unique<RtMidiOut>(ToRtMidi(api_), clientName), api_ == MidiApi::Jack);
  }

private:
  MidiApi api_;
};

}  // namespace

std::unique_ptr<MidiBackend> MakeRtMidiBackend(MidiApi api) { return std::make_unique<RtMidiBackend>(api); }

std::string RtMidiVersion() { return RtMidi::getVersion(); }

std::string RtMidiCompiledApis() {
  std::vector<RtMidi::Api> apis;
  RtMidi::getCompiledApi(apis);
  std::string text;
  for (RtMidi::Api api : apis) text += (text.empty() ? "" : ", ") + RtMidi::getApiName(api);
  return text;
}

bool JackServerAnswers() {
  jack_status_t status;
  jack_client_t* client = jack_client_open("Kelvorin probe", JackNoStartServer, &status);
  if (!client) return false;
  jack_client_close(client);
  return true;
}

}  // namespace vzor
