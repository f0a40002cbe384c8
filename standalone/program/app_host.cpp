/*
 * Runs a plug-in as a program of its own: it builds the plug-in with its audio processor and MIDI
 * sender, takes devices and ports from the stored settings, and moves audio and MIDI between them.
 * The audio callback drives the processor, MIDI input is queued on that same processor, and MIDI
 * output leaves on the sender's thread. Create comes before Init, and Init reads the settings
 * before it picks drivers and ports; InitAudio opens the stream separately. Afterwards the idle
 * tick finds lost streams and ports and opens chosen ones again. The sender's mutex is held while
 * the output port is opened or its open flag changes.
 */
#include "standalone/program/app_host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>

#include "common/clock.h"
#include "common/log.h"
#include "common/user_folders.h"
#include "kit/make_plug.h"
#include "kit/processor.h"
#include "midi/jack_server_watch.h"
#include "midi/midi_port_claims.h"
#include "midi/midi_port_io.h"
#include "standalone/midi_input_names.h"
#include "standalone/settings_file.h"

// Set by Create and cleared by the destructor of the same host, so the exit handler meets either a
// living host or null, and deleting null does nothing.
IPlugAPPHost* AppHostInstance = nullptr;

namespace {

using vzor::Logger;

// The backstop at exit: a host still alive when the process ends (start-up
// failed) is torn down before the log and the libraries' statics go.
void DestroyHostAtExit() { delete AppHostInstance; }

// The stop sequence waits for the callback's last buffer at most this long,
// or four buffers when they are longer.
constexpr int kMinStopWaitMs = 200;
// A running stream whose callback stands still this long, and which the API
// no longer reports running, went away with its device or server.
constexpr int64_t kStalledMs = 500;
// How long the driver's own closing of a lost stream is given.
constexpr int64_t kLostCloseMs = 2000;
// How often the idle work looks at the devices.
constexpr int64_t kPollMs = 1000;
// Our own JACK clients and ports (RtMidi's would be "RtMidi Input Client").
constexpr const char* kMidiInClient = "Kelvorin MIDI input";
constexpr const char* kMidiInPort = "Kelvorin input";
constexpr const char* kMidiOutClient = "Kelvorin MIDI output";
constexpr const char* kMidiOutPort = "Kelvorin output";

// The error callback's text, handed from any thread to the idle tick: a
// fixed buffer and a state word, no allocation, no lock.
constexpr size_t kErrorTextBytes = 512;
char gAudioErrorText[kErrorTextBytes];
// The text is written only by the thread that moved the state from 0 to 1 and read only in state
// 2, so writer and reader are not in the buffer together.
std::atomic<int> gAudioErrorState{0};  // 0 free, 1 being written, 2 written

const char* Tag(IPlugAPPHost::MidiDirection d) { return d == IPlugAPPHost::MidiDirection::kInput ? "in" : "out"; }

// One call into the MIDI library: false, with the text, when it threw or
// raised an error through its callback (known is false for an exception of
// unknown type).
template <typename F>
bool MidiCall(vzor::MidiPortSide& side, F&& f, std::string& error, bool& known) {
  // Begin comes before the call, because Raised is asked about this call alone.
  side.Errors().Begin();
  known = true;
  try {
    f();
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  } catch (...) {
    // An exception of unknown type has no text; clearing keeps an older text in the caller's
    // string from passing as the reason.
    error.clear();
    known = false;
    return false;
  }
  // An error can arrive through the callback while f returns normally, so a return without an
  // exception is not yet success. Callers also use this on purpose: they raise an error inside f
  // to refuse a port.
  if (side.Errors().Raised()) {
    error = side.Errors().Text();
    return false;
  }
  return true;
}

// The first port, in port order, of exactly that name, else the only one of
// that base name (a trailing ALSA " client:port" pair left out); ports of
// this process are never candidates. -1 when none.
int FindPortIndex(vzor::MidiPortSide& side, const std::string& name, bool skipOurs, const char* logTag) {
  const unsigned count = side.PortCount();
  std::vector<std::string> names(count);
  std::vector<bool> usable(count, true);
  for (unsigned i = 0; i < count; ++i) {
    names[i] = side.PortName(i);
    // A port of our own is marked unusable for both passes, so it can neither be picked nor count
    // as a second match of the base name.
    usable[i] = !(skipOurs && side.PortIsOurs(i));
    // An exact name ends the search at once; of two ports with the same name the lower index wins.
    if (usable[i] && names[i] == name) return static_cast<int>(i);
  }
  // ALSA's numbers can change between sessions. A stored "Synth 20:0" has the base "Synth" and
  // still finds "Synth 24:0" when that is the one port with this base.
  const std::string base = vzor::PortBaseName(name);
  int matches = 0, last = -1;
  for (unsigned i = 0; i < count; ++i)
    if (usable[i] && vzor::PortBaseName(names[i]) == base) ++matches, last = static_cast<int>(i);
  // With "Synth 24:0" and "Synth 28:0" both present, matches is 2 and nothing is picked, as the
  // base name cannot tell which one was meant.
  if (matches != 1) return -1;
  Logger::Instance().Printf("%s: '%s' matched by base name -> '%s'", logTag, name.c_str(), names[last].c_str());
  return last;
}

}  // namespace

// Builds the host with its plug-in, processor and sender but opens nothing: settings, drivers and
// ports wait for Init. The plug-in is made first because the processor is built on it. The caller
// owns the result.
std::unique_ptr<IPlugAPPHost> IPlugAPPHost::Create() {
  // A function's static is initialised once, so a second Create registers no second handler.
  static const bool registered = [] { return std::atexit(DestroyHostAtExit) == 0; }();
  (void)registered;
  std::unique_ptr<IPlugAPPHost> host(new IPlugAPPHost());
  kit::InstanceInfo info;
  info.api = kit::EAPI::kAPIAPP;
  host->mPlug.reset(MakePlug(info));
  host->mProcessor = std::make_unique<kit::AppProcessor>(*host->mPlug);
  host->mPlug->SetHostCallbacks(host.get());
  // The lambda keeps the plain address, which stays the same when the unique_ptr passes to the
  // caller. The destructor stops the sender before the output object that SendToOutput uses is
  // destroyed.
  IPlugAPPHost* self = host.get();
  host->mSender = std::make_unique<vzor::MidiOutSender>([self](const uint8_t* data, size_t size) {
    self->SendToOutput(data, size);
  });
  AppHostInstance = host.get();
  return host;
}

