#pragma once
// The running program: the main window with the editor, the screenshot run,
// activation by a second start, and the orderly end (editor closed, window
// gone, idle timer stopped, host destroyed with the plug-in last, loop
// ended). UI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kit/web_view.h"
#include "platform/gtk/gtk_clipboard.h"
#include "platform/gtk/gtk_file_dialogs.h"
#include "platform/gtk/key_delivery.h"
#include "platform/gtk/main_window.h"
#include "platform/single_instance.h"
#include "standalone/program/app_host.h"

class MainProgram {
 public:
  // Takes the host; the instance (may be without a lock) is the caller's.
  MainProgram(std::unique_ptr<IPlugAPPHost> host, vzor::platform::SingleInstance& instance);
  ~MainProgram();
  MainProgram(const MainProgram&) = delete;
  MainProgram& operator=(const MainProgram&) = delete;

  // Makes and shows the window with the editor, listens for activation,
  // and shows the host's device notice beside it.
  void Start();
  // A message box beside the window; nothing waits for its answer.
  void ShowMessage(const std::string& title, const std::string& text);
  // Ends the program: window and host go, then the main loop ends.
  void RequestEnd();
  // Tears everything down now (also for an exception during start-up).
  void Destroy();
  // The process's exit code once the loop has ended: 1 when a screenshot
  // run wrote no picture, else 0.
  int ExitCode() const { return mExitCode; }

 private:
  // Forwards the web view's reports to the plug-in and tells the program
  // when the page has loaded.
  class ViewClient final : public kit::WebViewClient {
   public:
    explicit ViewClient(MainProgram& program) : mProgram(program) {}
    kit::WebViewClient* target = nullptr;
    void OnWebViewReady() override {
      if (target) target->OnWebViewReady();
    }
    void OnWebContentLoaded() override;
    void OnMessageFromWebView(const char* jsonText) override;
    void OnWebProcessEnded() override;

   private:
    MainProgram& mProgram;
  };

  void OnPageLoaded();
  void OnEditorDrawn();
  void ScheduleScreenshot(unsigned delayMs);
  void TakeScreenshotAndEnd();
  void FailScreenshot(const char* why);
  void ShowPreferences();
  // The one box of the host's device notice: shown, changed, or gone when
  // the text is empty.
  void ShowNotice(const std::string& title, const std::string& text);

  std::unique_ptr<IPlugAPPHost> mHost;
  vzor::platform::SingleInstance& mInstance;
  std::unique_ptr<vzor::gtk::MainWindow> mWindow;
  ViewClient mViewClient{*this};
  // Keys the page forwards go to the window's accelerators.
  vzor::gtk::WindowKeyDelivery mKeyDelivery;
  // The page's copy and paste go through GTK's clipboard.
  vzor::gtk::GtkClipboardService mClipboard;
  // The editor's file and folder dialogs.
  vzor::gtk::GtkFileDialogs mFileDialogs;
  unsigned mActivationSource = 0;
  unsigned mScreenshotSource = 0;
  unsigned mScreenshotLimitSource = 0;
  unsigned mEndSource = 0;
  GtkWidget* mNotice = nullptr;
  // A screenshot run waits for the page's report that the editor is drawn.
  bool mScreenshotWaiting = false;
  bool mPreferencesOpen = false;
  int mExitCode = 0;
  // Copies the factory library on a first start while the page loads.
  std::thread mFactorySync;
};
