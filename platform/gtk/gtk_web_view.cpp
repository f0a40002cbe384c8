#include "platform/gtk/gtk_web_view.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <gtk/gtk.h>
#include <gio/gunixinputstream.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include "common/log.h"
#include "platform/user_folders.h"

namespace vzor::gtk {
namespace {

namespace fs = std::filesystem;

constexpr const char* kScheme = "kelvorin";
constexpr const char* kHost = "app";
// Larger files are not pages of ours; they are refused.
constexpr off_t kMaxServedBytes = 256 << 20;

// The folder each view serves, by its WebKit view. UI thread only.
std::map<WebKitWebView*, fs::path>& ServedFolders() {
  static std::map<WebKitWebView*, fs::path> folders;
  return folders;
}

const char* MimeTypeOf(const std::string& name) {
  const std::string ext = fs::path(name).extension().string();
  if (ext == ".html" || ext == ".htm") return "text/html";
  if (ext == ".js" || ext == ".mjs") return "text/javascript";
  if (ext == ".css") return "text/css";
  if (ext == ".json") return "application/json";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".png") return "image/png";
  if (ext == ".woff2") return "font/woff2";
  return "application/octet-stream";
}

void Refuse(WebKitURISchemeRequest* request, const char* why) {
  Logger::Instance().Printf("WebView: refused %s (%s)", webkit_uri_scheme_request_get_uri(request), why);
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, why);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// kelvorin://app/<name>: one regular file directly inside the served folder.
void ServeAppRequest(WebKitURISchemeRequest* request, gpointer) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const auto served = ServedFolders().find(view);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
  const std::string host = parsed && g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
  const std::string rawPath = parsed ? g_uri_get_path(parsed) : "";
  if (parsed) g_uri_unref(parsed);
  if (served == ServedFolders().end() || served->second.empty()) return Refuse(request, "no folder is served");
  if (host != kHost) return Refuse(request, "unknown host");
  if (rawPath.size() < 2 || rawPath[0] != '/') return Refuse(request, "no file name");
  // Unescaped, "%2F" would become a separator and "%00" a NUL: both refused.
  char* decoded = g_uri_unescape_string(rawPath.c_str() + 1, "/");
  if (decoded == nullptr) return Refuse(request, "a name with a separator or a NUL");
  const std::string name = decoded;
  g_free(decoded);
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    return Refuse(request, "not a plain file name");

  // The resolved file must lie directly in the resolved folder: a link that
  // leads out of the folder is refused.
  char folderReal[PATH_MAX], fileReal[PATH_MAX];
  const fs::path candidate = served->second / name;
  if (!realpath(served->second.c_str(), folderReal) || !realpath(candidate.c_str(), fileReal))
    return Refuse(request, "not found");
  if (fs::path(fileReal).parent_path() != fs::path(folderReal)) return Refuse(request, "outside the folder");
  const int fd = open(fileReal, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxServedBytes) {
    if (fd >= 0) close(fd);
    return Refuse(request, "not a regular file");
  }
  GInputStream* stream = g_unix_input_stream_new(fd, TRUE);
  webkit_uri_scheme_request_finish(request, stream, st.st_size, MimeTypeOf(name));
  g_object_unref(stream);
}

// The process's one web context: its data and cache live in the program's
// folders, and it knows the app scheme.
WebKitWebContext* AppContext() {
  static WebKitWebContext* context = [] {
    const std::string data = (platform::DataFolder("Kelvorin").path / "webkit").string();
    const std::string cache = (platform::CacheFolder("Kelvorin").path / "webkit").string();
    WebKitWebsiteDataManager* manager =
        webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(),
                                        nullptr);
    WebKitWebContext* ctx = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    webkit_web_context_set_cache_model(ctx, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(ctx, kScheme, &ServeAppRequest, nullptr, nullptr);
    // The page gets a secure origin, as a virtual https host would give it.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(ctx);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    return ctx;
  }();
  return context;
}

// The hidden view StartWebProcess made, until the first view takes its web
// process over.
WebKitWebView*& StarterView() {
  static WebKitWebView* view = nullptr;
  return view;
}

