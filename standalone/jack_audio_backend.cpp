// JACK behind the audio device layer, on libjack directly. RtAudio's JACK
// API closes its client from a thread of its own when the server shuts the
// client down, while libjack may still be delivering that notice; here the
// notice only sets a flag. The client lives on the JACK client owner's thread
// beside the MIDI clients, and every call on it is made there: a client of a
// server that went away must be closed before any other client of the
// process opens, for the new one takes its number and wait slot (a dead
// client left open kept the next server's cycles waiting on our new client
// for ever, so the stream never sounded again), and the owner closes it then.
//
// One client per driver object, opened at the first listing and named
// "Kelvorin" (the stream's ports are "outport N" and "inport N"). A device is
// a client of the graph other than ours; its JACK inputs are our output
// channels. The server fixes the rate and the period.

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "midi/jack_client_gate.h"
#include "midi/jack_client_owner.h"
#include "standalone/audio_backend.h"

namespace vzor {
namespace {

constexpr const char* kClientName = "Kelvorin";
// The longest period rendered; a longer one plays silence.
constexpr jack_nframes_t kMaxFrames = 8192;

std::vector<std::string> PortNames(jack_client_t* client, unsigned long flags) {
  std::vector<std::string> names;
  if (const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags)) {
    for (const char** p = ports; *p; ++p) names.emplace_back(*p);
    jack_free(ports);
  }
  return names;
}

std::string ClientOf(const std::string& port) { return port.substr(0, port.find(':')); }

// The thread that makes it calls it; its libjack calls run on the JACK client
// owner's thread (the process callback on libjack's own).
class JackAudioBackend final : public AudioBackend, private JackClientHolder {
 public:
  ~JackAudioBackend() override {
    // Before this runs the owner closed the client if its server went away.
    JackClientOwner::Call([this] {
      if (!mClient) return;
      JackClientOwner::Remove(this);
      jack_deactivate(mClient);
      jack_client_close(mClient);
      mClient = nullptr;
    });
  }
  std::string ApiName() const override { return "JACK"; }

  std::vector<AudioDevice> Devices() override {
    return JackClientOwner::Call([this] { return ListDevices(); });
  }

  void Open(const AudioStreamParams& p, unsigned& bufferFrames, AudioRender render, void* user, AudioErrorSink) override {
    JackClientOwner::Call([&] { OpenStream(p, bufferFrames, render, user); });
  }
  void Start() override {
    JackClientOwner::Call([this] { StartStream(); });
  }
  void Abort() override {
    JackClientOwner::Call([this] { Deactivate(); });
  }
  void Close() override {
    JackClientOwner::Call([this] { CloseStream(); });
  }
  bool IsOpen() override { return mOpen && !Lost(); }
  bool IsRunning() override { return mActive && !Lost(); }
  unsigned FixedSampleRate() override {
    return JackClientOwner::Call([this] { return mClient && !Lost() ? jack_get_sample_rate(mClient) : 0u; });
  }
  unsigned FixedBufferFrames() override {
    return JackClientOwner::Call([this] { return mClient && !Lost() ? jack_get_buffer_size(mClient) : 0u; });
  }

 private:
  // Owner thread from here on, but for Lost, the callbacks and the holder's
  // notices' flag.
  std::vector<AudioDevice> ListDevices() {
    Connect();
    const unsigned rate = jack_get_sample_rate(mClient);
    std::vector<AudioDevice> devices;
    mDeviceNames.clear();
    const auto deviceOf = [&](const std::string& port) -> AudioDevice* {
      const std::string client = ClientOf(port);
      if (client == jack_get_client_name(mClient)) return nullptr;
      const auto at = std::find(mDeviceNames.begin(), mDeviceNames.end(), client);
      if (at != mDeviceNames.end()) return &devices[static_cast<size_t>(at - mDeviceNames.begin())];
      mDeviceNames.push_back(client);
      devices.push_back({client, 0, 0, {rate}, false, false});
      return &devices.back();
    };
    for (const std::string& port : PortNames(mClient, 0)) deviceOf(port);
    for (const std::string& port : PortNames(mClient, JackPortIsInput))
      if (AudioDevice* d = deviceOf(port)) ++d->outputChannels;
    for (const std::string& port : PortNames(mClient, JackPortIsOutput))
      if (AudioDevice* d = deviceOf(port)) ++d->inputChannels;
    // JACK has no default device: the first one with channels (the
    // server's own "system" as a rule) stands for it.
    for (AudioDevice& d : devices)
      if (d.outputChannels > 0) {
        d.isDefaultOutput = true;
        break;
      }
    for (AudioDevice& d : devices)
      if (d.inputChannels > 0) {
        d.isDefaultInput = true;
        break;
      }
    return devices;
  }

