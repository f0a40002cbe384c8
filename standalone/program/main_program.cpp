#include "standalone/program/main_program.h"

#include <dirent.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cstdio>

#include "common/log.h"
#include "editor/clipboard.h"
#include "editor/file_dialog.h"
#include "editor/page_messages.h"
#include "platform/gtk/gtk_web_view.h"
#include "presets/factory_presets.h"
#include "presets/preset_library.h"
#include "standalone/program/preferences_dialog.h"
#include "standalone/program/preferences_host.h"

namespace {

// The page reports the editor drawn with the host's state; a cold start on a
// heavily loaded machine has taken well over a minute to get there. Without
// the report by then, no picture is written.
constexpr guint kScreenshotLimitMs = 180000;
// After the report, the picture is read once GTK has drawn the window again,
// and read again every 200 ms while it still shows one flat colour.
constexpr guint kScreenshotRetryMs = 200;

}  // namespace

MainProgram::MainProgram(std::unique_ptr<IPlugAPPHost> host, vzor::platform::SingleInstance& instance)
    : mHost(std::move(host)), mInstance(instance) {}

MainProgram::~MainProgram() { Destroy(); }

void MainProgram::ViewClient::OnWebContentLoaded() {
  if (target) target->OnWebContentLoaded();
  mProgram.OnPageLoaded();
}

void MainProgram::ViewClient::OnMessageFromWebView(const char* jsonText) {
  const bool drawn = jsonText != nullptr && vzor::IsEditorDrawnMessage(jsonText);
  if (target) target->OnMessageFromWebView(jsonText);
  if (drawn) mProgram.OnEditorDrawn();
}

void MainProgram::ViewClient::OnWebProcessEnded() {
  if (target) target->OnWebProcessEnded();
  if (mProgram.mScreenshotWaiting) mProgram.FailScreenshot("the editor's web process ended before the editor was drawn");
}

void MainProgram::Start() {
  // A first start copies the factory library, hundreds of files, which the
  // page's first library listing would wait for on the UI thread while the
  // window shows only the splash: it runs beside the web process's start
  // instead, and the listing waits only for what is left of it.
  mFactorySync = std::thread([] {
    const vzor::LibraryRoots roots = vzor::PresetLibrary::Roots();
    if (DIR* dir = ::opendir(roots.root.c_str())) {
      ::closedir(dir);
      vzor::FactoryPresets::SyncOnce(roots);
    }
  });
  kit::Plugin& plug = mHost->GetPlug();
  vzor::gtk::MainWindow::Events events;
  events.preferences = [this] { ShowPreferences(); };
  events.quit = [this] { RequestEnd(); };
  events.close = [this] { RequestEnd(); };
  events.clientResized = [this](int width, int height) {
    if (mHost) mHost->GetPlug().OnParentWindowResize(width, height);
  };
  mWindow = std::make_unique<vzor::gtk::MainWindow>("Kelvorin", std::move(events));
  mWindow->SetClientLimits(plug.GetMinWidth(), plug.GetMinHeight(), plug.GetMaxWidth(), plug.GetMaxHeight());

  plug.SetWebViewFactory([this](kit::NativeWindow* parent, kit::WebViewClient& client) {
    mViewClient.target = &client;
    return vzor::gtk::MakeGtkWebView(parent, mViewClient);
  });
  plug.SetKeyDelivery(&mKeyDelivery);
  vzor::Clipboard::Install(&mClipboard);
  vzor::FileDialog::Install(&mFileDialogs);
  mHost->OpenEditor(mWindow.get());
  mWindow->ShowCentred(plug.GetEditorWidth(), plug.GetEditorHeight());
  vzor::Logger::Instance().Printf("Standalone: main window shown (editor %dx%d)", plug.GetEditorWidth(),
                                  plug.GetEditorHeight());
  // Messages and the device notice go beside the window from now on: the
  // editor plays and the idle work reconnects while they are shown.
  mHost->SetMessageSink([this](const std::string& title, const std::string& text) { ShowMessage(title, text); });
  mHost->SetNoticeSink([this](const std::string& title, const std::string& text) { ShowNotice(title, text); });

  if (!mHost->ScreenshotPath().empty()) {
    mScreenshotWaiting = true;
    mScreenshotLimitSource = g_timeout_add(kScreenshotLimitMs, +[](gpointer self) -> gboolean {
      auto* program = static_cast<MainProgram*>(self);
      program->mScreenshotLimitSource = 0;
      program->FailScreenshot(program->mScreenshotWaiting ? "the editor did not report itself drawn in time"
                                                          : "the window still showed one flat colour");
      return G_SOURCE_REMOVE;
    }, this);
  }
  if (mInstance.ListenFd() >= 0) {
    mActivationSource = g_unix_fd_add(mInstance.ListenFd(), G_IO_IN, +[](int, GIOCondition, gpointer self) -> gboolean {
      auto* program = static_cast<MainProgram*>(self);
      if (program->mInstance.AcceptActivation() && program->mWindow) {
        vzor::Logger::Instance().Printf("Standalone: activated by a second start");
        gtk_window_present(GTK_WINDOW(program->mWindow->Toplevel()));
      }
      return G_SOURCE_CONTINUE;
    }, this);
  }
}