// The page's channel. The native handler lives in a script world of our
// own, which page scripts cannot reach; the page world gets a stand-in
// "callback" that hands each message over through a DOM event, and our world
// wraps it with where it came from, read in our world where page scripts
// cannot fake it. Only the main frame of an app page is heard.
constexpr const char* kChannelWorld = "kelvorin-channel";
constexpr const char* kChannelEvent = "kelvorin-channel-post";

// Page world, every frame.
constexpr const char* kPageChannelScript = R"JS((function () {
  var post = function (message) {
    var body = typeof message === 'string' ? {s: message} : {v: message};
    document.dispatchEvent(new CustomEvent('kelvorin-channel-post', {detail: JSON.stringify(body)}));
  };
  var handlers = Object.freeze({callback: Object.freeze({postMessage: post})});
  Object.defineProperty(window, 'webkit', {value: Object.freeze({messageHandlers: handlers}), enumerable: false});
})();)JS";

// Our world, every frame.
constexpr const char* kWorldChannelScript = R"JS((function () {
  var handler = window.webkit.messageHandlers.callback;
  document.addEventListener('kelvorin-channel-post', function (e) {
    handler.postMessage({top: window === window.top, href: String(location.href),
                         body: typeof e.detail === 'string' ? e.detail : ''});
  }, true);
})();)JS";

// Executions before JavaScriptCore optimises a function (its default is 1000).
constexpr const char* kOptimiseAfter = "20000";

// A DRM render node is what GPU rendering needs; without one, GL is a
// software renderer.
bool HasRenderNode() {
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (dir == nullptr) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir)) {
    if (g_str_has_prefix(name, "renderD")) found = true;
  }
  g_dir_close(dir);
  return found;
}

// The page's document colour, which its splash shows until the editor is
// drawn: the view shows it from its first frame instead of a white area
// while the web process starts.
constexpr GdkRGBA kPageColour{0x60 / 255.0, 0x6F / 255.0, 0x77 / 255.0, 1.0};

bool IsAppAddress(const char* uri) {
  if (uri == nullptr) return false;
  const std::string u = uri;
  return u.rfind(kAppOrigin, 0) == 0 || u == "about:blank";
}

// The JSON text of a script value, or empty for undefined; a string as its
// own text when asked.
std::string JsonTextOf(JSCValue* value, bool stringAsText) {
  if (value == nullptr || jsc_value_is_undefined(value)) return {};
  if (stringAsText && jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    std::string out = text ? text : "";
    g_free(text);
    return out;
  }
  char* json = jsc_value_to_json(value, 0);
  std::string out = json ? json : "";
  g_free(json);
  return out;
}

