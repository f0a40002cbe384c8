#pragma once
// A standalone host over the fake audio driver and the in-process MIDI back
// end, with its own home and settings folder; the process's log goes to one
// private folder for every test of the executable.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_audio_backend.h"
#include "support/log_lines.h"
#include "support/midi_loopback.h"
#include "support/temp_env.h"
#include "standalone/program/app_host.h"

namespace hosttest {

inline void PrivateLogFolder() {
  static testsupport::TempDir dir;
  static testsupport::ScopedEnv env = [] {
    testsupport::ScopedEnv e;
    e.Set("TMPDIR", dir.path().string());
    return e;
  }();
}

inline vzor::AudioDevice Device(const std::string& name, unsigned in, unsigned out, bool defIn = false,
                                bool defOut = false) {
  vzor::AudioDevice d;
  d.name = name;
  d.inputChannels = in;
  d.outputChannels = out;
  d.sampleRates = {44100, 48000};
  d.isDefaultInput = defIn;
  d.isDefaultOutput = defOut;
  return d;
}

class HostFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    PrivateLogFolder();
    env_.Set("HOME", dir_.path().string());
    env_.Set("XDG_DATA_HOME", (dir_ / "data").string());
    env_.Set("XDG_CONFIG_HOME", (dir_ / "config").string());
  }
  void TearDown() override { host.reset(); }

  std::filesystem::path SettingsPath() const { return dir_ / "config" / "Kelvorin" / "settings.ini"; }
  void WriteSettings(const std::string& text) {
    std::filesystem::create_directories(SettingsPath().parent_path());
    testsupport::WriteAll(SettingsPath(), text);
  }
  std::string SettingsText() const { return testsupport::ReadAll(SettingsPath()); }

  // Makes the host over the fakes and runs its Init.
  IPlugAPPHost& Make(bool init = true) {
    host = IPlugAPPHost::Create();
    host->SetAudioBackendFactory(audio.Factory());
    host->SetMessageSink([this](const std::string& title, const std::string& text) {
      messages.emplace_back(title, text);
    });
    if (init) { EXPECT_TRUE(host->Init()); }
    return *host;
  }

  testsupport::TempDir dir_;
  testsupport::ScopedEnv env_;
  testsupport::ScopedLoopbackMidi loop;
  testsupport::FakeAudio audio;
  std::vector<std::pair<std::string, std::string>> messages;
  std::unique_ptr<IPlugAPPHost> host;
};

}  // namespace hosttest