// Takes things down in the order in which they call each other: idle timer, audio stream, MIDI
// inputs, sender with its output, and last the processor and the plug-in they feed. Members are
// reset by hand to keep that order whatever their declaration order is.
IPlugAPPHost::~IPlugAPPHost() {
  mExiting.store(true);
  if (mProcessor) mProcessor->SetExiting();
  CloseEditor();
  // No tick may run into a plug-in that is being destroyed.
  if (mPlug) mPlug->StopIdleTimer();
  CloseAudio();
  if (mAudioLost && mDriver) {
    // RtAudio may still be closing the lost stream on its own thread.
    const int64_t deadline = vzor::NowMs() + kLostCloseMs;
    // CloseAudio leaves a lost stream alone, so this waits for the driver to report it closed,
    // looking every 10 ms for at most kLostCloseMs. An exception from IsOpen counts as closed.
    while (vzor::NowMs() < deadline) {
      bool open = false;
      try {
        open = mDriver->IsOpen();
      } catch (...) {
      }
      if (!open) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The driver may report closed shortly before its closing thread has returned, and that thread
    // still uses the object deleted next. The idle work waits one more tick for the same reason.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  mDriver.reset();
  // An exception that left a destructor would end the program, and the steps below would not run.
  try {
    CloseMergedMIDIInputs();
    if (mPrimaryIn) mPrimaryIn->SetReceiver(nullptr, nullptr);
    if (mSender) {
      // With the mutex held, the sender's thread cannot be inside SendToOutput while the port
      // closes.
      std::lock_guard<std::mutex> lock(mSender->Mutex());
      mSender->SetPortOpen(false);
      mMidiOutOpen = false;
      if (mMidiOut && mMidiOut->IsPortOpen()) mMidiOut->ClosePort();
    }
  } catch (...) {
    Logger::Instance().Printf("~IPlugAPPHost: exception while closing MIDI (ignored)");
  }
  // The claims are withdrawn outside the try block, so they go even when closing a port threw.
  vzor::MidiPortClaims::SetStandaloneOutput("");
  vzor::MidiPortClaims::SetStandaloneInputs({});
  // The sender's thread calls SendToOutput, which uses mMidiOut; it has to stop before that object
  // is destroyed.
  if (mSender) mSender->Stop();
  mMerged.clear();
  mMidiOut.reset();
  mPrimaryIn.reset();
  mMidiBackend.reset();
  // The plug-in drops its pointer to the host first, so its own destruction cannot call back into
  // a host that is half gone.
  if (mPlug) mPlug->SetHostCallbacks(nullptr);
  mProcessor.reset();
  mPlug.reset();
  // A host created later may have taken the pointer over; it is then left as it is.
  if (AppHostInstance == this) AppHostInstance = nullptr;
}

// The settings come first because they name the driver and the ports, and InitMidi precedes
// ProbeMidiIO, which skips its work without the MIDI objects. A missing device or port does not
// make Init fail: the results of those calls are not looked at, and notices or the log tell of
// them.
bool IPlugAPPHost::Init() {
  mPlug->SetHost("standalone", mPlug->GetPluginVersion());
  if (!LoadSettings()) return false;
  SelectAudioDriver();
  ProbeAudioIO();
  InitMidi();
  ProbeMidiIO();
  SelectMIDIDevice(MidiDirection::kInput, mSettings.midiInput);
  SelectMIDIDevice(MidiDirection::kOutput, mSettings.midiOutput);
  mPlug->OnParamReset(kit::kReset);
  mPlug->SetActive(true);
  // The idle tick runs from here on, before and without any window; the
  // host's own idle work follows the plug-in's.
  if (mIdleTimerFactory) {
    // The factory is copied into the lambda, so the timer can be made with it after this block has
    // ended. The wrapped tick lets one timer drive both the plug-in and the host.
    kit::TimerFactory factory = mIdleTimerFactory;
    mPlug->StartIdleTimer([this, factory](std::function<void()> tick, int intervalMs) {
      return factory([this, tick = std::move(tick)] {
        tick();
        OnHostIdle();
      }, intervalMs);
    });
  }
  return true;
}

bool IPlugAPPHost::LoadSettings() {
  mSettingsPath = vzor::GetSettingsFolder() / "settings.ini";
  vzor::ReadSettingsFile(mSettingsPath, mSettings);
  // Written back right after reading, so the file matches the settings in memory from the start,
  // also when there was no file to read.
  SaveSettings();
  return true;
}

void IPlugAPPHost::SaveSettings() { vzor::WriteSettingsFile(mSettingsPath, mSettings); }

// Without a sink the message goes to the log alone.
void IPlugAPPHost::ShowMessage(const std::string& title, const std::string& text) {
  Logger::Instance().Printf("Standalone: message '%s': %s", title.c_str(), text.c_str());
  if (mMessageSink) mMessageSink(title, text);
}

// A new sink gets the current notice at once, so a notice raised before there was a window still
// appears. With no notice it gets an empty text.
void IPlugAPPHost::SetNoticeSink(MessageSink sink) {
  mNoticeSink = std::move(sink);
  if (mNoticeSink) mNoticeSink(kNoticeTitle, mNoticeText);
}

// Audio and MIDI keep separate texts, so clearing one with an empty string leaves the other
// standing: a stream that opens removes the audio notice but not one about MIDI.
void IPlugAPPHost::SetAudioNotice(const std::string& text) {
  mAudioNotice = text;
  UpdateNotice();
}

void IPlugAPPHost::SetMidiNotice(const std::string& text) {
  mMidiNotice = text;
  UpdateNotice();
}

void IPlugAPPHost::UpdateNotice() {
  std::string text = mAudioNotice;
  // An audio text "A" and a MIDI text "B" give "A", a blank line and "B"; with no audio text the
  // result is just "B".
  if (!mMidiNotice.empty()) text += (text.empty() ? "" : "\n\n") + mMidiNotice;
  // Retries often set the same text again; returning here spares the log and the sink the
  // repetition.
  if (text == mNoticeText) return;
  mNoticeText = text;
  if (text.empty()) Logger::Instance().Printf("Standalone: notice cleared");
  else Logger::Instance().Printf("Standalone: notice '%s': %s", kNoticeTitle, text.c_str());
  if (mNoticeSink) mNoticeSink(kNoticeTitle, text);
}

// ---------------------------------------------------------------- audio

void IPlugAPPHost::SelectAudioDriver() {
  // The old stream has to end on the old driver before that driver is destroyed. The new driver
  // has no stream until InitAudio opens one.
  CloseAudio();
  mDriver.reset();
  mAudioLost = false;
  // Without I/O, or when a screenshot is made, mDriver stays null; ProbeAudioIO then gives empty
  // lists and OpenAudioStream returns false.
  if (mNoIO || !mScreenshotPath.empty()) return;
  if (!mAudioFactory) return;
  try {
    // Whether the factory throws or returns null, mDriver ends up null, and the other audio
    // methods test for that.
    mDriver = mAudioFactory(mSettings.driverType);
  } catch (const std::exception& e) {
    Logger::Instance().Printf("SelectAudioDriver: driver %u FAILED: %s", mSettings.driverType, e.what());
    mDriver.reset();
  }
  if (mDriver) Logger::Instance().Printf("SelectAudioDriver: %s", mDriver->ApiName().c_str());
}

// Rebuilds the device lists from nothing, so without a driver, or after a failed listing, no id of
// an earlier probe remains.
void IPlugAPPHost::ProbeAudioIO() {
  mDevices.clear();
  mInputIds.clear();
  mOutputIds.clear();
  mDefaultIn.reset();
  mDefaultOut.reset();
  mProbeError.clear();
  if (!mDriver) return;
  try {
    mDevices = mDriver->Devices();
  } catch (const std::exception& e) {
    Logger::Instance().Printf("ProbeAudioIO: device listing FAILED: %s", e.what());
    // Kept for InitAudio, which shows this text in place of the plain "no device was found".
    mProbeError = e.what();
    mDevices.clear();
  }
  // An id is a position in mDevices and may mean another device after the next probe. That is why
  // the settings keep names and InitAudio resolves them afresh.
  for (int id = 0; id < static_cast<int>(mDevices.size()); ++id) {
    const vzor::AudioDevice& d = mDevices[id];
    if (d.inputChannels > 0) mInputIds.push_back(id);
    if (d.outputChannels > 0) mOutputIds.push_back(id);
    // If several devices call themselves the default, the first one counts.
    if (d.isDefaultInput && !mDefaultIn) mDefaultIn = id;
    if (d.isDefaultOutput && !mDefaultOut) mDefaultOut = id;
  }
}

std::string IPlugAPPHost::GetAudioDeviceName(int id) const {
  if (id < 0 || id >= static_cast<int>(mDevices.size())) return {};
  const std::string& name = mDevices[id].name;
  const size_t colon = name.find(':');
  // Cuts up to and including the first colon: "Maker: Line Out" becomes " Line Out", with the
  // leading space kept. The settings store this short form and GetAudioDeviceIndex compares it, so
  // a change here would make stored names miss their devices.
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

// Compares the short names, so "A: Out" and "B: Out" look alike and the first in the list is
// taken.
std::optional<int> IPlugAPPHost::GetAudioDeviceIndex(const std::string& name) const {
  for (int id = 0; id < static_cast<int>(mDevices.size()); ++id)
    if (GetAudioDeviceName(id) == name) return id;
  return std::nullopt;
}

// Turns the stored device names into ids, falls back to the default devices, and opens the stream.
// Without I/O, or for a screenshot, it returns true though no stream is open. A failure returns
// false and leaves a notice, or just a log line while mQuietAudio is set.
bool IPlugAPPHost::InitAudio() {
  if (mNoIO || !mScreenshotPath.empty()) return true;
  // A driver lost with its server is made again; indices shift when devices
  // come and go, so they are listed again before any name is resolved.
  if (!mDriver) SelectAudioDriver();
  ProbeAudioIO();
  const bool needInput = mPlug->NInChannels() > 0;
  bool failed = false, replaced = false;
  // JACK uses one device for both directions.
  const std::string& inName = mSettings.driverType == 1 ? mSettings.audioOutputDevice : mSettings.audioInputDevice;
  std::optional<int> in = GetAudioDeviceIndex(inName);
  if (!in) {
    if (mDefaultIn) {
      in = mDefaultIn;
      if (!mInputIds.empty()) {
        mSettings.audioInputDevice = GetAudioDeviceName(*mDefaultIn);
        replaced = true;
      }
    } else if (needInput) {
      // The plug-in has no inputs: a system without input devices plays.
      failed = true;
    }
  }
  std::optional<int> out = GetAudioDeviceIndex(mSettings.audioOutputDevice);
  if (!out) {
    if (mDefaultOut) {
      out = mDefaultOut;
      if (!mOutputIds.empty()) {
        // The default's name replaces the stored one, so the next start finds it by name.
        mSettings.audioOutputDevice = GetAudioDeviceName(*mDefaultOut);
        replaced = true;
      }
    } else {
      failed = true;
    }
  }
  // Saved before the stream is tried, so the replacement stays in the file even if opening then
  // fails.
  if (replaced) SaveSettings();
  if (failed) {
    // Under JACK, a server that starts later is waited for.
    if (mSettings.driverType == 1) mReconnectAudio = true;
    const std::string api = mDriver ? mDriver->ApiName() : "no audio driver";
    std::string why = !mProbeError.empty() ? api + ": " + mProbeError
                      : !out                ? "No audio output device was found (" + api + ")."
                                            : "No audio input device was found (" + api + ").";
    // The idle work's retries tell the log; the notice stays until a
    // stream opens.
    if (mQuietAudio) Logger::Instance().Printf("InitAudio: %s", why.c_str());
    else SetAudioNotice("Please check the audio settings\n\n" + why);
    return false;
  }
  // A JACK server fixes the rate and the period: the stream takes them, and
  // the stored ones stay for the other drivers.
  uint32_t rate = mSettings.sampleRate, frames = mSettings.bufferSize;
  // The driver and out are both set here: without a driver the probe lists no devices and no
  // default, so failed was true and the method has returned.
  if (const unsigned fixedRate = mDriver->FixedSampleRate()) {
    rate = fixedRate;
    // A server at 48000 Hz with 256 frames overrules a stored 44100 and 512 for this stream. If it
    // reports a rate but a period of 0, the stored buffer size is used.
    if (const unsigned fixedFrames = mDriver->FixedBufferFrames()) frames = fixedFrames;
  }
  return OpenAudioStream(needInput ? in : std::nullopt, *out, rate, frames);
}

unsigned IPlugAPPHost::FixedSampleRate() { return mDriver ? mDriver->FixedSampleRate() : 0; }

unsigned IPlugAPPHost::FixedBufferFrames() { return mDriver ? mDriver->FixedBufferFrames() : 0; }

// Runs in the driver's audio callback. The counter goes up after Process, so it counts finished
// blocks; OnHostIdle watches it to see whether the callback still lives. Relaxed order is enough
// because the number announces no other data.
void IPlugAPPHost::RenderAudio(double* const* inputs, int nIn, double* const* outputs, int nOut, int nFrames,
                               void* user) {
  auto* host = static_cast<IPlugAPPHost*>(user);
  host->mProcessor->Process(inputs, nIn, outputs, nOut, nFrames);
  host->mCallbackTicks.fetch_add(1, std::memory_order_relaxed);
}

// Replaces the running stream. A failed open or start returns false with the stream state unset,
// and mAppliedSettings keeps the settings of the last stream that did start.
bool IPlugAPPHost::OpenAudioStream(std::optional<int> inputId, int outputId, uint32_t sampleRate,
                                   uint32_t bufferFrames) {
  if (!mDriver) return false;
  // The old callback must have ended before Prepare changes the processor it uses.
  StopStream();
  // A damaged settings file must not reach the API or the plug-in.
  const double rate = kit::SanitizeSampleRate(static_cast<double>(sampleRate));
  // The cap comes before the cast: 4294967295 cast to int would normally turn into -1, while the
  // capped value 1073741824 stays positive when SanitizeBlockSize receives it.
  const unsigned frames = static_cast<unsigned>(kit::SanitizeBlockSize(static_cast<int>(std::min<uint32_t>(bufferFrames, 1u << 30))));
  mSampleRate = rate;
  mCallbackTicks.store(0, std::memory_order_relaxed);
  // Prepared before the stream exists, since the first callback may come as soon as it starts.
  mProcessor->Prepare(rate);

  vzor::AudioStreamParams params;
  // No input is passed as device -1 with 0 channels; the two go together.
  params.inputDevice = inputId ? *inputId : -1;
  params.inputChannels = inputId ? static_cast<unsigned>(mPlug->NInChannels()) : 0;
  params.outputDevice = outputId;
  params.outputChannels = static_cast<unsigned>(mPlug->NOutChannels());
  params.sampleRate = static_cast<unsigned>(rate);
  params.bufferFrames = frames;
  params.streamName = kStreamName;
  unsigned chosen = frames;
  // The notice forms its verb by adding "ed" to the step: "open" becomes "opened" and "start"
  // becomes "started". A new step needs a verb that takes this ending.
  const auto failed = [&](const char* step, const std::exception& e) {
    Logger::Instance().Printf("OpenAudioStream: %s FAILED: %s", step, e.what());
    if (!mQuietAudio)
      SetAudioNotice("The audio device '" + GetAudioDeviceName(outputId) + "' (" + mDriver->ApiName() +
                     ") could not be " + step + "ed:\n" + e.what());
    return false;
  };
  try {
    mDriver->Open(params, chosen, &RenderAudio, this, &AudioErrorCallback);
  } catch (const std::exception& e) {
    return failed("open", e);
  }
  // The driver may choose another period than the one asked for: asked for 256 and given 512, this
  // holds 512. StopStream works out its waiting time from it; a 0 from the driver falls back to
  // the request.
  mBufferFrames = chosen > 0 ? chosen : frames;
  try {
    mDriver->Start();
  } catch (const std::exception& e) {
    // The stream is open but did not start, so it is closed again. An exception from that is
    // swallowed, so that the notice gives the reason the start failed.
    try {
      mDriver->Close();
    } catch (...) {
    }
    return failed("start", e);
  }
  mStreamRunning = true;
  mReconnectAudio = false;
  // The stall watch starts again from now, so a stream whose callback has not yet come gets the
  // full kStalledMs first.
  mWatchedTicks = 0;
  mTicksChangedMs = vzor::NowMs();
  // Taken only after a successful start, so it stands for what the running stream was opened with.
  mAppliedSettings = mSettings;
  Logger::Instance().Printf("Audio: stream open on '%s' (%s), %.0f Hz, %u frames",
                            GetAudioDeviceName(outputId).c_str(), mDriver->ApiName().c_str(), rate, mBufferFrames);
  SetAudioNotice("");
  return true;
}

void IPlugAPPHost::StopStream() {
  if (!mDriver || mAudioLost) {
    // A lost stream is RtAudio's own to close: a second close would race it.
    mStreamRunning = false;
    return;
  }
  // If IsOpen throws, both stay false and nothing is closed. If only IsRunning throws, open is
  // already true and the stream is closed without the wait and the abort.
  bool open = false, running = false;
  try {
    open = mDriver->IsOpen();
    running = open && mDriver->IsRunning();
  } catch (const std::exception& e) {
    Logger::Instance().Printf("CloseAudio: %s", e.what());
  }
  if (running) {
    // The processor can finish only while callbacks still arrive, so the wait for Done comes
    // before the abort.
    mProcessor->BeginEnd();
    const double bufferMs = 1000.0 * mBufferFrames / std::max(mSampleRate, 1.0);
    // With 512 frames at 48000 Hz a buffer lasts about 10.7 ms, four last 43 ms, and the bound
    // stays at 200 ms. With 16384 frames a buffer lasts about 341 ms and the bound becomes 1365
    // ms. The floor of 1.0 under the rate avoids a division by zero.
    const int boundMs = std::max(kMinStopWaitMs, static_cast<int>(4 * bufferMs));
    const int64_t deadline = vzor::NowMs() + boundMs;
    while (!mProcessor->Done() && vzor::NowMs() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!mProcessor->Done())
      Logger::Instance().Printf("CloseAudio: the audio callback did not answer within %d ms; stream aborted", boundMs);
    try {
      mDriver->Abort();
    } catch (const std::exception& e) {
      Logger::Instance().Printf("CloseAudio: abort FAILED: %s", e.what());
    }
  }
  // Tried even when the abort failed, so the device is not kept open by that error.
  if (open) {
    try {
      mDriver->Close();
    } catch (const std::exception& e) {
      Logger::Instance().Printf("CloseAudio: close FAILED: %s", e.what());
    }
  }
  mStreamRunning = false;
}

void IPlugAPPHost::CloseAudio() { StopStream(); }

void IPlugAPPHost::AudioErrorCallback(const char* text) {
  int expected = 0;
  // The first text waits for the tick; later ones until then are dropped.
  if (!gAudioErrorState.compare_exchange_strong(expected, 1, std::memory_order_acquire)) return;
  // At most 511 bytes are taken, which leaves room for the terminator; a text of 600 bytes loses
  // its last 89. A null text gives length 0, and the copy is then skipped.
  const size_t n = text ? strnlen(text, kErrorTextBytes - 1) : 0;
  if (n) std::memcpy(gAudioErrorText, text, n);
  gAudioErrorText[n] = '\0';
  // The release store pairs with the acquire load in OnHostIdle: a tick that sees 2 also sees the
  // whole text.
  gAudioErrorState.store(2, std::memory_order_release);
}

// The host's share of the idle tick, a small state machine for the stream: running, then lost,
// then closed and its driver deleted. Work that may block or allocate, such as logging and opening
// ports, is done here and not in the audio callback.
void IPlugAPPHost::OnHostIdle() {
  if (gAudioErrorState.load(std::memory_order_acquire) == 2) {
    std::fprintf(stderr, "\nerrorCallback: %s\n\n", gAudioErrorText);
    Logger::Instance().Printf("Audio: errorCallback: %s", gAudioErrorText);
    // Freed only after both outputs have read the text, because the next error may overwrite the
    // buffer at once.
    gAudioErrorState.store(0, std::memory_order_release);
  }
  const int64_t now = vzor::NowMs();
  if (mStreamRunning && mDriver && !mAudioLost) {
    const uint64_t ticks = mCallbackTicks.load(std::memory_order_relaxed);
    if (ticks != mWatchedTicks) {
      mWatchedTicks = ticks;
      mTicksChangedMs = now;
    } else if (now - mTicksChangedMs >= kStalledMs) {
      // A standing callback alone is not proof of a loss, so the driver is asked too. An exception
      // from IsRunning counts as not running.
      bool running = false;
      try {
        running = mDriver->IsRunning();
      } catch (...) {
      }
      if (!running) {
        Logger::Instance().Printf("Audio: the stream stopped (device or server gone)");
        // From here on StopStream keeps its hands off the driver, and the branch below waits for
        // the driver's own closing, up to the deadline.
        mAudioLost = true;
        mStreamRunning = false;
        mLostDeadlineMs = now + kLostCloseMs;
      } else {
        // The driver still reports the stream as running, so the watch starts over and asks again
        // after another kStalledMs.
        mTicksChangedMs = now;
      }
    }
  } else if (mAudioLost && mDriver) {
    // Starts as true, so an exception from IsOpen counts as still open and the deadline ends the
    // wait.
    bool open = true;
    try {
      open = mDriver->IsOpen();
    } catch (...) {
    }
    // Closed at the last tick already, or late: RtAudio's closing is over.
    if ((!open && mLostClosedSeen) || now >= mLostDeadlineMs) {
      // With mDriver null, the next InitAudio makes a new driver by itself.
      mDriver.reset();
      Logger::Instance().Printf("Audio: the lost stream is closed");
      mAudioLost = false;
      // A JACK server that comes back gets the stream again.
      mReconnectAudio = mSettings.driverType == 1;
      mLostClosedSeen = false;
      // These ids were positions in the deleted driver's list; InitAudio lists the devices again.
      mDevices.clear();
      mInputIds.clear();
      mOutputIds.clear();
      mDefaultIn.reset();
      mDefaultOut.reset();
    } else if (!open) {
      // The first tick that finds the stream closed only notes it. The driver lives until the next
      // tick, so its closing thread can return first.
      mLostClosedSeen = true;
    }
  }
  if (mSender && now - mDropLogMs >= 1000) {
    // The count is collected for at least a second, so a burst of lost messages gives one log
    // line.
    mDropLogMs = now;
    if (const int dropped = mSender->TakeDropped()) Logger::Instance().Printf("MIDI out: %d message(s) dropped", dropped);
  }
  // Polling rests while the Preferences dialog is open, so ports and streams are not opened under
  // the user's choices.
  if (now >= mNextPollMs && !mPreferencesOpen && !mNoIO && mScreenshotPath.empty()) {
    // Counted from now and not from the planned time, so a delayed tick does not cause several
    // polls in a row.
    mNextPollMs = now + kPollMs;
    PollDevices();
  }
}

void IPlugAPPHost::PollDevices() {
  if (mReconnectAudio && !mStreamRunning && !mAudioLost && mSettings.driverType == 1) {
    const uint64_t server = vzor::JackServerWatch::Current();
    if (server != 0 && server != mAudioServerTried) {
      // Noted before the attempt: if opening fails, the same server is not tried again at each
      // poll, only one with another value.
      mAudioServerTried = server;
      Logger::Instance().Printf("Audio: a JACK server answers; opening the stream again");
      // While this is set, a failed retry goes to the log and the notice already on show stays as
      // it is.
      mQuietAudio = true;
      InitAudio();
      mQuietAudio = false;
    }
  }
  PollMidiPorts();
}

// ---------------------------------------------------------------- MIDI

std::unique_ptr<vzor::MidiInputSide> IPlugAPPHost::MakeMidiInput() {
  auto input = mMidiBackend->MakeInput(kMidiInClient);
  // SysEx and active sensing pass; timing clock does not.
  input->IgnoreTypes(false, true, false);
  return input;
}

// Makes the primary input and the output object but opens no port. The primary input serves to
// list and look up ports; chosen inputs get objects of their own in SelectMIDIInputs.
// PollMidiPorts calls this again when the JACK server changes.
bool IPlugAPPHost::InitMidi() {
  if (mNoIO || !mScreenshotPath.empty()) return true;
  Logger& log = Logger::Instance();
  // The backend is made once and kept across server changes; only the input and output objects are
  // made anew.
  if (!mMidiBackend) mMidiBackend = vzor::MakeMidiBackend();
  mJackMidi = mMidiBackend->Name() == "JACK";
  // The objects made now belong to the server that answers now.
  if (mJackMidi) mMidiServer = vzor::JackServerWatch::Current();
  // Told like audio that cannot start: no MIDI comes in or goes out.
  const std::string failed = "No MIDI will come in or go out (" + mMidiBackend->Name() + " MIDI): ";
  mPrimaryIn.reset();
  try {
    mPrimaryIn = MakeMidiInput();
  } catch (const std::exception& e) {
    mPrimaryIn.reset();
    log.Printf("InitMidi: RtMidiIn creation FAILED: %s", e.what());
    SetMidiNotice(failed + e.what());
    return false;
  }
  {
    // The sender's thread uses mMidiOut under this mutex, so the object is exchanged only while
    // that thread is kept out.
    std::lock_guard<std::mutex> lock(mSender->Mutex());
    mSender->SetPortOpen(false);
    mMidiOutOpen = false;
    mMidiOut.reset();
    try {
      mMidiOut = mMidiBackend->MakeOutput(kMidiOutClient);
    } catch (const std::exception& e) {
      mMidiOut.reset();
      log.Printf("InitMidi: RtMidiOut creation FAILED: %s", e.what());
      SetMidiNotice(failed + e.what());
      return false;
    }
  }
  mPrimaryIn->SetReceiver(&MidiInputCallback, this);
  mSender->Start();
  log.Printf("InitMidi: OK");
  // JACK MIDI has no port without a server; the chosen ones open when one
  // starts, and the notice goes.
  SetMidiNotice(mJackMidi && mMidiServer == 0
                    ? failed + "no JACK server is running. The chosen ports open when one starts."
                    : "");
  return true;
}

// Lists the input ports that are not ours. An exception halfway leaves the names read so far, so a
// caller must look at failed before it takes an absent name for an absent port. Both pointers may
// be null.
std::vector<std::string> IPlugAPPHost::ForeignInputNames(vzor::MidiInputSide& side, bool* failed,
                                                         std::string* error) {
  std::vector<std::string> names;
  std::string text;
  bool known = true;
  const bool ok = MidiCall(side, [&] {
    const unsigned count = side.PortCount();
    for (unsigned i = 0; i < count; ++i)
      if (!side.PortIsOurs(i)) names.push_back(side.PortName(i));
  }, text, known);
  if (failed) *failed = !ok;
  // An exception of unknown type gives an empty text; failed is what tells it from success.
  if (error) *error = known ? text : std::string();
  return names;
}

void IPlugAPPHost::ProbeMidiIO() {
  Logger& log = Logger::Instance();
  if (!mPrimaryIn || !mMidiOut) {
    log.Printf("ProbeMidiIO: skipped (midi in=%d out=%d)", mPrimaryIn ? 1 : 0, mMidiOut ? 1 : 0);
    return;
  }
  // The fixed entries stand in front of the port names, and the lists start afresh with each
  // probe. When the probe is skipped above, the old lists stay.
  mMidiInNames = {"off", kAllInputs};
  mMidiOutNames = {"off"};
  struct Side {
    vzor::MidiPortSide* side;
    std::vector<std::string>* names;
    const char* tag;
    bool skipOurs;
  };
  for (const Side& s : {Side{mPrimaryIn.get(), &mMidiInNames, "in", true}, Side{mMidiOut.get(), &mMidiOutNames, "out", true}}) {
    unsigned count = 0;
    std::string text;
    bool known = true;
    // If the count cannot be read, the list keeps just its fixed entries.
    if (!MidiCall(*s.side, [&] { count = s.side->PortCount(); }, text, known)) count = 0;
    for (unsigned i = 0; i < count; ++i) {
      std::string name;
      bool ours = false;
      if (!MidiCall(*s.side, [&] {
            ours = s.skipOurs && s.side->PortIsOurs(i);
            name = s.side->PortName(i);
          }, text, known)) {
        if (known) log.Printf("ProbeMidiIO: %s[%d] getPortName failed: %s", s.tag, static_cast<int>(i), text.c_str());
        else log.Printf("ProbeMidiIO: %s[%d] getPortName failed (unknown exception)", s.tag, static_cast<int>(i));
        // One port that cannot be read is left out; the others are still listed.
        continue;
      }
      // Our own ports (inputs, the output, the link's) would feed us back.
      if (ours) continue;
      s.names->push_back(name);
      log.Printf("ProbeMidiIO: %s[%d] = '%s'", s.tag, static_cast<int>(i), name.c_str());
    }
  }
}

// Returns 0 for "off", -1 when the port is absent or the search failed, and otherwise the port's
// index plus one, so port index 2 comes back as 3. Callers subtract the one again before they use
// the library.
int IPlugAPPHost::GetMIDIPortNumber(MidiDirection direction, const std::string& name) {
  if (name == "off") return 0;
  vzor::MidiPortSide* side = direction == MidiDirection::kInput ? static_cast<vzor::MidiPortSide*>(mPrimaryIn.get())
                                                                : static_cast<vzor::MidiPortSide*>(mMidiOut.get());
  if (!side) return -1;
  int index = -1;
  std::string text;
  bool known = true;
  if (!MidiCall(*side, [&] {
        index = FindPortIndex(*side, name, true, "GetMIDIPortNumber");
      }, text, known)) {
    if (known) {
      Logger::Instance().Printf("GetMIDIPortNumber[%s]: exception '%s' while resolving '%s'", Tag(direction),
                                text.c_str(), name.c_str());
    } else {
      Logger::Instance().Printf("GetMIDIPortNumber[%s]: unknown exception while resolving '%s'", Tag(direction),
                                name.c_str());
    }
    return -1;
  }
  return index < 0 ? -1 : index + 1;
}

// Handles one direction. An input name may be the all-inputs entry, several names joined by tabs,
// a single name, or "off" or empty, which closes the inputs. The output has one port at most; its
// failure sets the stored choice to "off".
bool IPlugAPPHost::SelectMIDIDevice(MidiDirection direction, const std::string& name) {
  Logger& log = Logger::Instance();
  if (direction == MidiDirection::kInput) {
    if (name == kAllInputs) return SelectAllMIDIInputs();
    std::vector<std::string> opened;
    // "A", a tab and "B" name two ports. The choice counts as a success when at least one of them
    // opened.
    if (name.find('\t') != std::string::npos) {
      SelectMIDIInputs(vzor::SplitMidiInputNames(name), &opened);
      return !opened.empty();
    }
    if (!name.empty() && name != "off") {
      SelectMIDIInputs({name}, &opened);
      return !opened.empty();
    }
    CloseMergedMIDIInputs();
    log.Printf("SelectMIDIDevice[%s]: name='%s' -> port=%d", "in", name.c_str(), GetMIDIPortNumber(direction, name));
    if (name.empty()) {
      mSettings.midiInput = "off";
      SaveSettings();
    }
    return mPrimaryIn != nullptr;
  }

  int port = GetMIDIPortNumber(direction, name);
  log.Printf("SelectMIDIDevice[%s]: name='%s' -> port=%d", "out", name.c_str(), port);
  // A chosen port that is not there now stays chosen: it is opened when it
  // appears (a server or a synthesizer started later), and choosing it is
  // no refusal. The file's "no output" names none.
  if (port == -1 && (name.empty() || name == "no output")) {
    mSettings.midiOutput = "off";
    SaveSettings();
  }
  // From here 0 means closing the old port and opening none. An absent port that stays chosen
  // takes this way too, and PollMidiPorts opens it once it appears.
  if (port == -1) port = 0;
  if (!mMidiOut) return false;
  std::string text, opened;
  bool known = true;
  bool ok;
  {
    // The sender sends nothing while the port changes.
    std::lock_guard<std::mutex> lock(mSender->Mutex());
    mSender->SetPortOpen(false);
    mMidiOutOpen = false;
    vzor::MidiPortClaims::SetStandaloneOutput("");
    mMidiOutPort.clear();
    ok = MidiCall(*mMidiOut, [&] {
      if (mMidiOut->IsPortOpen()) mMidiOut->ClosePort();
      if (port == 0) return;
      opened = mMidiOut->PortName(static_cast<unsigned>(port - 1));
      // Compared with the real name as well as the wanted one: after a match by base name the two
      // differ, and either could be the one the hardware link holds.
      const std::string held = vzor::MidiPortIo::HeldOutPortName();
      if (!held.empty() && (held == opened || held == name)) {
        // Raising an error makes MidiCall return false, so this refusal takes the same way as a
        // failure of the library.
        mMidiOut->Errors().Raise("the port is in use by the TX81Z connection");
        return;
      }
      mMidiOut->OpenPort(static_cast<unsigned>(port - 1), kMidiOutPort);
    }, text, known);
    if (ok && port != 0) {
      mMidiOutOpen = true;
      // The port's real name is kept beside the setting, as PollMidiPorts looks for this one to
      // see whether the port is still there.
      mMidiOutPort = opened;
      mSender->SetPortOpen(true);
      vzor::MidiPortClaims::SetStandaloneOutput(opened.empty() ? name : opened);
    }
  }
  if (!ok) {
    if (known) log.Printf("SelectMIDIDevice[out]: FAILED to open '%s': %s \u2014 falling back to off", name.c_str(), text.c_str());
    else log.Printf("SelectMIDIDevice[out]: FAILED to open '%s' (unknown exception) \u2014 falling back to off", name.c_str());
    std::string ignored;
    // An attempt may fail after the port was opened, so it is closed here. The separate string
    // keeps the first error's text for the message.
    MidiCall(*mMidiOut, [&] {
      if (mMidiOut->IsPortOpen()) mMidiOut->ClosePort();
    }, ignored, known);
    // Unlike an absent port, a refused one gives up the choice: PollMidiPorts leaves an output set
    // to "off" alone.
    mSettings.midiOutput = "off";
    SaveSettings();
    if (port != 0 && !mPreferencesOpen)
      ShowMessage("Kelvorin", "The MIDI output '" + name + "' could not be opened:\n" + text);
    return false;
  }
  if (port != 0) log.Printf("SelectMIDIDevice[out]: opened '%s' (port %d)", name.c_str(), port - 1);
  return true;
}

bool IPlugAPPHost::SelectAllMIDIInputs() {
  if (!mPrimaryIn) return false;
  bool failed = false;
  std::string error;
  const std::vector<std::string> wanted = ForeignInputNames(*mPrimaryIn, &failed, &error);
  if (failed) {
    if (!error.empty()) Logger::Instance().Printf("SelectAllMIDIInputs: enumeration FAILED: %s", error.c_str());
    else Logger::Instance().Printf("SelectAllMIDIInputs: enumeration FAILED (unknown exception)");
  }
  std::vector<std::string> opened;
  SelectMIDIInputs(wanted, &opened);
  // No ports at all is a success too: the choice stands, and PollMidiPorts opens what comes later.
  // The choice is given up only when there were ports and none of them opened.
  if (!opened.empty() || wanted.empty()) return true;
  mSettings.midiInput = "off";
  SaveSettings();
  return false;
}

// Makes the open inputs match the wanted names. With A and B open and B and C wanted, A is closed,
// B runs on undisturbed, C is opened, and opened receives B and C. A port that fails is skipped
// and the rest still open. opened may be null.
void IPlugAPPHost::SelectMIDIInputs(const std::vector<std::string>& wanted, std::vector<std::string>* opened) {
  Logger& log = Logger::Instance();
  if (opened) opened->clear();
  if (!mPrimaryIn) return;
  const auto isWanted = [&wanted](const std::string& name) {
    return std::find(wanted.begin(), wanted.end(), name) != wanted.end();
  };
  for (auto it = mMerged.begin(); it != mMerged.end();) {
    if (isWanted(it->name)) {
      ++it;
      continue;
    }
    std::string text;
    bool known = true;
    // No message of it reaches the plug-in once it is closing.
    it->input->SetReceiver(nullptr, nullptr);
    if (MidiCall(*it->input, [&] { it->input->ClosePort(); }, text, known)) {
      log.Printf("SelectMIDIInputs: closed '%s'", it->name.c_str());
    } else {
      log.Printf("SelectMIDIInputs: close '%s' FAILED (ignored)", it->name.c_str());
    }
    it = mMerged.erase(it);
  }
  // Without a JACK server there is no port to open: the chosen ones open
  // when one answers.
  if (mJackMidi && !wanted.empty() && vzor::JackServerWatch::Current() == 0) {
    log.Printf("SelectMIDIInputs: no JACK server answers; the inputs open when one does");
    // The loop above may have closed inputs, so the claims are renewed before this early return as
    // well.
    PublishInputClaims();
    return;
  }
  for (const std::string& name : wanted) {
    if (name == kVirtualInput) continue;
    const auto open = std::find_if(mMerged.begin(), mMerged.end(), [&](const MergedMidiInput& m) { return m.name == name; });
    // This also catches a name that stands twice in wanted: the second finds the input that the
    // first one opened.
    if (open != mMerged.end()) {
      if (opened) opened->push_back(name);
      continue;
    }
    std::unique_ptr<vzor::MidiInputSide> input;
    std::string text;
    bool known = true;
    try {
      // An RtMidi input object holds one open port, so merging several ports takes one object for
      // each.
      input = MakeMidiInput();
    } catch (const std::exception& e) {
      log.Printf("SelectMIDIInputs: '%s' FAILED: %s (skipped)", name.c_str(), e.what());
      continue;
    } catch (...) {
      log.Printf("SelectMIDIInputs: '%s' FAILED (unknown exception, skipped)", name.c_str());
      continue;
    }
    int index = -1;
    bool notFound = false;
    // Made on the heap because the callback keeps its address: the entries of mMerged move when
    // the vector grows, the receiver does not.
    auto receiver = std::make_unique<MergedReceiver>();
    receiver->host = this;
    const bool ok = MidiCall(*input, [&] {
      index = FindPortIndex(*input, name, true, "SelectMIDIInputs");
      if (index < 0) {
        notFound = true;
        return;
      }
      const std::string portName = input->PortName(static_cast<unsigned>(index));
      const std::string held = vzor::MidiPortIo::HeldInPortName();
      if (!held.empty() && (held == portName || held == name)) {
        input->Errors().Raise("the port is in use by the TX81Z connection");
        return;
      }
      // Set before the port opens, so that the first message already finds its receiver.
      input->SetReceiver(&MergedInputCallback, receiver.get());
      input->OpenPort(static_cast<unsigned>(index), kMidiInPort);
    }, text, known);
    // An absent port is not an error: it is logged and skipped without a message, and
    // PollMidiPorts opens it when it appears.
    if (ok && notFound) {
      log.Printf("SelectMIDIInputs: '%s' not found (skipped)", name.c_str());
      continue;
    }
    if (!ok) {
      // The receiver is destroyed at the end of this pass, so the input must let go of its address
      // first.
      input->SetReceiver(nullptr, nullptr);
      if (known) log.Printf("SelectMIDIInputs: '%s' FAILED: %s (skipped)", name.c_str(), text.c_str());
      else log.Printf("SelectMIDIInputs: '%s' FAILED (unknown exception, skipped)", name.c_str());
      // The dialog warns of its own; the idle work's retries only log.
      if (!mPreferencesOpen && !mQuietMidi)
        ShowMessage("Kelvorin", "The MIDI input '" + name + "' could not be opened:\n" + text);
      std::string ignored;
      MidiCall(*input, [&] {
        if (input->IsPortOpen()) input->ClosePort();
      }, ignored, known);
      continue;
    }
    std::string portName;
    // The real name can differ from the wanted one after a match by base name. If it cannot be
    // read, it stays empty and PollMidiPorts uses the wanted name instead.
    MidiCall(*input, [&] { portName = input->PortName(static_cast<unsigned>(index)); }, text, known);
    mMerged.push_back({name, portName, std::move(receiver), std::move(input)});
    if (opened) opened->push_back(name);
    log.Printf("SelectMIDIInputs: opened '%s' (port %d)", name.c_str(), index);
  }
  log.Printf("SelectMIDIInputs: %d/%d ports open", static_cast<int>(mMerged.size()), static_cast<int>(wanted.size()));
  PublishInputClaims();
}

void IPlugAPPHost::CloseMergedMIDIInputs() {
  const int count = static_cast<int>(mMerged.size());
  for (MergedMidiInput& m : mMerged) {
    std::string text;
    bool known = true;
    // Detached before the port closes, so no late message reaches a receiver that is about to be
    // destroyed.
    m.input->SetReceiver(nullptr, nullptr);
    if (!MidiCall(*m.input, [&] { m.input->ClosePort(); }, text, known))
      Logger::Instance().Printf("CloseMergedMIDIInputs: close '%s' FAILED (ignored)", m.name.c_str());
  }
  if (count > 0) Logger::Instance().Printf("CloseMergedMIDIInputs: closed %d merged inputs", count);
  mMerged.clear();
  PublishInputClaims();
}

// Tells the rest of the program which inputs are taken. It has to follow a change of mMerged, or
// the claims name ports that are closed or leave out open ones.
void IPlugAPPHost::PublishInputClaims() {
  std::vector<std::string> names;
  for (const MergedMidiInput& m : mMerged) {
    names.push_back(m.name);
    // Wanted as "Synth 20:0" but opened as "Synth 24:0", a port is claimed under both names, so a
    // check with either one finds it.
    if (!m.port.empty() && m.port != m.name) names.push_back(m.port);
  }
  vzor::MidiPortClaims::SetStandaloneInputs(names);
}

std::vector<std::string> IPlugAPPHost::MergedInputNames() const {
  std::vector<std::string> names;
  for (const MergedMidiInput& m : mMerged) names.push_back(m.name);
  return names;
}

// Looks for the chosen name, not the port's real one. The entry in mMerged owns the result, so the
// pointer is good only until that entry is removed.
const vzor::MidiInputSide* IPlugAPPHost::MergedInput(const std::string& name) const {
  for (const MergedMidiInput& m : mMerged)
    if (m.name == name) return m.input.get();
  return nullptr;
}

void IPlugAPPHost::MidiInputCallback(const uint8_t* bytes, size_t size, void* host) {
  // The kit's queues take it under their mutex, or drop it (full, exiting,
  // not one valid message, longer than 512 bytes). The time stamp is not
  // used: it plays at the start of the next 64-frame block.
  static_cast<IPlugAPPHost*>(host)->mProcessor->QueueMidiInput(bytes, size);
}

void IPlugAPPHost::MergedInputCallback(const uint8_t* bytes, size_t size, void* receiver) {
  auto* r = static_cast<MergedReceiver*>(receiver);
  // Noted for each input separately, so that LetGo can release what this input still holds and
  // leave the others' notes alone.
  r->held.Note(bytes, size);
  MidiInputCallback(bytes, size, r->host);
}

// Ends an input whose port has gone. A key held at that moment would sound on, since its note-off
// can no longer come, so the releases are queued here. The caller removes the entry and renews the
// claims.
void IPlugAPPHost::LetGo(MergedMidiInput& m) {
  m.input->SetReceiver(nullptr, nullptr);
  std::string text;
  bool known = true;
  MidiCall(*m.input, [&] { m.input->ClosePort(); }, text, known);
  // Read after the receiver is detached and the port closed, so no new note slips in behind the
  // releases.
  const std::vector<vzor::HeldNotes::Message> releases = m.receiver->held.Releases();
  for (const vzor::HeldNotes::Message& r : releases) mProcessor->QueueMidiInput(r.data(), r.size());
  Logger::Instance().Printf("MIDI in: '%s' went away; %d note(s) and pedal(s) let go", m.name.c_str(),
                            static_cast<int>(releases.size()));
}

// Compares the ports that are there now with the chosen ones, closes what has gone and opens what
// has come back, inputs first and then the output. It reads the settings but leaves the choice in
// place when a port goes, which is what lets the port return.
void IPlugAPPHost::PollMidiPorts() {
  Logger& log = Logger::Instance();
  if (!mMidiBackend) return;
  if (mJackMidi) {
    const uint64_t server = vzor::JackServerWatch::Current();
    if (server != mMidiServer) {
      // The ports of a server that went away went with it; a new server
      // gets new objects, and the chosen ports are opened on it below.
      for (MergedMidiInput& m : mMerged) LetGo(m);
      mMerged.clear();
      PublishInputClaims();
      {
        std::lock_guard<std::mutex> lock(mSender->Mutex());
        mSender->SetPortOpen(false);
        mMidiOutOpen = false;
        mMidiOutPort.clear();
      }
      vzor::MidiPortClaims::SetStandaloneOutput("");
      // Noted before InitMidi runs, so a failure there is not repeated at each poll for the same
      // server.
      mMidiServer = server;
      if (server == 0) {
        log.Printf("MIDI: the JACK server went away");
        return;
      }
      log.Printf("MIDI: a JACK server answers; the chosen ports are opened again");
      if (!InitMidi()) return;
      ProbeMidiIO();
    }
    if (server == 0) return;
  }
  if (!HasMidiObjects()) return;
  bool failed = false;
  const std::vector<std::string> present = ForeignInputNames(*mPrimaryIn, &failed, nullptr);
  // A failed listing may be cut short, and taking it for the truth would close ports that are
  // still there.
  if (failed) return;
  const auto there = [](const std::vector<std::string>& names, const std::string& name) {
    if (std::find(names.begin(), names.end(), name) != names.end()) return true;
    const std::string base = vzor::PortBaseName(name);
    // The same rule as in FindPortIndex: the exact name, or else exactly one port with that base
    // name. Were the two rules to differ, a port could count as present here and yet not be found
    // when it is opened.
    return std::count_if(names.begin(), names.end(), [&](const std::string& n) { return vzor::PortBaseName(n) == base; }) == 1;
  };
  bool gone = false;
  for (auto it = mMerged.begin(); it != mMerged.end();) {
    if (there(present, it->port.empty() ? it->name : it->port)) {
      ++it;
      continue;
    }
    LetGo(*it);
    it = mMerged.erase(it);
    gone = true;
  }
  if (gone) PublishInputClaims();
  // The chosen inputs that are not open and are there now.
  const std::string& chosen = mSettings.midiInput;
  std::vector<std::string> wanted;
  if (chosen == kAllInputs) {
    for (const std::string& name : present)
      if (name != kVirtualInput) wanted.push_back(name);
  } else if (!chosen.empty() && chosen != "off") {
    wanted = vzor::SplitMidiInputNames(chosen);
  }
  // A refused port is forgotten once it disappears, so plugging it in again earns it a new try.
  std::erase_if(mRefusedInputs, [&](const std::string& name) { return !there(present, name); });
  // A name is missing when it is wanted and present but neither open nor refused before.
  const auto missing = [&] {
    const std::vector<std::string> open = MergedInputNames();
    std::vector<std::string> names;
    for (const std::string& name : wanted)
      if (std::find(open.begin(), open.end(), name) == open.end() && there(present, name) &&
          std::find(mRefusedInputs.begin(), mRefusedInputs.end(), name) == mRefusedInputs.end())
        names.push_back(name);
    return names;
  };
  if (const std::vector<std::string> opening = missing(); !opening.empty()) {
    mQuietMidi = true;
    // Gets the whole wanted list and not just the missing names, because SelectMIDIInputs closes
    // open inputs that are not in its list.
    SelectMIDIInputs(wanted, nullptr);
    mQuietMidi = false;
    // What did not open is remembered as refused; without this the same failing port would be
    // tried at each poll.
    for (const std::string& name : opening)
      if (!MergedInput(name)) mRefusedInputs.push_back(name);
  }

  // The output: one that went away is closed, a chosen one that is there is opened.
  const std::string& output = mSettings.midiOutput;
  if (output.empty() || output == "off") return;
  std::vector<std::string> outputs;
  std::string text;
  bool known = true;
  if (!MidiCall(*mMidiOut, [&] {
        const unsigned count = mMidiOut->PortCount();
        for (unsigned i = 0; i < count; ++i) outputs.push_back(mMidiOut->PortName(i));
      }, text, known))
    return;
  if (mMidiOutOpen && !there(outputs, mMidiOutPort.empty() ? output : mMidiOutPort)) {
    // The setting keeps the name, so a later poll can open the port again when it is back.
    log.Printf("MIDI out: '%s' went away", output.c_str());
    {
      std::lock_guard<std::mutex> lock(mSender->Mutex());
      mSender->SetPortOpen(false);
      mMidiOutOpen = false;
      mMidiOutPort.clear();
      MidiCall(*mMidiOut, [&] {
        if (mMidiOut->IsPortOpen()) mMidiOut->ClosePort();
      }, text, known);
    }
    vzor::MidiPortClaims::SetStandaloneOutput("");
  } else if (!mMidiOutOpen && there(outputs, output)) {
    SelectMIDIDevice(MidiDirection::kOutput, output);
  }
}

bool IPlugAPPHost::SendMidiMsg(const kit::IMidiMsg& msg) {
  // The buffer holds three bytes, so Size must not give more than that. A size of 0 or less is
  // refused below, before the cast to size_t.
  const uint8_t bytes[3] = {msg.mStatus, msg.mData1, msg.mData2};
  const int size = msg.Size();
  return size > 0 && mSender->Push(bytes, static_cast<size_t>(size));
}

bool IPlugAPPHost::SendSysEx(const kit::ISysEx& msg) {
  // The size is tested before the cast, which would turn a negative one into a huge length.
  return msg.mData && msg.mSize > 0 && mSender->Push(msg.mData, static_cast<size_t>(msg.mSize));
}

void IPlugAPPHost::SendToOutput(const uint8_t* data, size_t size) {
  // The sender's thread, under the output's mutex.
  if (!mMidiOut || !mMidiOutOpen) return;
  // An exception that left this function would run into the sender's thread, where an uncaught one
  // ends the program.
  try {
    mMidiOut->SendMessage(data, size);
  } catch (...) {
    // A failed send is lost like a message on a broken cable.
  }
}

// ---------------------------------------------------------------- editor

void IPlugAPPHost::OpenEditor(kit::NativeWindow* window) {
  mPlug->OpenWindow(window);
  mEditorOpen = true;
}

void IPlugAPPHost::CloseEditor() {
  if (!mEditorOpen || !mPlug) return;
  // Cleared before the window closes, so a second call, such as the destructor's after the user
  // closed the editor, returns at once.
  mEditorOpen = false;
  mPlug->CloseWindow();
}
