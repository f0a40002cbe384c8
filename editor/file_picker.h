#pragma once
// The file dialog service's entry point: the toolkit's implementation (or a
// test's scripted one) is installed here; without one every dialog answers
// "cancelled". UI thread.

#include <filesystem>
#include <functional>
#include <string>

namespace vzor::FileDialog {

enum Mode : int { kOpen = 0, kSave = 1 };

// (owner window, kind, mode, start folder, proposed name, chosen path) ->
// whether the user chose a file.
using Picker = std::function<bool(void* owner, int kind, int mode, const std::filesystem::path& startFolder,
                                  const std::string& name, std::filesystem::path& chosen)>;

// Installs the implementation; an empty one removes it.
void SetPicker(Picker picker);

// Shows an open (mode kOpen) or save (kSave) dialog of a file kind; true when
// the user chose a file, whose path is then in chosen.
bool PickFile(void* owner, int kind, int mode, const std::filesystem::path& startFolder, const std::string& name,
              std::filesystem::path& chosen);

}  // namespace vzor::FileDialog
