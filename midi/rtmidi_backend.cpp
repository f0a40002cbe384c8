#include "midi/rtmidi_backend.h"

#include "midi/jack_client_owner.h"
#include "midi/jack_own_ports.h"
#include "midi/jack_server_watch.h"

#include <alsa/asoundlib.h>
#include <unistd.h>
#include <rtmidi/RtMidi.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <utility>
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

// Owner thread: RtMidi objects whose JACK client libjack freed.
void KeepForever(RtMidi* rt) {
  static auto* kept = new std::vector<RtMidi*>;
  kept->push_back(rt);
}

// The calls both RtMidi classes share. A JACK RtMidi object opens a client
// when it is made and again at every call until one opens, so it is made
// only once a server answers (an ALSA one at once: a missing sequencer shows
// at creation). Everything a JACK object does, its making and destruction
// included, runs on the JACK client owner's thread, which closes it (and
// forgets it, to be made again on the next call) when its server goes. The
// RtMidi object is destroyed before the base's error record and queue,
// which its callbacks reach.
template <typename Side, typename RtClass>
class RtSide : public Side, private JackClientHolder {
public:
  using Make = std::function<std::unique_ptr<RtClass>()>;
  RtSide(Make make, MidiApi api, const char* noServer)
      : use_(api == MidiApi::Jack ? std::make_unique<JackClientOwner::Use>() : nullptr),
        make_(std::move(make)),
        api_(api),
        noServer_(noServer) {}
  ~RtSide() override {
    JackOwnPorts::Closed(own_);
    OnOwner([this] {
      JackClientOwner::Remove(this);
      rt_.reset();
    });
  }
  unsigned PortCount() override {
    return OnOwner([this]() -> unsigned {
      RtClass* rt = Reached();
      return rt ? rt->getPortCount() : 0;
    });
  }
  std::string PortName(unsigned index) override {
    return OnOwner([this, index]() -> std::string {
      RtClass* rt = Reached();
      return rt ? rt->getPortName(index) : std::string();
    });
  }
  void OpenPort(unsigned index, const std::string& label) override {
    // Opening an open port only raises RtMidi's warning.
    const int state = OnOwner([this]() -> int {
      RtClass* rt = Reached();
      return !rt ? -1 : rt->isPortOpen() ? 1 : 0;
    });
    if (state < 0) return;
    const std::string peer = api_ == MidiApi::Jack && state == 0 ? PortName(index) : std::string();
    const uint64_t record = peer.empty() ? 0 : JackOwnPorts::Opening(peer);
    const bool open = OnOwner([&]() -> bool {
      RtClass* rt = Reached();
      if (!rt) return false;
      mayBeOpen_.store(true, std::memory_order_release);
      rt->openPort(index, label);
      const bool opened = rt->isPortOpen();
      mayBeOpen_.store(opened, std::memory_order_release);
      return opened;
    });
    if (record == 0) return;
    if (!open) {
      JackOwnPorts::Closed(record);
      return;
    }
    own_ = record;
    JackOwnPorts::AwaitOpened(own_, std::chrono::seconds(2));
  }
  // A port of a server that died went with it.
  void ClosePort() override {
    OnOwner([this] {
      if (rt_) rt_->closePort();
      mayBeOpen_.store(false, std::memory_order_release);
    });
    JackOwnPorts::Closed(own_);
    own_ = 0;
  }
  bool IsPortOpen() override {
    // The idle tick asks several times a tick, per instance; a port that was
    // never opened, or was closed since, cannot open by itself, so that
    // answer needs no trip to the owner thread (in a host with no JACK at
    // all it is the only answer). One that may be open is asked there,
    // where a server that went away is noticed first.
    if (!mayBeOpen_.load(std::memory_order_acquire)) return false;
    return OnOwner([this] { return rt_ && rt_->isPortOpen(); });
  }
  bool PortIsOurs(unsigned index) override {
    const std::string name = PortName(index);
    return api_ == MidiApi::Jack ? JackOwnPorts::IsOurs(name) : AlsaPortIsOurs(name);
  }

protected:
  // Runs a call on the RtMidi object where it must run: on the JACK client
  // owner's thread for JACK, at once for ALSA.
  template <typename Fn>
  auto OnOwner(Fn&& fn) -> decltype(fn()) {
    if (api_ == MidiApi::Jack) return JackClientOwner::Call(std::forward<Fn>(fn));
    return fn();
  }
  // Makes the RtMidi object now where that opens no client in vain; the
  // derived class calls it once it can take the object's settings.
  void MakeIfServer() {
    OnOwner([this] {
      if (api_ == MidiApi::Alsa || JackServerAnswers()) MakeRt();
    });
  }
  // Owner thread (for JACK): the object, made first if need be; null, with
  // the library's words raised, while no JACK server answers.
  RtClass* Reached() {
    if (!rt_) {
      if (api_ == MidiApi::Jack && !JackServerAnswers()) {
        this->Errors().Raise(noServer_);
        return nullptr;
      }
      MakeRt();
    }
    return rt_.get();
  }
  // Settings the object takes when it is made.
  virtual void Configure(RtClass&) {}

