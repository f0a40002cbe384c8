#pragma once
// The GTK file chooser as the editor's file and folder dialogs: modal and
// transient for the owner window, local files only, the working folder left
// alone. GTK has no default extension: a save name chosen without one gets
// the request's extension here, and when a file of that final name exists
// the user is asked before it is replaced (Cancel returns to the chooser).
// UI thread.

#include "kit/file_dialogs.h"

namespace vzor::gtk {

class GtkFileDialogs final : public kit::FileDialogs {
 public:
  // The question asked before a file of the completed name is replaced.
  static constexpr const char* kReplaceQuestion = "A file named \"%s\" already exists. Do you want to replace it?";

  GtkFileDialogs() = default;
  // Dialogs for a window of another process (the plug-in editor's helper):
  // transient for that X window instead of the owner's toolkit window.
  explicit GtkFileDialogs(unsigned long foreignOwner) : mForeignOwner(foreignOwner) {}

  bool PickFile(kit::NativeWindow* owner, const kit::FileDialogRequest& request, std::string& path) override;
  bool PickFolder(kit::NativeWindow* owner, const std::string& startFolder, const std::string& title,
                  std::string& path) override;

 private:
  unsigned long mForeignOwner = 0;
};

}  // namespace vzor::gtk