namespace {

// A box beside the main window that nothing waits for: its OK closes it.
// The first paragraph is the box's headline, the rest its explanation.
GtkWidget* MakeBox(GtkWindow* parent, const std::string& title) {
  GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK,
                                          nullptr);
  gtk_window_set_title(GTK_WINDOW(box), title.c_str());
  g_signal_connect(box, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  return box;
}

void SetBoxText(GtkWidget* box, const std::string& text) {
  const size_t cut = text.find("\n\n");
  const std::string head = text.substr(0, cut), rest = cut == std::string::npos ? "" : text.substr(cut + 2);
  g_object_set(box, "text", head.c_str(), "secondary-text", rest.empty() ? nullptr : rest.c_str(), nullptr);
}

}  // namespace

void MainProgram::ShowMessage(const std::string& title, const std::string& text) {
  GtkWidget* box = MakeBox(mWindow ? GTK_WINDOW(mWindow->Toplevel()) : nullptr, title);
  SetBoxText(box, text);
  gtk_widget_show(box);
}

void MainProgram::ShowNotice(const std::string& title, const std::string& text) {
  if (text.empty()) {
    // Solved: the box goes by itself.
    if (mNotice) gtk_widget_destroy(mNotice);
    return;
  }
  if (!mNotice) {
    mNotice = MakeBox(mWindow ? GTK_WINDOW(mWindow->Toplevel()) : nullptr, title);
    g_signal_connect(mNotice, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
      static_cast<MainProgram*>(self)->mNotice = nullptr;
    }), this);
  }
  SetBoxText(mNotice, text);
  gtk_window_set_title(GTK_WINDOW(mNotice), title.c_str());
  gtk_widget_show(mNotice);
}

void MainProgram::OnPageLoaded() { vzor::Logger::Instance().Printf("Standalone: page loaded"); }

void MainProgram::OnEditorDrawn() {
  vzor::Logger::Instance().Printf("Standalone: editor drawn");
  if (!mScreenshotWaiting || !mWindow) return;
  mScreenshotWaiting = false;
  // The report left the page once its frame was drawn; the window shows it
  // after GTK's next paint.
  mWindow->AfterNextPaint([this] { ScheduleScreenshot(0); });
}

void MainProgram::ScheduleScreenshot(guint delayMs) {
  if (mScreenshotSource != 0) g_source_remove(mScreenshotSource);
  mScreenshotSource = g_timeout_add(delayMs, +[](gpointer self) -> gboolean {
    auto* program = static_cast<MainProgram*>(self);
    program->mScreenshotSource = 0;
    program->TakeScreenshotAndEnd();
    return G_SOURCE_REMOVE;
  }, this);
}

