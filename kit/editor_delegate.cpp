/*
 * Carries traffic between the plug-in and the editor page, and manages the web view that shows the
 * page. Outgoing values and data become JavaScript calls that pass through EvaluateJavaScript.
 * Incoming JSON text enters at OnMessageFromWebView, which checks each member before handing it to
 * the matching handler and silently drops what does not fit. Both directions must run on the UI
 * thread. Opening or attaching a view runs the init function; without a view, outgoing calls do
 * nothing.
 */
#include "kit/editor_delegate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <nlohmann/json.hpp>

#include "kit/base64.h"
#include "kit/param_json.h"

namespace kit {
namespace {

using nlohmann::json;

// An integer member, or false when absent or not an integer.
bool GetInt(const json& obj, const char* key, int64_t& out) {
  // On failure out keeps the caller's default. A number written with a fraction, such as 3.0, is
  // not an integer here and is refused.
  const auto it = obj.find(key);
  // An unsigned number beyond int64 would wrap into a small negative one.
  if (it == obj.end() || !it->is_number_integer()) return false;
  if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return false;
  out = it->get<int64_t>();
  return true;
}

bool GetNumber(const json& obj, const char* key, double& out) {
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return false;
  out = it->get<double>();
  // A NaN would pass through std::clamp unchanged, so only finite values count as numbers.
  return std::isfinite(out);
}

// Integers are read as 64 bits; this must hold before one is cast to int, or the cast would change
// its value.
bool InIntRange(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

}  // namespace

EditorDelegate::~EditorDelegate() = default;

#if !defined(NDEBUG) || defined(KELVORIN_ASAN) || defined(KELVORIN_TSAN)
void EditorDelegate::CheckUiThread(const char* where) const {
  if (OnUiThread()) return;
  // The page, the scripts and the idle tick share UI-thread state without
  // locks: a call from elsewhere is a bug in the host, found here at once.
  std::fprintf(stderr, "kit: %s called off the plug-in's UI thread\n", where);
  std::abort();
}
#else
// Other builds do not check, so a call from the wrong thread goes unnoticed there.
void EditorDelegate::CheckUiThread(const char*) const {}
#endif

void EditorDelegate::EvaluateJavaScript(const std::string& script, ScriptCompletion completion) {
  CheckUiThread("EvaluateJavaScript");
  // Without a view the script is dropped and completion is never called, so no caller may depend
  // on it running.
  if (mWebView) mWebView->EvaluateScript(script, std::move(completion));
}

void EditorDelegate::SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) {
  if (paramIdx < 0 || paramIdx >= NParamsForEditor()) return;
  // The page gets the normalized value in either case; a plain value is converted first.
  const double n = normalized ? value : NormalizedForEditor(paramIdx, value);
  EvaluateJavaScript("SPVFD(" + std::to_string(paramIdx) + ", " + FormatFixed6(n) + ")");
}

void EditorDelegate::SendControlValueFromDelegate(int ctrlTag, double normalizedValue) {
  EvaluateJavaScript("SCVFD(" + std::to_string(ctrlTag) + ", " + FormatFixed6(normalizedValue) + ")");
}

std::string EditorDelegate::MakeArbitraryMsgScript(int msgTag, int dataSize, const void* data) {
  if (dataSize <= 0 || data == nullptr) return "SAMFD(" + std::to_string(msgTag) + ", 0, '')";
  const std::string text = Base64Encode(data, static_cast<size_t>(dataSize));
  // The length passed is that of the text plus one, not the byte count: 3 bytes make 4 characters
  // and send 5. Base64 has no quotes or backslashes, so the text needs no escaping inside the
  // single quotes.
  return "SAMFD(" + std::to_string(msgTag) + ", " + std::to_string(text.size() + 1) + ", '" + text + "')";
}

void EditorDelegate::SendArbitraryMsgFromDelegate(int msgTag, int dataSize, const void* data) {
  std::string script = MakeArbitraryMsgScript(msgTag, dataSize, data);
  // The limit applies to the whole script, call and tag included. A longer one is dropped entirely
  // and counted, since a cut script would not parse; a limit of 0 or less means none.
  if (mMaxJSStringLength > 0 && script.size() > static_cast<size_t>(mMaxJSStringLength)) {
    ++mDroppedScripts;
    return;
  }
  EvaluateJavaScript(script);
}

void EditorDelegate::OnMessageFromWebView(const char* jsonText) {
  CheckUiThread("OnMessageFromWebView");
  if (jsonText == nullptr) return;
  // With exceptions off, bad JSON gives a discarded value, which the object test below rejects.
  const json msg = json::parse(jsonText, nullptr, /*allow_exceptions=*/false);
  if (!msg.is_object()) return;
  const auto kind = msg.find("msg");
  if (kind == msg.end() || !kind->is_string()) return;
  const std::string& name = kind->get_ref<const std::string&>();

  if (name == "SPVFUI") {
    int64_t idx = -1;
    double value = 0.0;
    if (!GetInt(msg, "paramIdx", idx) || !GetNumber(msg, "value", value)) return;
    if (idx < 0 || idx >= NParamsForEditor()) return;
    // An index out of range drops the message, but a value out of range is only clamped: 1.5
    // arrives as 1.0.
    SetParameterValueFromUI(static_cast<int>(idx), std::clamp(value, 0.0, 1.0));
  } else if (name == "BPCFUI" || name == "EPCFUI") {
    int64_t idx = -1;
    if (!GetInt(msg, "paramIdx", idx) || idx < 0 || idx >= NParamsForEditor()) return;
    if (name == "BPCFUI") BeginInformHostOfParamChangeFromUI(static_cast<int>(idx));
    else EndInformHostOfParamChangeFromUI(static_cast<int>(idx));
  } else if (name == "SAMFUI") {
    int64_t tag = 0, ctrl = -1;
    if (!GetInt(msg, "msgTag", tag) || !InIntRange(tag)) return;
    // ctrlTag may be absent and then stays -1; if present but not a valid int, the whole message
    // is dropped.
    if (msg.contains("ctrlTag") && (!GetInt(msg, "ctrlTag", ctrl) || !InIntRange(ctrl))) return;
    std::vector<uint8_t> bytes;
    const auto data = msg.find("data");
    // Absent or null data is a valid empty message, delivered as size 0 with a null pointer.
    if (data != msg.end() && !data->is_null()) {
      if (!data->is_string()) return;
      if (!Base64Decode(data->get_ref<const std::string&>(), bytes)) return;
      if (bytes.size() > static_cast<size_t>(INT32_MAX)) return;
    }
    // The bytes belong to this branch and vanish when it ends, so a handler that needs them later
    // must copy them.
    OnMessage(static_cast<int>(tag), static_cast<int>(ctrl), static_cast<int>(bytes.size()),
              bytes.empty() ? nullptr : bytes.data());
  } else if (name == "SMMFUI") {
    int64_t status = 0, d1 = 0, d2 = 0;
    if (!GetInt(msg, "statusByte", status) || !GetInt(msg, "dataByte1", d1) || !GetInt(msg, "dataByte2", d2)) return;
    // Only channel messages pass: status 0x80 to 0xEF with 7-bit data. System messages from 0xF0
    // up are refused.
    if (status < 0x80 || status > 0xEF || d1 < 0 || d1 > 127 || d2 < 0 || d2 > 127) return;
    SendMidiMsgFromUI(IMidiMsg(0, static_cast<uint8_t>(status), static_cast<uint8_t>(d1), static_cast<uint8_t>(d2)));
  } else if (name == "SKPFUI") {
    int64_t keyCode = 0;
    if (!GetInt(msg, "keyCode", keyCode) || !InIntRange(keyCode)) return;
    std::string utf8;
    if (const auto u = msg.find("utf8"); u != msg.end() && u->is_string()) utf8 = u->get<std::string>();
    const auto flag = [&](const char* key) {
      const auto it = msg.find(key);
      return it != msg.end() && it->is_boolean() && it->get<bool>();
    };
    // S, C and A become bits 1, 2 and 4, so S with A gives 5. A missing or non-boolean flag counts
    // as false, which makes a message without isUp a key press.
    const int modifiers = (flag("S") ? 1 : 0) | (flag("C") ? 2 : 0) | (flag("A") ? 4 : 0);
    if (flag("isUp")) OnKeyUp(static_cast<int>(keyCode), utf8, modifiers);
    else OnKeyDown(static_cast<int>(keyCode), utf8, modifiers);
  }
}

// Callers set mWebView first, so the init function can already use LoadFile or LoadHTML, which do
// nothing without a view.
void EditorDelegate::OnWebViewReady() {
  if (mEditorInitFunc) mEditorInitFunc();
}

void* EditorDelegate::OpenWindow(NativeWindow* parent) {
  // An open view is reused and not initialized again. The result is null when there is no factory
  // or it made no view.
  if (!mWebView && mWebViewFactory) {
    mWebView = mWebViewFactory(parent, *this);
    if (mWebView) OnWebViewReady();
  }
  return mWebView.get();
}

void EditorDelegate::CloseWindow() { mWebView.reset(); }

// The parent already has its new size, so the host is not asked.
void EditorDelegate::OnParentWindowResize(int width, int height) { EditorResize(width, height, false); }

void EditorDelegate::AttachWebView(std::unique_ptr<WebView> view) {
  mWebView = std::move(view);
  if (mWebView) OnWebViewReady();
}

void EditorDelegate::LoadFile(const std::string& path) {
  if (mWebView) mWebView->LoadFile(path);
}

void EditorDelegate::LoadHTML(const std::string& html) {
  if (mWebView) mWebView->LoadHTML(html);
}

void EditorDelegate::SetWebViewBounds(int x, int y, int width, int height, float scale) {
  if (mWebView) mWebView->SetBounds(x, y, width, height, scale);
}

void EditorDelegate::SetSizeConstraints(int minW, int maxW, int minH, int maxH) {
  mMinWidth = minW;
  // Keeps each maximum at or above its minimum, as std::clamp in ConstrainEditorResize requires:
  // minimum 400 with maximum 0 gives 400 for both.
  mMaxWidth = std::max(minW, maxW);
  mMinHeight = minH;
  mMaxHeight = std::max(minH, maxH);
}

bool EditorDelegate::ConstrainEditorResize(int& width, int& height) const {
  const int w = std::clamp(width, mMinWidth, mMaxWidth);
  const int h = std::clamp(height, mMinHeight, mMaxHeight);
  // Compared before the caller's values are overwritten; true means the requested size already
  // fitted.
  const bool unchanged = w == width && h == height;
  width = w;
  height = h;
  return unchanged;
}

bool EditorDelegate::EditorResize(int width, int height, bool askHost) {
  SetEditorSize(width, height);
  SetWebViewBounds(0, 0, width, height, 1.0f);
  // The size is stored and the view resized before the host answers, so a false result does not
  // undo them.
  return askHost ? EditorResizeFromHost(width, height) : true;
}

}  // namespace kit