  void OpenStream(const AudioStreamParams& p, unsigned& bufferFrames, AudioRender render, void* user) {
    Connect();
    if (mOpen) CloseStream();
    const auto name = [this](int id) {
      return id >= 0 && id < static_cast<int>(mDeviceNames.size()) ? mDeviceNames[static_cast<size_t>(id)] : "";
    };
    mOutDevice = name(p.outputDevice);
    mInDevice = name(p.inputDevice);
    if (mOutDevice.empty()) throw std::runtime_error("no such JACK device");
    mNOut = static_cast<int>(std::min<unsigned>(p.outputChannels, kMaxChannels));
    mNIn = mInDevice.empty() ? 0 : static_cast<int>(std::min<unsigned>(p.inputChannels, kMaxChannels));
    mBuffer.assign(static_cast<size_t>(kMaxFrames) * static_cast<size_t>(mNOut + mNIn), 0.0);
    for (int c = 0; c < mNOut; ++c) mOut[c] = Register("outport ", c, JackPortIsOutput);
    for (int c = 0; c < mNIn; ++c) mIn[c] = Register("inport ", c, JackPortIsInput);
    mUser = user;
    mRender.store(render, std::memory_order_release);
    mOpen.store(true, std::memory_order_release);
    bufferFrames = jack_get_buffer_size(mClient);
  }
  void StartStream() {
    if (!mOpen || Lost()) throw std::runtime_error("no open stream");
    if (jack_activate(mClient) != 0) throw std::runtime_error("the JACK server refused to start the client");
    mActive = true;
    // Our outputs to the device's JACK inputs, its outputs to our inputs, in order.
    const std::vector<std::string> playback = DevicePorts(mOutDevice, JackPortIsInput);
    for (int c = 0; c < mNOut && c < static_cast<int>(playback.size()); ++c)
      jack_connect(mClient, jack_port_name(mOut[c]), playback[static_cast<size_t>(c)].c_str());
    const std::vector<std::string> capture = DevicePorts(mInDevice, JackPortIsOutput);
    for (int c = 0; c < mNIn && c < static_cast<int>(capture.size()); ++c)
      jack_connect(mClient, capture[static_cast<size_t>(c)].c_str(), jack_port_name(mIn[c]));
  }
  void Deactivate() {
    if (mActive && !Lost()) jack_deactivate(mClient);
    mActive = false;
  }
  void CloseStream() {
    Deactivate();
    if (!mOpen) return;
    mOpen.store(false, std::memory_order_release);
    if (Lost()) return;
    for (int c = 0; c < mNOut; ++c) jack_port_unregister(mClient, mOut[c]);
    for (int c = 0; c < mNIn; ++c) jack_port_unregister(mClient, mIn[c]);
  }
  // Also a server gone before its notice came (its socket removed or made anew).
  bool Lost() const { return mLost.load(std::memory_order_acquire) || JackServerSocket() != mSocket; }

  void Connect() {
    // A backend whose server went away stays closed; the program makes another.
    if (mLost.load(std::memory_order_acquire) || (mClient && Lost())) throw std::runtime_error("the JACK server has stopped");
    if (mClient) return;
    jack_status_t status{};
    mSocket = JackServerSocket();
    mClient = mSocket != 0 ? jack_client_open(kClientName, JackNoStartServer, &status) : nullptr;
    if (!mClient) throw std::runtime_error("no JACK server is running");
    jack_on_shutdown(mClient, &OnShutdown, this);
    jack_set_process_callback(mClient, &Process, this);
    JackClientOwner::Add(this);
  }

