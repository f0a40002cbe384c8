#include "standalone/program/app_host.h"

#include "common/log.h"
#include "common/user_folders.h"
#include "kit/make_plug.h"
#include "standalone/settings_file.h"

IPlugAPPHost* AppHostInstance = nullptr;

namespace {

// The backstop at exit: a host still alive when the process ends (start-up
// failed) is torn down before the log and the libraries' statics go.
void DestroyHostAtExit() { delete AppHostInstance; }

}  // namespace

std::unique_ptr<IPlugAPPHost> IPlugAPPHost::Create() {
  static const bool registered = [] { return std::atexit(DestroyHostAtExit) == 0; }();
  (void)registered;
  std::unique_ptr<IPlugAPPHost> host(new IPlugAPPHost());
  kit::InstanceInfo info;
  info.api = kit::EAPI::kAPIAPP;
  host->mPlug.reset(MakePlug(info));
  host->mProcessor = std::make_unique<kit::AppProcessor>(*host->mPlug);
  AppHostInstance = host.get();
  return host;
}

IPlugAPPHost::~IPlugAPPHost() {
  mExiting.store(true);
  CloseEditor();
  // No tick may run into a plug-in that is being destroyed.
  if (mPlug) mPlug->StopIdleTimer();
  CloseAudio();
  try {
    CloseMergedMIDIInputs();
  } catch (const std::exception&) {
    vzor::Logger::Instance().Printf("~IPlugAPPHost: exception while closing MIDI (ignored)");
  }
  mProcessor.reset();
  mPlug.reset();
  if (AppHostInstance == this) AppHostInstance = nullptr;
}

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
  // The idle tick runs from here on, before and without any window.
  if (mIdleTimerFactory) mPlug->StartIdleTimer(mIdleTimerFactory);
  return true;
}

bool IPlugAPPHost::LoadSettings() {
  mSettingsPath = vzor::GetSettingsFolder() / "settings.ini";
  vzor::ReadSettingsFile(mSettingsPath, mSettings);
  SaveSettings();
  return true;
}

void IPlugAPPHost::SaveSettings() { vzor::WriteSettingsFile(mSettingsPath, mSettings); }

// The device steps open nothing until the audio and MIDI device code lands.
void IPlugAPPHost::SelectAudioDriver() {}
void IPlugAPPHost::ProbeAudioIO() {}
bool IPlugAPPHost::InitAudio() { return true; }
void IPlugAPPHost::CloseAudio() {}
bool IPlugAPPHost::InitMidi() { return true; }
void IPlugAPPHost::ProbeMidiIO() {}
bool IPlugAPPHost::SelectMIDIDevice(MidiDirection, const std::string&) { return true; }
void IPlugAPPHost::CloseMergedMIDIInputs() {}

void IPlugAPPHost::OpenEditor(kit::NativeWindow* window) {
  mPlug->OpenWindow(window);
  mEditorOpen = true;
}

void IPlugAPPHost::CloseEditor() {
  if (!mEditorOpen || !mPlug) return;
  mEditorOpen = false;
  mPlug->CloseWindow();
}
