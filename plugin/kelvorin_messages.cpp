// The page's tagged messages: each is checked and handed to its owner.
// UI thread.

#include <algorithm>
#include <cstring>
#include <string>

#include "common/clock.h"
#include "common/log.h"
#include "editor/action_reply.h"
#include "editor/clipboard.h"
#include "editor/message_tags.h"
#include "editor/ui_prefs.h"
#include "editor/window_state.h"
#include "plugin/kelvorin.h"

using vzor::Logger;
using namespace vzor::MsgTag;

namespace {

// Messages that may wait while one is being handled; more are dropped.
constexpr size_t kMaxWaitingMessages = 64;
// The bank state goes into every saved project: a larger one is refused.
constexpr int kMaxBankStateBytes = 1 << 20;

}  // namespace

bool Kelvorin::OnMessage(int msgTag, int ctrlTag, int dataSize, const void* data) {
  (void)ctrlTag;  // the page always sends -1
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (!bytes || dataSize < 0) dataSize = 0;
  // Preset actions queue their requests themselves.
  if (msgTag == kPresetAction) return HandleMessage(msgTag, bytes, dataSize);

  if (editor_.handlingMessage) {
    // A dialog or a wait runs a nested loop in which the page goes on
    // posting: the message follows the one being handled, in order.
    if (editor_.pendingMessages.size() >= kMaxWaitingMessages) {
      Logger::Instance().Printf("OnMessage: %d messages waiting, dropped message %d",
                                static_cast<int>(editor_.pendingMessages.size()), msgTag);
      return false;
    }
    editor_.pendingMessages.push_back({msgTag, std::vector<uint8_t>(bytes, bytes + dataSize)});
    return true;
  }

  editor_.handlingMessage = true;
  const bool handled = HandleMessage(msgTag, bytes, dataSize);
  while (!editor_.pendingMessages.empty()) {
    const PendingMessage next = std::move(editor_.pendingMessages.front());
    editor_.pendingMessages.pop_front();
    HandleMessage(next.tag, next.bytes.empty() ? nullptr : next.bytes.data(), static_cast<int>(next.bytes.size()));
  }
  editor_.handlingMessage = false;
  return handled;
}

bool Kelvorin::HandleMessage(int msgTag, const uint8_t* data, int dataSize) {
  const bool present = data != nullptr && dataSize >= 1;
  const auto text = [&] { return present ? std::string(reinterpret_cast<const char*>(data), dataSize) : std::string(); };

  switch (msgTag) {
    case kRequestInit:
      Logger::Instance().Printf("OnMessage[RequestInit]: re-sending initial state to UI");
      SendInitialState();
      return true;
    case kBankState:
      if (dataSize > kMaxBankStateBytes) {
        Logger::Instance().Printf("OnMessage[BankState]: payload too large (%d bytes)", dataSize);
        return true;
      }
      SetBankStateText(text());
      return true;
    case kPresetAction:
      if (present) {
        HandlePresetAction(text());
      } else {
        SendPresetActionResult(vzor::MakeActionReply("unknown", "error", "Preset action payload is empty"));
      }
      return true;
    case kUIPrefs:
      if (present) vzor::UIPrefs::Save(editor_.uiPrefsText, text());
      else editor_.uiPrefsText.clear();  // the file stays
      midiMap_.SetKnobMode(vzor::UIPrefs::ReadKnobMode(editor_.uiPrefsText));
      return true;
    case kClipboardWrite:
      if (present) vzor::Clipboard::SetText(text());
      return true;
    case kClipboardReadRequest:
      // Answered when the clipboard's owner has (or a second has passed),
      // from the main loop: never a nested loop inside message handling.
      vzor::Clipboard::ReadText(this, [this](const std::string& clip) {
        SendArbitraryMsgFromDelegate(kClipboardReadResult, static_cast<int>(clip.size()), clip.data());
      });
      return true;
    case kMidiLearnRequest:
      if (present) midiMap_.OnLearnRequest(text());
      return true;
    case kMidiPortSelect:
      if (present) MidiPortSelect(text());
      else SendMidiPortList("", "");
      return true;
    case kMidiPortRefresh:
      SendMidiPortList("", "");
      return true;
    case kForwardKeyEvent:
      if (present) OnForwardKeyEvent(text());
      return true;
    case kOpenUrl:
      if (present) OnOpenUrl(text());
      return true;
    case kResizeEditor:
      return ResizeEditorFromPage(data, dataSize);
    case kOpenManualPdf:
      OnOpenManual(text());
      return true;
    case kEditorDrawn:
      // The standalone program's screenshot hears it from its own view.
      Logger::Instance().Printf("OnMessage[EditorDrawn]: the editor is drawn with the host's state");
      return true;
    default:
      return false;
  }
}