  // The owner found the server gone: the client is closed now, before any
  // other opens (closing ends its threads, so no callback comes after).
  void DropClient() override {
    mLost.store(true, std::memory_order_release);
    jack_client_close(mClient);
    mClient = nullptr;
  }
  // libjack freed the client itself: it is forgotten, never touched again.
  void AbandonClient() override {
    mLost.store(true, std::memory_order_release);
    mClient = nullptr;
  }

  jack_port_t* Register(const char* prefix, int channel, unsigned long flags) {
    const std::string name = prefix + std::to_string(channel);
    jack_port_t* port = jack_port_register(mClient, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, flags, 0);
    if (!port) throw std::runtime_error("the JACK server refused the port " + name);
    return port;
  }

  std::vector<std::string> DevicePorts(const std::string& device, unsigned long flags) {
    std::vector<std::string> ports;
    if (device.empty()) return ports;
    for (std::string& port : PortNames(mClient, flags))
      if (ClientOf(port) == device) ports.push_back(std::move(port));
    return ports;
  }

  // libjack's thread, when the server shuts the client down: a flag only.
  // The owner closes every client of that server at its next piece of work.
  static void OnShutdown(void* self) {
    static_cast<JackAudioBackend*>(self)->mLost.store(true, std::memory_order_release);
    JackClientOwner::NoteServerLost();
  }

  // The audio thread: JACK's float buffers to and from the float64 channels
  // of the render function, through buffers made at open.
  static int Process(jack_nframes_t n, void* arg) {
    auto* self = static_cast<JackAudioBackend*>(arg);
    const AudioRender render = self->mRender.load(std::memory_order_acquire);
    if (!self->mOpen.load(std::memory_order_acquire) || !render) return 0;
    if (n > kMaxFrames) {
      for (int c = 0; c < self->mNOut; ++c)
        std::memset(jack_port_get_buffer(self->mOut[c], n), 0, sizeof(jack_default_audio_sample_t) * n);
      return 0;
    }
    double* outs[kMaxChannels] = {};
    double* ins[kMaxChannels] = {};
    double* at = self->mBuffer.data();
    for (int c = 0; c < self->mNOut; ++c, at += kMaxFrames) outs[c] = at;
    for (int c = 0; c < self->mNIn; ++c, at += kMaxFrames) {
      ins[c] = at;
      const auto* in = static_cast<const jack_default_audio_sample_t*>(jack_port_get_buffer(self->mIn[c], n));
      for (jack_nframes_t i = 0; i < n; ++i) at[i] = in[i];
    }
    render(ins, self->mNIn, outs, self->mNOut, static_cast<int>(n), self->mUser);
    for (int c = 0; c < self->mNOut; ++c) {
      auto* out = static_cast<jack_default_audio_sample_t*>(jack_port_get_buffer(self->mOut[c], n));
      for (jack_nframes_t i = 0; i < n; ++i) out[i] = static_cast<jack_default_audio_sample_t>(outs[c][i]);
    }
    return 0;
  }

  // Keeps the owner's thread while the backend lives.
  JackClientOwner::Use mUse;
  jack_client_t* mClient = nullptr;  // owner thread
  uint64_t mSocket = 0;  // the socket of the server the client reached
  std::atomic<bool> mLost{false};
  std::vector<std::string> mDeviceNames;  // device ids of the last listing
  std::string mOutDevice, mInDevice;
  jack_port_t* mOut[kMaxChannels] = {};
  jack_port_t* mIn[kMaxChannels] = {};
  int mNOut = 0, mNIn = 0;
  std::vector<double> mBuffer;
  std::atomic<AudioRender> mRender{nullptr};
  void* mUser = nullptr;
  // Changed only while the client is inactive.
  std::atomic<bool> mOpen{false};
  bool mActive = false;
};

}  // namespace

std::unique_ptr<AudioBackend> MakeJackAudioBackend() { return std::make_unique<JackAudioBackend>(); }

}  // namespace vzor
