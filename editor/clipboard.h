#pragma once
// The system clipboard's text, for the page's copy and paste.

#include <string>

namespace vzor::Clipboard {

// Puts UTF-8 text on the clipboard; true on success.
bool SetText(const std::string& text);
// Reads the clipboard's text as UTF-8; false when it holds none.
bool GetText(std::string& text);

}  // namespace vzor::Clipboard