  std::unique_ptr<RtClass> rt_;  // owner thread (for JACK)

private:
  void MakeRt() {
    rt_ = make_();
    rt_->setErrorCallback(&RaiseInto, &this->Errors());
    Configure(*rt_);
    if (api_ == MidiApi::Jack) JackClientOwner::Add(this);
  }
  // Owner thread: the server went; its client is closed with the object.
  void DropClient() override {
    rt_.reset();
    mayBeOpen_.store(false, std::memory_order_release);
  }
  // Owner thread: libjack freed the object's client; its destructor would
  // close it again, so the object is kept, never destroyed (a rare race
  // with a dying server; a few hundred bytes each time).
  void AbandonClient() override {
    KeepForever(rt_.release());
    mayBeOpen_.store(false, std::memory_order_release);
  }

  // Keeps the owner thread while this side lives; the destructor's body has
  // destroyed the RtMidi object on it before this member goes.
  std::unique_ptr<JackClientOwner::Use> use_;
  Make make_;
  MidiApi api_;
  const char* noServer_;
  uint64_t own_ = 0;  // the record of our open JACK port
  // False only while no port of the object can be open: set before an open
  // is tried and after every close (owner thread), read by any thread.
  std::atomic<bool> mayBeOpen_{false};
};

class RtInput final : public RtSide<MidiInputSide, RtMidiIn> {
public:
  RtInput(Make make, MidiApi api) : RtSide(std::move(make), api, "MidiInJack: JACK server not running?") {
    MakeIfServer();
  }
  void IgnoreTypes(bool sysex, bool timing, bool activeSensing) override {
    OnOwner([&] {
      ignore_ = {sysex, timing, activeSensing};
      if (rt_) rt_->ignoreTypes(sysex, timing, activeSensing);
    });
  }

private:
  void Configure(RtMidiIn& rt) override {
    rt.ignoreTypes(ignore_[0], ignore_[1], ignore_[2]);
    rt.setCallback(&DeliverMessage, static_cast<MidiInputSide*>(this));
  }
  // Timing clock and active sensing are of no use to the link; SysEx is
  // what it is for.
  std::array<bool, 3> ignore_{false, true, true};
};

class RtOutput final : public RtSide<MidiOutputSide, RtMidiOut> {
public:
  RtOutput(Make make, MidiApi api) : RtSide(std::move(make), api, "MidiOutJack: JACK server not running?") {
    MakeIfServer();
  }
  void SendMessage(const uint8_t* data, size_t size) override {
    OnOwner([&] {
      if (rt_) rt_->sendMessage(data, size);
    });
  }
};

class RtMidiBackend final : public MidiBackend {
public:
  explicit RtMidiBackend(MidiApi api) : api_(api) {}
  std::string Name() const override { return MidiApiName(api_); }
  std::unique_ptr<MidiInputSide> MakeInput(const std::string& clientName) override {
    const RtMidi::Api api = ToRtMidi(api_);
    return std::make_unique<RtInput>(
        [api, clientName] { return std::make_unique<RtMidiIn>(api, clientName, MidiInputQueue::kMessages); }, api_);
  }
  std::unique_ptr<MidiOutputSide> MakeOutput(const std::string& clientName) override {
    const RtMidi::Api api = ToRtMidi(api_);
    return std::make_unique<RtOutput>([api, clientName] { return std::make_unique<RtMidiOut>(api, clientName); }, api_);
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
