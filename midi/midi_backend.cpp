/*
 * Makes the back end for a new port object: an installed factory wins, else the API is chosen
 * afresh, logged and handed to RtMidi.
 */
#include "midi/midi_backend.h"

#include <mutex>

#include "common/log.h"
#include "midi/midi_api_choice.h"
#include "midi/rtmidi_backend.h"

namespace vzor {
namespace {

std::mutex& FactoryMutex() {
  static std::mutex m;
  return m;
}
MidiBackendFactory& Factory() {
  static MidiBackendFactory f;
  return f;
}

}  // namespace

void SetMidiBackendFactory(MidiBackendFactory factory) {
  std::lock_guard<std::mutex> lock(FactoryMutex());
  Factory() = std::move(factory);
}

std::unique_ptr<MidiBackend> MakeMidiBackend() {
  {
    std::lock_guard<std::mutex> lock(FactoryMutex());
    // The factory runs under this lock, which is not recursive, so it must not call either
    // function below.
    if (Factory()) return Factory()();
  }
  const MidiApiChoice choice = ChooseMidiApi();
  Logger::Instance().Printf("MidiPortIo: link ports use %s MIDI (%s)", MidiApiName(choice.api), choice.reason.c_str());
  return MakeRtMidiBackend(choice.api);
}

}  // namespace vzor
