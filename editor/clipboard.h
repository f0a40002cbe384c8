#pragma once
// The system clipboard's text, for the page's copy and paste. The toolkit
// installs its service (the GTK one in programs that show GTK); without one
// nothing is written and every read finds an empty clipboard. UI thread.

#include <cstddef>
#include <functional>
#include <string>

#include "kit/clipboard_service.h"

namespace vzor {

using kit::ClipboardService;

namespace Clipboard {

// Texts above this size are not handed to the page.
inline constexpr size_t kMaxEditorText = size_t{16} << 20;

// The process's service (not owned); null: none.
void Install(ClipboardService* service);
ClipboardService* Installed();

// Puts UTF-8 text on the clipboard; true on success.
bool SetText(const std::string& text);
// Reads the clipboard for the page. done gets the text made fit for the page
// (ForEditor) and is called only while owner has not been forgotten.
void ReadText(const void* owner, std::function<void(const std::string& text)> done);
// Reads still under way for owner answer nobody (an editor that goes away).
void Forget(const void* owner);

// Invalid UTF-8 replaced by U+FFFD; a text above kMaxEditorText becomes
// empty, logged "Clipboard: text of %zu bytes not passed to the editor".
std::string ForEditor(std::string text);

}  // namespace Clipboard
}  // namespace vzor