class GtkWebView final : public kit::WebView {
 public:
  GtkWebView(GtkContainer* container, kit::WebViewClient& client) : mClient(client) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The first view shares the process StartWebProcess started, which has
    // linked and set itself up while the program started.
    mStarter = std::exchange(StarterView(), nullptr);
    mView = mStarter ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", mStarter,
                                                    "user-content-manager", content, nullptr))
                     : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", AppContext(),
                                                    "user-content-manager", content, nullptr));
    g_object_unref(content);
    g_object_ref_sink(mView);
    mContent = content;
    webkit_web_view_set_background_color(mView, &kPageColour);
    WebKitSettings* settings = webkit_web_view_get_settings(mView);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_user_content_manager_register_script_message_handler_in_world(content, "callback", kChannelWorld);
    for (const bool ours : {false, true}) {
      WebKitUserScript* script =
          ours ? webkit_user_script_new_for_world(kWorldChannelScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kChannelWorld, nullptr,
                                                  nullptr)
               : webkit_user_script_new(kPageChannelScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(content, script);
      webkit_user_script_unref(script);
    }
    mHandlers[0] = g_signal_connect(content, "script-message-received::callback", G_CALLBACK(&OnScriptMessage), this);
    mHandlers[1] = g_signal_connect(mView, "load-changed", G_CALLBACK(&OnLoadChanged), this);
    mHandlers[2] = g_signal_connect(mView, "decide-policy", G_CALLBACK(&OnDecidePolicy), this);
    mHandlers[3] = g_signal_connect(mView, "create", G_CALLBACK(&OnCreate), this);
    mHandlers[4] = g_signal_connect(mView, "load-failed", G_CALLBACK(&OnLoadFailed), this);
    mHandlers[5] = g_signal_connect(mView, "web-process-terminated", G_CALLBACK(&OnWebProcessTerminated), this);
    mCancel = g_cancellable_new();
    ServedFolders()[mView] = fs::path();
    gtk_container_add(container, GTK_WIDGET(mView));
    gtk_widget_show(GTK_WIDGET(mView));
  }

  ~GtkWebView() override {
    g_cancellable_cancel(mCancel);
    g_object_unref(mCancel);
    g_signal_handler_disconnect(mContent, mHandlers[0]);
    for (int i = 1; i < 6; ++i) g_signal_handler_disconnect(mView, mHandlers[i]);
    webkit_user_content_manager_unregister_script_message_handler_in_world(mContent, "callback", kChannelWorld);
    ServedFolders().erase(mView);
    gtk_widget_destroy(GTK_WIDGET(mView));
    g_object_unref(mView);
    ReleaseStarter();
  }

  void EvaluateScript(const std::string& script, kit::ScriptCompletion completion) override {
    // While a page loads, WebKit runs scripts in the new document before its
    // own scripts have defined anything: they would only fail there (and
    // the page's start-up error trap would report that failure). The page
    // gets the whole state when its load has finished.
    if (mLoading) return;
    auto* pending = new ScriptCall{this, mLoadNumber, std::move(completion)};
    webkit_web_view_evaluate_javascript(mView, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        mCancel, &OnScriptDone, pending);
  }

  void LoadFile(const std::string& path) override {
    fs::path file(path);
    // A bare name is looked for beside the program.
    if (file.is_relative()) {
      std::error_code ec;
      const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
      if (!ec) file = exe.parent_path() / file;
    }
    ServedFolders()[mView] = file.parent_path();
    mLoading = true;
    ++mLoadNumber;
    char* escaped = g_uri_escape_string(file.filename().c_str(), nullptr, FALSE);
    const std::string uri = std::string(kAppOrigin) + escaped;
    g_free(escaped);
    Logger::Instance().Printf("WebView: loading %s from %s", uri.c_str(), file.parent_path().c_str());
    // The page is handed over whole, at its own address: served through the
    // scheme, WebKit reads it in 8 KiB pieces, each a trip to the web process
    // and a turn of its parser, and a page of a megabyte took most of its
    // load time to arrive on a busy machine. Files it names are still served.
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(file.c_str(), &contents, &length, nullptr)) {
      webkit_web_view_load_uri(mView, uri.c_str());
      return;
    }
    GBytes* bytes = g_bytes_new_take(contents, length);
    webkit_web_view_load_bytes(mView, bytes, MimeTypeOf(file.filename().string()), "UTF-8", uri.c_str());
    g_bytes_unref(bytes);
  }

  void LoadHTML(const std::string& html) override {
    // Served files stay tied to a loaded file; a text page reads none.
    ServedFolders()[mView] = fs::path();
    mLoading = true;
    ++mLoadNumber;
    webkit_web_view_load_html(mView, html.c_str(), kAppOrigin);
  }

  // The view fills its container, which is the parent's client area: the
  // place the editor asks for.
  void SetBounds(int, int, int, int, float) override {}

 private:
  static void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
    std::string text;
    if (!UnwrapChannelMessage(webkit_javascript_result_get_js_value(result), text)) return;
    static_cast<GtkWebView*>(self)->mClient.OnMessageFromWebView(text.c_str());
  }

  // The page's message (a string as its own text, anything else as JSON)
  // when it came from the main frame of an app page; else a log line.
  static bool UnwrapChannelMessage(JSCValue* envelope, std::string& text) {
    const auto member = [&](const char* name) { return jsc_value_object_get_property(envelope, name); };
    if (envelope == nullptr || !jsc_value_is_object(envelope)) return false;
    JSCValue* top = member("top");
    JSCValue* href = member("href");
    JSCValue* body = member("body");
    const bool isTop = top && jsc_value_is_boolean(top) && jsc_value_to_boolean(top);
    const std::string from = JsonTextOf(href, true);
    const std::string bodyText = JsonTextOf(body, true);
    for (JSCValue* v : {top, href, body})
      if (v) g_object_unref(v);
    if (!isTop || !IsAppAddress(from.c_str()) || from == "about:blank") {
      Logger::Instance().Printf("WebView: message from %s %s dropped", isTop ? "a page at" : "a frame at",
                                from.c_str());
      return false;
    }
    nlohmann::json parsed = nlohmann::json::parse(bodyText, nullptr, false);
    if (!parsed.is_object()) return false;
    if (const auto s = parsed.find("s"); s != parsed.end() && s->is_string()) {
      text = s->get<std::string>();
    } else if (const auto v = parsed.find("v"); v != parsed.end()) {
      text = v->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } else {
      return false;
    }
    return true;
  }

  // WebKit reports a load finished once the document is parsed, which can be
  // before the page's module script has run (the document still
  // "interactive", DOMContentLoaded not yet sent). What the host sends at
  // once then finds none of the page's functions and fails; as a rule it
  // lands after the page's scripts, queued behind them. So the host is told
  // at once, and a wait in our own world (page scripts cannot answer there)
  // hears when DOMContentLoaded is over: if a script failed before, the host
  // is told again and sends the whole state again.
  static constexpr const char* kAwaitScriptsRun = R"JS(var nav = performance.getEntriesByType('navigation')[0];
