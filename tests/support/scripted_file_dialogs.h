#pragma once
// File dialogs for tests: every request is recorded, and each dialog takes
// the next scripted answer (a path, or cancel when none is left). Installed
// as the process's dialogs while it lives.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "editor/file_dialog.h"

namespace testsupport {

class ScriptedFileDialogs final : public kit::FileDialogs {
 public:
  struct Shown {
    bool folder = false;
    kit::FileDialogRequest request;  // file dialogs
    std::string startFolder, title;  // folder dialogs (startFolder for both)
  };

  ScriptedFileDialogs() { vzor::FileDialog::Install(this); }
  ~ScriptedFileDialogs() override { vzor::FileDialog::Install(nullptr); }

  // The next dialog's answer; nullopt cancels it.
  void Queue(std::optional<std::string> answer) { answers_.push_back(std::move(answer)); }
  const std::vector<Shown>& Dialogs() const { return shown_; }

  bool PickFile(kit::NativeWindow*, const kit::FileDialogRequest& request, std::string& path) override {
    shown_.push_back({false, request, request.startFolder, {}});
    return Next(path);
  }
  bool PickFolder(kit::NativeWindow*, const std::string& startFolder, const std::string& title,
                  std::string& path) override {
    shown_.push_back({true, {}, startFolder, title});
    return Next(path);
  }

 private:
  bool Next(std::string& path) {
    if (answers_.empty()) return false;
    const std::optional<std::string> answer = answers_.front();
    answers_.pop_front();
    if (!answer) return false;
    path = *answer;
    return true;
  }
  std::deque<std::optional<std::string>> answers_;
  std::vector<Shown> shown_;
};

}  // namespace testsupport
