#pragma once
// A plug-in object in the headless host, as a plug-in format would make it,
// with the process's log and data folders moved into a private folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kit/base64.h"
#include "kit/headless_host.h"
#include "plugin/kelvorin.h"
#include "support/page_messages.h"
#include "support/temp_env.h"
#include "tools/script_render.h"

namespace vzor::test {

// Whether the scripts the page was sent hold this one, whole.
inline bool HasScript(const std::vector<std::string>& scripts, const std::string& script) {
  return std::find(scripts.begin(), scripts.end(), script) != scripts.end();
}

// Points the temp, data and config folders of this test process at a private
// folder before the first log line is written.
inline const testsupport::TempDir& PrivateFolders() {
  static testsupport::TempDir dir;
  static testsupport::ScopedEnv env = [] {
    testsupport::ScopedEnv e;
    e.Set("TMPDIR", dir.path().string());
    e.Set("HOME", dir.path().string());
    e.Set("XDG_DATA_HOME", (dir.path() / "data").string());
    e.Set("XDG_CONFIG_HOME", (dir.path() / "config").string());
    return e;
  }();
  return dir;
}

// The JSON messages of a tag that the plug-in sent to its open editor, among
// the scripts recorded from the index `from` on.
inline std::vector<nlohmann::json> EditorMessages(const kit::HeadlessHost& host, int tag, size_t from = 0) {
  return testsupport::PageMessages(host, tag, from);
}

// Voices of the Single engine whose key is down or held by the pedal.
inline int BusyVoices(Kelvorin& k) {
  int n = 0;
  for (int v = 0; v < 32; ++v) n += k.SingleEngine().slot(v).Busy() ? 1 : 0;
  return n;
}

// Renders a script's text with a plug-in object in the private folders.
inline RenderedAudio RenderText(const std::string& text) {
  PrivateFolders();
  RenderScript script;
  std::string error;
  EXPECT_TRUE(ParseRenderScript(text, script, error)) << error;
  return RenderWithPlugin(script);
}

class PluginHost {
public:
  explicit PluginHost(double rate = 48000.0, int block = 64)
      : folders_(PrivateFolders()), host_(kit::EAPI::kAPIVST3) {
    host_.Reset(rate, block);
  }
  Kelvorin& plug() { return host_.PlugAs<Kelvorin>(); }
  kit::HeadlessHost& host() { return host_; }
  // Sets a parameter's real value the way the editor does.
  void SetFromUi(int index, double value) {
    plug().SetParameterValue(index, plug().GetParam(index)->ToNormalized(value));
  }
  void SetFromHost(int index, double value) {
    plug().SetParameterValueFromHost(index, plug().GetParam(index)->ToNormalized(value));
  }
  // Renders and returns the left channel of n frames.
  std::vector<double> Render(int frames) {
    host_.Process(frames);
    return {host_.Output(0).begin(), host_.Output(0).begin() + frames};
  }

private:
  const testsupport::TempDir& folders_;
  kit::HeadlessHost host_;
};

}  // namespace vzor::test
