#pragma once
// A plug-in instance with its editor open, its own library folders and a
// scripted file dialog, for the preset actions' tests.

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/file_dialog.h"
#include "kit/base64.h"
#include "plugin_fixture.h"
#include "presets/factory_presets.h"
#include "support/temp_env.h"

namespace vzor::test {

namespace fs = std::filesystem;
using nlohmann::json;

// Answers the dialogs in turn with the queued paths ("" cancels) and keeps
// what each was asked to show, in the editor's terms (kind and mode).
struct ScriptedDialogs final : kit::FileDialogs {
  struct Request {
    int kind = -1;
    int mode = FileDialog::kOpen;
    std::string startFolder, name;
  };
  std::deque<std::string> answers;
  std::vector<Request> shown;
  ScriptedDialogs() { FileDialog::Install(this); }
  ~ScriptedDialogs() override { FileDialog::Install(nullptr); }
  bool PickFile(kit::NativeWindow*, const kit::FileDialogRequest& request, std::string& chosen) override {
    Request r{-1, request.save ? FileDialog::kSave : FileDialog::kOpen, request.startFolder, request.name};
    for (int kind = 0; kind <= FileDialog::kProgramChangeTable; ++kind) {
      if (FileDialog::Extension(kind) == request.extension) r.kind = kind;
    }
    shown.push_back(r);
    return Next(chosen);
  }
  bool PickFolder(kit::NativeWindow*, const std::string&, const std::string&, std::string& chosen) override {
    return Next(chosen);
  }

 private:
  bool Next(std::string& chosen) {
    if (answers.empty()) return false;
    chosen = answers.front();
    answers.pop_front();
    return !chosen.empty();
  }
};

struct Editor {
  testsupport::TempDir home;
  ScriptedDialogs dialogs;
  testsupport::ScopedEnv env;
  PluginHost p;
  Editor() {
    env.Set("HOME", home.path().string());
    env.Set("XDG_CONFIG_HOME", (home / "config").string());
    env.Set("XDG_DATA_HOME", (home / "data").string());
    FactoryPresets::SetTableForTesting({});
    p.host().OpenEditor(false);
  }
  fs::path Voices() const { return home / "Documents/Kelvorin/Voices"; }
  fs::path Performances() const { return home / "Documents/Kelvorin/Performances"; }
  // Sends the request and returns the messages of the tag sent back.
  std::vector<json> Send(const std::string& text, int tag = 203) {
    p.host().ClearRecordings();
    p.plug().HandlePresetAction(text);
    return Messages(tag);
  }
  // The messages of the tag among the scripts sent from the index `from` on.
  std::vector<json> Messages(int tag, size_t from = 0) {
    std::vector<json> out;
    const std::string prefix = "SAMFD(" + std::to_string(tag) + ", ";
    const auto& scripts = p.host().Scripts();
    for (size_t i = from; i < scripts.size(); ++i) {
      const std::string& script = scripts[i];
      if (script.rfind(prefix, 0) != 0) continue;
      const size_t open = script.find('\'');
      std::vector<uint8_t> bytes;
      kit::Base64Decode(script.substr(open + 1, script.rfind('\'') - open - 1), bytes);
      out.push_back(json::parse(bytes.begin(), bytes.end()));
    }
    return out;
  }
  json One(const json& request) {
    auto replies = Send(request.dump());
    EXPECT_EQ(replies.size(), 1u) << request;
    return replies.empty() ? json() : replies[0];
  }
};

}  // namespace vzor::test
