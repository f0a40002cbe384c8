#pragma once
// A toolkit's native file and folder dialogs, shown modal over the owner
// window; their own loop keeps the idle timer running. The program that
// shows the editor installs them (editor/file_dialog.h); tests install a
// scripted one. UI thread.

#include <string>
#include <utility>
#include <vector>

#include "kit/native_window.h"

namespace kit {

struct FileDialogRequest {
  bool save = false;  // else an open dialog for an existing file
  // (display name, glob patterns that match without regard to case), in order;
  // the first is selected.
  std::vector<std::pair<std::string, std::vector<std::string>>> filters;
  std::string startFolder;  // used only when it is an existing folder
  std::string name;         // the proposed file name; empty: none
  // ".klv": a save name chosen without an extension gets it, and the file of
  // that final name is confirmed before it is replaced. Empty: none.
  std::string extension;
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // True with the chosen file's path when the user confirmed.
  virtual bool PickFile(NativeWindow* owner, const FileDialogRequest& request, std::string& path) = 0;
  // True with an existing folder's path; the title is set when not empty.
  virtual bool PickFolder(NativeWindow* owner, const std::string& startFolder, const std::string& title,
                          std::string& path) = 0;
};

}  // namespace kit
