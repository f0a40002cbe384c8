// What the plug-in sends to the editor page: tagged messages, JSON messages,
// action replies and the page's whole state when it loads or asks for it.
// UI thread.

#include <string>
#include <vector>

#include "common/clock.h"
#include "common/log.h"
#include "editor/action_reply.h"
#include "editor/message_tags.h"
#include "editor/page_messages.h"
#include "editor/param_real_value.h"
#include "editor/window_state.h"
#include "plugin/kelvorin.h"

using vzor::Logger;
using namespace vzor::MsgTag;

void Kelvorin::SendArbitraryMsgFromDelegate(int msgTag, int dataSize, const void* data) {
  // One message is one script, however long: the library message and the
  // initial values are never cut or dropped.
  EvaluateJavaScript(MakeArbitraryMsgScript(msgTag, dataSize, data));
}

void Kelvorin::SendJsonMsg(int msgTag, const nlohmann::json& value) {
  const std::string text = vzor::JsonMessageText(value);
  if (text.empty()) {
    Logger::Instance().Printf("SendJsonMsg: message %d could not be written", msgTag);
    return;
  }
  SendArbitraryMsgFromDelegate(msgTag, static_cast<int>(text.size()), text.data());
}

void Kelvorin::SendPresetActionResult(const nlohmann::json& reply) {
  Logger::Instance().Printf("%s", vzor::ActionReplyLogLine(reply).c_str());
  SendJsonMsg(kPresetActionResult, reply);
}

void Kelvorin::ReplyPresetActionError(const std::string& operation, bool performance, const std::string& path,
                                      const std::string& message) {
  SendPresetActionResult(vzor::MakePresetFileErrorReply(operation, performance, path, message));
}

std::string Kelvorin::BankStateText() {
  std::lock_guard<std::mutex> lock(editor_.bankStateMutex);
  return editor_.bankStateText;
}

void Kelvorin::SetBankStateText(std::string text) {
  std::lock_guard<std::mutex> lock(editor_.bankStateMutex);
  editor_.bankStateText = std::move(text);
}

void Kelvorin::SendInitialState() {
  // A new page: the next idle tick gives it every meter and control.
  ForgetControlsSent();
  SendParamDescriptions();
  SendAllParamValues();

  std::vector<uint8_t> values;
  values.reserve(static_cast<size_t>(NParams()) * vzor::kParamRealValueRecordBytes);
  for (int i = 0; i < NParams(); ++i) vzor::AppendParamRealValue(values, i, ParamValue(i));
  SendArbitraryMsgFromDelegate(kParamRealValue, static_cast<int>(values.size()), values.data());

  const std::string bankState = BankStateText();
  if (!bankState.empty()) {
    SendArbitraryMsgFromDelegate(kBankStateRestore, static_cast<int>(bankState.size()), bankState.data());
    Logger::Instance().Printf("BankStateRestore sent: %zu bytes", bankState.size());
  } else {
    Logger::Instance().Printf("BankStateRestore skipped (empty)");
  }

  SendPresetLibrary();

  if (!editor_.uiPrefsText.empty()) {
    SendArbitraryMsgFromDelegate(kUIPrefs, static_cast<int>(editor_.uiPrefsText.size()), editor_.uiPrefsText.data());
    Logger::Instance().Printf("UIPrefs sent: %zu bytes", editor_.uiPrefsText.size());
  } else {
    Logger::Instance().Printf("UIPrefs: no preferences file yet");
  }

  if (editor_.browserState.is_object()) {
    // Sent as a reply, but not logged as one: the page asked for nothing.
    nlohmann::json reply = vzor::MakeActionReply("browserState", "ok", "");
    reply["state"] = editor_.browserState;
    SendJsonMsg(kPresetActionResult, reply);
  }

  SendMidiPortList("", "");
  midiMap_.SendLearnState();

  EvaluateJavaScript(vzor::kViewportProbeScript, [](const char* result) {
    Logger::Instance().Printf("Viewport: %s", vzor::ViewportLogText(result).c_str());
  });
}

void Kelvorin::OnWebContentLoaded() {
  Logger::Instance().Printf("OnWebContentLoaded");
  if (GetAPI() == kit::EAPI::kAPIVST3) ParentSizeWatch();
  kit::Plugin::OnWebContentLoaded();  // gestures of the previous page end
  SendInitialState();
}

void Kelvorin::OnMessageFromWebView(const char* jsonText) {
  CheckUiThread("OnMessageFromWebView");
  if (jsonText != nullptr && vzor::IsKeyPressMessage(jsonText)) return;
  kit::Plugin::OnMessageFromWebView(jsonText);
}