if (document.readyState === 'complete' || (nav && nav.domContentLoadedEventEnd > 0)) return true;
return new Promise(function (done) {
  document.addEventListener('DOMContentLoaded', function () { setTimeout(function () { done(true); }, 0); }, {once: true});
  setTimeout(function () { done(false); }, 5000);
});)JS";

  // What a script's completion needs to tell a failure before the page's scripts ran.
  struct ScriptCall {
    GtkWebView* view;
    uint64_t load;
    kit::ScriptCompletion completion;
  };

  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    auto* view = static_cast<GtkWebView*>(self);
    if (event == WEBKIT_LOAD_STARTED) {
      // A navigation of the page's own (a reload) is a load as well.
      view->mLoading = true;
      ++view->mLoadNumber;
      return;
    }
    if (event != WEBKIT_LOAD_FINISHED) return;
    view->mLoading = false;
    view->mScriptsRan = false;
    view->mEarlyFailure = false;
    webkit_web_view_call_async_javascript_function(view->mView, kAwaitScriptsRun, -1, nullptr, kChannelWorld, nullptr,
                                                   view->mCancel, &OnScriptsRun,
                                                   new ScriptCall{view, view->mLoadNumber, {}});
    view->mClient.OnWebContentLoaded();
  }

  static void OnScriptsRun(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    if (error) g_error_free(error);
    if (value) g_object_unref(value);
    // A cancelled wait belongs to a view that is gone; a later load waits on its own.
    GtkWebView* view = call->view;
    if (cancelled || call->load != view->mLoadNumber) return;
    view->mScriptsRan = true;
    if (!view->mEarlyFailure) return;
    Logger::Instance().Printf("WebView: scripts sent before the page's own had run failed; the page is loaded again for the host");
    view->mClient.OnWebContentLoaded();
  }

  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer self) {
    // A failed load still ends in WEBKIT_LOAD_FINISHED; scripts are taken
    // again from there.
    (void)self;
    Logger::Instance().Printf("WebView: loading %s failed (%s)", uri ? uri : "", error ? error->message : "");
    return FALSE;
  }

  static void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
    const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "over its memory limit"
                                                                           : "ended by the program";
    Logger::Instance().Printf("WebView: the web process ended (%s)", why);
    static_cast<GtkWebView*>(self)->mClient.OnWebProcessEnded();
  }

  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && IsAppAddress(uri)) return FALSE;
    Logger::Instance().Printf("WebView: navigation to %s refused", uri ? uri : "(none)");
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  static void OnScriptDone(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    const bool failed = error && error->domain == WEBKIT_JAVASCRIPT_ERROR;
    if (error) g_error_free(error);
    // A cancelled script belongs to a view that is gone: nothing is called.
    if (cancelled) {
      if (value) g_object_unref(value);
      return;
    }
    GtkWebView* view = call->view;
    if (failed && call->load == view->mLoadNumber && !view->mScriptsRan) view->mEarlyFailure = true;
    if (call->completion) {
      const std::string text = JsonTextOf(value, false);
      call->completion(value && !text.empty() ? text.c_str() : nullptr);
    }
    if (value) g_object_unref(value);
  }

  void ReleaseStarter() {
    if (mStarter == nullptr) return;
    gtk_widget_destroy(GTK_WIDGET(mStarter));
    g_object_unref(mStarter);
    mStarter = nullptr;
  }

  kit::WebViewClient& mClient;
  WebKitWebView* mView = nullptr;
  // StartWebProcess's view, kept while this one lives. Closing it once this
  // view's page had loaded was tried: the empty page's end then took the web
  // process's time from the editor's first frames (its pixels came about
  // 90 ms later).
  WebKitWebView* mStarter = nullptr;
  WebKitUserContentManager* mContent = nullptr;
  GCancellable* mCancel = nullptr;
  gulong mHandlers[6] = {};
  bool mLoading = false;      // from a load's start to its end
  uint64_t mLoadNumber = 0;   // the load a script or a wait belongs to
  bool mScriptsRan = false;   // the page's own scripts have run (this load)
  bool mEarlyFailure = false; // a script of ours failed before they had
};

}  // namespace

