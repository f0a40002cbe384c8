#include "midi/rtmidi_backend.h"

#include "midi/jack_own_ports.h"
#include "midi/jack_server_watch.h"

#include <alsa/asoundlib.h>
#include <unistd.h>
#include <rtmidi/RtMidi.h>

#include <chrono>
#include <cstdio>
#include <mutex>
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
void DeliverMessage(double, std::vector<unsigned char>* message, void* side) {
  if (message && !message->empty()) static_cast<MidiInputSide*>(side)->Deliver(message->data(), message->size());
}

// RtMidi's ALSA names end in " client:port"; the sequencer knows the
// client's process.
bool AlsaPortIsOurs(const std::string& portName) {
  const size_t blank = portName.rfind(' ');
  if (blank == std::string::npos) return false;
  int client = -1, port = -1;
  if (std::sscanf(portName.c_str() + blank + 1, "%d:%d", &client, &port) != 2 || client < 0) return false;
  snd_seq_t* seq = nullptr;
  if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0) return false;
  snd_seq_client_info_t* info = nullptr;
  bool ours = false;
  if (snd_seq_client_info_malloc(&info) == 0) {
    if (snd_seq_get_any_client_info(seq, client, info) == 0) ours = snd_seq_client_info_get_pid(info) == getpid();
    snd_seq_client_info_free(info);
  }
  snd_seq_close(seq);
  return ours;
}

// RtMidi objects of a JACK server that died are kept, never destroyed:
// their destructors would unregister ports through the dead client.
void Abandon(RtMidi* rt) {
  static std::mutex mutex;
  static auto* dead = new std::vector<RtMidi*>;
  std::lock_guard<std::mutex> lock(mutex);
  dead->push_back(rt);
}

// The calls both RtMidi classes share. The RtMidi object is destroyed before
// the base's error record and queue, which its callbacks reach.
template <typename Side, typename RtClass>
class RtSide : public Side {
public:
  RtSide(std::unique_ptr<RtClass> rt, MidiApi api) : rt_(std::move(rt)), api_(api) {
    rt_->setErrorCallback(&RaiseInto, &this->Errors());
    NoteServer();
  }
  ~RtSide() override {
    JackOwnPorts::Closed(own_);
    if (!ServerAlive()) Abandon(rt_.release());
  }
  unsigned PortCount() override { return ServerAlive() ? rt_->getPortCount() : 0; }
  std::string PortName(unsigned index) override { return ServerAlive() ? rt_->getPortName(index) : std::string(); }
  void OpenPort(unsigned index, const std::string& label) override {
    if (!ServerAlive()) return;
    // Opening an open port only raises RtMidi's warning.
    const bool track = api_ == MidiApi::Jack && !rt_->isPortOpen();
    const std::string peer = track ? rt_->getPortName(index) : std::string();
    const uint64_t record = peer.empty() ? 0 : JackOwnPorts::Opening(peer);
    rt_->openPort(index, label);
    if (record == 0) return;
    if (!rt_->isPortOpen()) {
      JackOwnPorts::Closed(record);
      return;
    }
    own_ = record;
    JackOwnPorts::AwaitOpened(own_, std::chrono::seconds(2));
  }
  // A port of a server that died went with it.
  void ClosePort() override {
    if (ServerAlive()) rt_->closePort();
    JackOwnPorts::Closed(own_);
    own_ = 0;
  }
  bool IsPortOpen() override { return ServerAlive() && rt_->isPortOpen(); }
  bool PortIsOurs(unsigned index) override {
    const std::string name = PortName(index);
    return api_ == MidiApi::Jack ? JackOwnPorts::IsOurs(name) : AlsaPortIsOurs(name);
  }

protected:
  // Call once RtMidi may have reached a JACK server (both classes try on
  // making, the output again on use until one answers): the object belongs
  // to that server from then on.
  void NoteServer() {
    if (api_ == MidiApi::Jack && server_ == 0) server_ = JackServerWatch::Current();
  }
  // Whether the JACK server this object reached still runs. An object that
  // reached none has no client to trip over.
  bool ServerAlive() {
    if (api_ != MidiApi::Jack || server_ == 0) return true;
    return JackServerWatch::Current() == server_;
  }

  std::unique_ptr<RtClass> rt_;
  MidiApi api_;
  uint64_t server_ = 0;
  uint64_t own_ = 0;  // the record of our open JACK port
};

class RtInput final : public RtSide<MidiInputSide, RtMidiIn> {
public:
  RtInput(std::unique_ptr<RtMidiIn> rt, MidiApi api) : RtSide(std::move(rt), api) {
    // Timing clock and active sensing are of no use to the link; SysEx is
    // what it is for.
    rt_->ignoreTypes(false, true, true);
    rt_->setCallback(&DeliverMessage, static_cast<MidiInputSide*>(this));
  }
  void IgnoreTypes(bool sysex, bool timing, bool activeSensing) override {
    rt_->ignoreTypes(sysex, timing, activeSensing);
  }
};

class RtOutput final : public RtSide<MidiOutputSide, RtMidiOut> {
public:
  RtOutput(std::unique_ptr<RtMidiOut> rt, MidiApi api) : RtSide(std::move(rt), api), waitForJack_(api == MidiApi::Jack) {}
  unsigned PortCount() override { return JackReady() ? RtSide::PortCount() : 0; }
  std::string PortName(unsigned index) override { return JackReady() ? RtSide::PortName(index) : std::string(); }
  void OpenPort(unsigned index, const std::string& label) override {
    if (JackReady()) RtSide::OpenPort(index, label);
  }
  void SendMessage(const uint8_t* data, size_t size) override {
    if (ServerAlive()) rt_->sendMessage(data, size);
  }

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
    NoteServer();
    return true;
  }
  bool waitForJack_;
};

class RtMidiBackend final : public MidiBackend {
public:
  explicit RtMidiBackend(MidiApi api) : api_(api) {}
  std::string Name() const override { return MidiApiName(api_); }
  std::unique_ptr<MidiInputSide> MakeInput(const std::string& clientName) override {
    return std::make_unique<RtInput>(std::make_unique<RtMidiIn>(ToRtMidi(api_), clientName, MidiInputQueue::kMessages), api_);
  }
  std::unique_ptr<MidiOutputSide> MakeOutput(const std::string& clientName) override {
    return std::make_unique<RtOutput>(std::make_unique<RtMidiOut>(ToRtMidi(api_), clientName), api_);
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

// The watch's own client answers the question, and stays for the next one.
bool JackServerAnswers() { return JackServerWatch::Current() != 0; }

}  // namespace vzor
