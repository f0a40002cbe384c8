// The page's requests that reach the desktop: keys for the host's window,
// links and the user manual. UI thread.

#include <filesystem>
#include <string>
#include <system_error>

#include "common/log.h"
#include "editor/desktop_open.h"
#include "editor/key_forwarding.h"
#include "plugin/kelvorin.h"

using vzor::Logger;

// Handles page requests that reach outside the plug-in: a key is parsed and forwarded to the
// host's window, a link is opened only if IsWebLink accepts it, and the manual is looked for among
// candidate paths. A request that cannot be met ends without effect on the desktop, with a log
// line except for a malformed key.
void Kelvorin::OnForwardKeyEvent(const std::string& payload) {
  const std::optional<vzor::KeyFwd::KeyEvent> event = vzor::KeyFwd::ParseKeyEvent(payload);
  if (!event) return;  // malformed: dropped without a word
  if (event->type == "keydown") {
    const kit::EHost host = GetHost();
    Logger::Instance().Printf("KeyFwd: host=%d mode=%s code=%s", static_cast<int>(host),
                              host == kit::kHostLogic || host == kit::kHostBitwig ? "post" : "send",
                              event->code.c_str());
  }
  vzor::KeyFwd::ForwardKey(*event, editor_.window.parent, GetKeyDelivery());
}

void Kelvorin::OnOpenUrl(const std::string& payload) {
  if (!vzor::DesktopOpen::IsWebLink(payload)) {
    Logger::Instance().Printf("OnMessage[OpenUrl]: rejected non-http(s) url");
    return;
  }
  vzor::DesktopOpen::OpenWithDesktop(payload);
}

void Kelvorin::OnOpenManual(const std::string& payload) {
  const std::string name = vzor::DesktopOpen::ManualFileName(payload);
  for (const auto& candidate : vzor::DesktopOpen::ManualCandidates(name)) {
    // With an error_code the test does not throw, so a path that cannot be examined counts as
    // missing and the next candidate is tried.
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) {
      vzor::DesktopOpen::OpenWithDesktop(candidate.string());
      return;
    }
  }
  Logger::Instance().Printf("OnMessage[OpenManualPdf]: manual PDF not found (%s)", name.c_str());
}