void PrepareWebProcessEnvironment() {
  if (!HasRenderNode()) {
    // Without a GPU, compositing renders through a software GL and then
    // copies into our window: measured under a virtual X server, the page's
    // first paint came 6 to 20 s after attaching, against 5 to 6 s drawn
    // without it, and the web process took twice the CPU while notes
    // played. A setting of the user's own stays.
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", /*overwrite=*/0);
  }
  // JavaScriptCore's optimising compiler (DFG) takes a function once it has
  // run about a thousand times: the editor's first render reaches that for
  // hundreds of functions that run only then, and their compiles took about
  // 280 ms of processor on threads of their own while the editor started,
  // which a machine of two cores took from the page and the program. Later,
  // only code that stays hot is optimised; playing, the web process used as
  // much processor as before. The user's own settings stay.
  for (const char* threshold :
       {"JSC_thresholdForOptimizeAfterWarmUp", "JSC_thresholdForOptimizeAfterLongWarmUp", "JSC_thresholdForOptimizeSoon"})
    setenv(threshold, kOptimiseAfter, /*overwrite=*/0);
  if (getenv("MESA_SHADER_CACHE_DIR") != nullptr) return;
  // Mesa keeps its "mesa_shader_cache" inside this folder, which it does not
  // make itself; without it no cache is kept.
  const fs::path mesa = platform::CacheFolder("Kelvorin").path;
  std::error_code ec;
  fs::create_directories(mesa, ec);
  setenv("MESA_SHADER_CACHE_DIR", mesa.c_str(), /*overwrite=*/0);
}

void StartWebProcess() {
  if (StarterView() != nullptr) return;
  // A view that is never shown, on an empty page: WebKit starts a web
  // process for it at once, and the first editor view is made related to it.
  WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", AppContext(), nullptr));
  g_object_ref_sink(view);
  webkit_web_view_load_uri(view, "about:blank");
  StarterView() = view;
}

void StartNetworkProcess() {
  // Any request that needs the network process starts it; a name the
  // resolver answers from the hosts file sends nothing out.
  webkit_web_context_prefetch_dns(AppContext(), "localhost");
}

std::unique_ptr<kit::WebView> MakeGtkWebView(kit::NativeWindow* parent, kit::WebViewClient& client) {
  if (parent == nullptr) return nullptr;
  auto* widget = static_cast<GtkWidget*>(parent->GetToolkitHandle());
  if (widget == nullptr || !GTK_IS_CONTAINER(widget)) return nullptr;
  return std::make_unique<GtkWebView>(GTK_CONTAINER(widget), client);
}

}  // namespace vzor::gtk