void MainProgram::TakeScreenshotAndEnd() {
  if (!mWindow || !mHost) return;
  std::vector<unsigned char> rgba;
  int width = 0, height = 0;
  if (!mWindow->CaptureClient(rgba, width, height) || vzor::gtk::MainWindow::IsOneColour(rgba)) {
    ScheduleScreenshot(kScreenshotRetryMs);  // until the limit
    return;
  }
  if (!vzor::gtk::WritePngRgba(mHost->ScreenshotPath(), rgba.data(), width, height))
    return FailScreenshot("the file could not be written");
  vzor::Logger::Instance().Printf("Standalone: screenshot written to %s", mHost->ScreenshotPath().c_str());
  RequestEnd();
}

void MainProgram::FailScreenshot(const char* why) {
  mScreenshotWaiting = false;
  const std::string path = mHost ? mHost->ScreenshotPath() : std::string();
  std::fprintf(stderr, "Kelvorin: no screenshot written to %s: %s\n", path.c_str(), why);
  vzor::Logger::Instance().Printf("Standalone: no screenshot written to %s: %s", path.c_str(), why);
  mExitCode = 1;
  RequestEnd();
}

void MainProgram::ShowPreferences() {
  if (!mHost || mPreferencesOpen) return;
  mPreferencesOpen = true;
  AppHostPreferences host(*mHost);
  vzor::Logger::Instance().Printf("Standalone: Preferences opened");
  const bool ok = RunPreferencesDialog(mWindow ? GTK_WINDOW(mWindow->Toplevel()) : nullptr, host,
                                       [](PreferencesWidgets& w, vzor::PreferencesModel&) {
    auto text = [](GtkComboBoxText* c) {
      gchar* t = gtk_combo_box_text_get_active_text(c);
      std::string s = t ? t : "";
      g_free(t);
      return s;
    };
    auto fixed = [](GtkComboBoxText* c) { return gtk_widget_get_sensitive(GTK_WIDGET(c)) ? "" : " (fixed)"; };
    vzor::Logger::Instance().Printf(
        "Standalone: Preferences shows driver '%s', output device '%s', buffer '%s'%s, rate '%s'%s",
        text(w.driver).c_str(), text(w.outputDevice).c_str(), text(w.bufferSize).c_str(), fixed(w.bufferSize),
        text(w.sampleRate).c_str(), fixed(w.sampleRate));
  });
  if (ok && mHost) mHost->SaveSettings();
  vzor::Logger::Instance().Printf("Standalone: Preferences closed (%s)", ok ? "OK" : "Cancel");
  mPreferencesOpen = false;
}

void MainProgram::RequestEnd() {
  // Torn down from the loop, not from inside the window's own signal.
  if (mEndSource != 0) return;
  mEndSource = g_idle_add(+[](gpointer self) -> gboolean {
    auto* program = static_cast<MainProgram*>(self);
    program->mEndSource = 0;
    program->Destroy();
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }, this);
}

void MainProgram::Destroy() {
  for (unsigned* source : {&mActivationSource, &mScreenshotSource, &mScreenshotLimitSource, &mEndSource}) {
    if (*source != 0) g_source_remove(*source);
    *source = 0;
  }
  if (mHost) {
    mHost->SetNoticeSink(nullptr);
    mHost->SetMessageSink(nullptr);
    mHost->CloseEditor();
    mHost->GetPlug().SetWebViewFactory(nullptr);
    mHost->GetPlug().SetKeyDelivery(nullptr);
  }
  vzor::Clipboard::Install(nullptr);
  vzor::FileDialog::Install(nullptr);
  if (mNotice) gtk_widget_destroy(mNotice);
  mWindow.reset();
  if (mFactorySync.joinable()) mFactorySync.join();
  // The host stops the idle timer, closes the devices and deletes the
  // plug-in last.
  mHost.reset();
}
