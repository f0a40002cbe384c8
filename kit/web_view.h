#pragma once
// The embedded browser view that shows the editor page. The kit talks to it
// only through this interface; the platform supplies the implementation
// (WebKitGTK in the program, a recording view in tests), made by a factory
// when the editor opens.

#include <functional>
#include <memory>
#include <string>

#include "kit/native_window.h"

namespace kit {

// What the view reports back; the editor delegate implements it. All calls
// arrive on the UI thread.
class WebViewClient {
 public:
  virtual ~WebViewClient() = default;
  // The view exists and can load a page.
  virtual void OnWebViewReady() = 0;
  // A page finished loading.
  virtual void OnWebContentLoaded() = 0;
  // The page posted a text message.
  virtual void OnMessageFromWebView(const char* jsonText) = 0;
  // The process that ran the page ended (crashed or was killed): nothing of
  // the page runs until it is loaded again.
  virtual void OnWebProcessEnded() {}
};

// Called with the script's result as JSON text, or nullptr when there is none.
using ScriptCompletion = std::function<void(const char* result)>;

class WebView {
 public:
  virtual ~WebView() = default;
  virtual void EvaluateScript(const std::string& script, ScriptCompletion completion) = 0;
  // Loads a file through a virtual host mapped to the file's folder.
  virtual void LoadFile(const std::string& path) = 0;
  // Shows an HTML text (UTF-8).
  virtual void LoadHTML(const std::string& html) = 0;
  // Places the view in its parent (logical pixels times scale).
  virtual void SetBounds(int x, int y, int width, int height, float scale) = 0;
};

// Makes the view inside the parent window; nullptr when it cannot be made.
using WebViewFactory = std::function<std::unique_ptr<WebView>(NativeWindow* parent, WebViewClient& client)>;

}  // namespace kit
