#pragma once
// The editor's web view on WebKitGTK 4.1.
//
// - The page's channel is the script message handler "callback"
//   (window.webkit.messageHandlers.callback.postMessage): an object arrives as
//   its JSON text, a string as its own text. Only messages of the main frame
//   of an app page are heard; others are dropped with a log line.
// - Scripts evaluated while a page loads are dropped.
// - LoadFile serves the file's folder under kelvorin://app/<name>: only
//   regular files directly inside that folder; names with "/", "..", a NUL,
//   and links that lead out of the folder are refused. A relative path is
//   taken beside the program file.
// - Navigation away from kelvorin://app and new windows are refused; links go
//   through the page's own "open" message.
// - WebKit keeps its data and cache in the program's data and cache folders,
//   so it writes nothing into the user's general folders. No web inspector.
//
// UI thread only.

#include <memory>

#include "kit/native_window.h"
#include "kit/web_view.h"

namespace vzor::gtk {

// A kit::WebViewFactory: the view is placed in the parent's toolkit handle (a
// GtkContainer). nullptr without a parent or a container.
std::unique_ptr<kit::WebView> MakeGtkWebView(kit::NativeWindow* parent, kit::WebViewClient& client);

// Prepares what the web processes inherit: without a GPU render node,
// WebKit's compositing mode is off (unless the user set it); the GL shader
// cache that the web process's Mesa keeps goes into the program's cache
// folder (unless the user chose one), so nothing lands in the user's general
// cache; JavaScriptCore optimises only code that stays hot (unless the user
// set its thresholds). Call before any thread starts: it sets environment
// variables.
void PrepareWebProcessEnvironment();

// Has WebKit start its network process now, before the toolkit is up. Every
// page needs it, and it takes a few hundred milliseconds of processor to
// start: begun here, it runs beside the toolkit's and the program's own
// start instead of beside the web process's. Call after
// PrepareWebProcessEnvironment.
void StartNetworkProcess();

// Has WebKit start a web process now, once the toolkit is up, for the first
// view MakeGtkWebView makes: the process links and sets itself up (a few
// hundred milliseconds of processor) while the program makes its window,
// instead of after the view has asked for its page.
void StartWebProcess();

// The origin that LoadFile serves and LoadHTML uses as the base address.
inline constexpr const char* kAppOrigin = "kelvorin://app/";

}  // namespace vzor::gtk
