#include "standalone/program/main_program.h"

#include <glib-unix.h>
#include <signal.h>
#include <gtk/gtk.h>

#include "common/clock.h"
#include "common/log.h"
#include "editor/clipboard.h"
#include "editor/file_dialog.h"
#include "platform/gtk/gtk_web_view.h"
#include "standalone/program/preferences_dialog.h"
#include "standalone/program/preferences_host.h"

namespace {

// 500 ms after the window is shown, counted from the page's load (WebKitGTK
// loads asynchronously), and at the latest 10 s after showing. A client area
// that shows nothing of the view yet (a cold web process paints well after
// the load) is read again every 200 ms until the latest time.
constexpr guint kScreenshotDelayMs = 500;
constexpr guint kScreenshotRetryMs = 200;
constexpr int64_t kScreenshotLatestMs = 10000;


}  // namespace

MainProgram::MainProgram(std::unique_ptr<IPlugAPPHost> host, vzor::platform::SingleInstance& instance)
    : mHost(std::move(host)), mInstance(instance) {}

MainProgram::~MainProgram() { Destroy(); }

void MainProgram::ViewClient::OnWebContentLoaded() {
  if (target) target->OnWebContentLoaded();
  mProgram.OnPageLoaded();
}

void MainProgram::Start() {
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
  // From now on a message box is owned by the main window.
  mHost->SetMessageSink([this](const std::string& title, const std::string& text) {
    GtkWidget* box = gtk_message_dialog_new(mWindow ? GTK_WINDOW(mWindow->Toplevel()) : nullptr, GTK_DIALOG_MODAL,
                                            GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), title.c_str());
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
  });
  plug.SetKeyDelivery(&mKeyDelivery);
  vzor::Clipboard::Install(&mClipboard);
  vzor::FileDialog::Install(&mFileDialogs);
  mHost->OpenEditor(mWindow.get());
  mWindow->ShowCentred(plug.GetEditorWidth(), plug.GetEditorHeight());
  vzor::Logger::Instance().Printf("Standalone: main window shown (editor %dx%d)", plug.GetEditorWidth(),
                                  plug.GetEditorHeight());

  if (!mHost->ScreenshotPath().empty()) {
    mScreenshotArmed = true;
    mScreenshotLatest = vzor::NowMs() + kScreenshotLatestMs;
    ScheduleScreenshot(static_cast<guint>(kScreenshotLatestMs));
  }
  // Ctrl+C in a terminal or a session's SIGTERM ends the program the way
  // File > Quit does, so the editor's state is saved as on any close.
  for (const int signal : {SIGINT, SIGTERM}) {
    mSignalSources.push_back(g_unix_signal_add(signal, +[](gpointer self) -> gboolean {
      static_cast<MainProgram*>(self)->RequestEnd();
      return G_SOURCE_CONTINUE;
    }, this));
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

void MainProgram::OnPageLoaded() {
  vzor::Logger::Instance().Printf("Standalone: page loaded");
  if (!mScreenshotArmed) return;
  mScreenshotArmed = false;
  ScheduleScreenshot(kScreenshotDelayMs);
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
  if (mWindow && mHost) {
    std::vector<unsigned char> rgba;
    int width = 0, height = 0;
    const bool captured = mWindow->CaptureClient(rgba, width, height);
    if ((!captured || mWindow->LooksUnpainted(rgba)) && vzor::NowMs() < mScreenshotLatest) {
      ScheduleScreenshot(kScreenshotRetryMs);
      return;
    }
    // In screenshot mode a failure is silent; the program ends all the same.
    const bool saved = captured && vzor::gtk::WritePngRgba(mHost->ScreenshotPath(), rgba.data(), width, height);
    vzor::Logger::Instance().Printf("Standalone: screenshot %s %s", saved ? "written to" : "could not be written to",
                                    mHost->ScreenshotPath().c_str());
  }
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
  for (unsigned* source : {&mActivationSource, &mScreenshotSource, &mEndSource}) {
    if (*source != 0) g_source_remove(*source);
    *source = 0;
  }
  for (const unsigned source : mSignalSources) g_source_remove(source);
  mSignalSources.clear();
  if (mHost) {
    mHost->CloseEditor();
    mHost->GetPlug().SetWebViewFactory(nullptr);
    mHost->GetPlug().SetKeyDelivery(nullptr);
  }
  vzor::Clipboard::Install(nullptr);
  vzor::FileDialog::Install(nullptr);
  mWindow.reset();
  // The host stops the idle timer, closes the devices and deletes the
  // plug-in last.
  mHost.reset();
}
