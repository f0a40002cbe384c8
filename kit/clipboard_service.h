#pragma once
// A toolkit's clipboard for the editor page's copy and paste; the program
// that shows the editor installs one (editor/clipboard.h). UI thread.

#include <functional>
#include <string>

namespace kit {

// ReadText calls done exactly once for every call, in the order of the
// calls, on the UI thread: with the clipboard's UTF-8 text, or empty when it
// holds none or its owner has not answered within a second.
class ClipboardService {
 public:
  virtual ~ClipboardService() = default;
  virtual bool SetText(const std::string& text) = 0;
  virtual void ReadText(std::function<void(const std::string& text)> done) = 0;
};

}  // namespace kit
