#include "editor/clipboard.h"

// The clipboard comes with key forwarding and the file dialogs; until then it
// holds no text and takes none, so the page's paste finds nothing.

namespace vzor::Clipboard {

bool SetText(const std::string&) { return false; }

bool GetText(std::string& text) {
  text.clear();
  return false;
}

}  // namespace vzor::Clipboard
