// The standalone program's entry: the single-instance rule, the toolkit, the
// host with its plug-in (which writes the developer dumps and ends the
// process when VZOR_DUMP_* asks for them), the command line, settings and
// devices, the main window, and the loop.

#include <clocale>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include <gtk/gtk.h>

#include "common/log.h"
#include "platform/gtk/gtk_timer.h"
#include "platform/gtk/gtk_web_view.h"
#include "platform/single_instance.h"
#include "standalone/program/app_host.h"
#include "standalone/program/command_line.h"
#include "standalone/program/main_program.h"

int main(int argc, char** argv) {
  auto& log = vzor::Logger::Instance();
  // A dump run or a screenshot run does its work whether or not the program
  // is open, so it takes no part in the instance rule.
  const bool exempt = HasDumpRequest() || !ParseCommandLine(argc, argv).screenshotPath.empty();
  vzor::platform::SingleInstance instance;
  if (!exempt) {
    switch (instance.Acquire()) {
      case vzor::platform::SingleInstance::State::kOtherRunning:
        // Not into the log: opening it would move the running instance's
        // log aside.
        if (!instance.SendActivate()) std::fprintf(stderr, "Kelvorin: the running instance did not answer\n");
        return 0;
      case vzor::platform::SingleInstance::State::kUnavailable:
        log.Printf("Standalone: no single-instance check (%s)", instance.Reason().c_str());
        break;
      case vzor::platform::SingleInstance::State::kFirst:
        break;
    }
  }

  // Before any thread exists: the web processes inherit it.
  vzor::gtk::PrepareWebProcessEnvironment();
  const bool display = gtk_init_check(&argc, &argv);
  // Every number the program prints keeps its "." in any user locale.
  std::setlocale(LC_NUMERIC, "C");

  std::unique_ptr<MainProgram> program;
  try {
    std::unique_ptr<IPlugAPPHost> host = IPlugAPPHost::Create();
    if (!display) {
      std::fprintf(stderr, "Kelvorin: cannot open the display\n");
      log.Printf("Kelvorin: cannot open the display");
      return 1;
    }
    const CommandLine line = ParseCommandLine(argc, argv);
    host->SetScreenshotPath(line.screenshotPath);
    host->SetNoIO(line.noIO || !line.screenshotPath.empty());
    host->SetIdleTimerFactory(vzor::gtk::MakeMainLoopTimer);
    // Before the main window exists a box has no owner.
    host->SetMessageSink([](const std::string& title, const std::string& text) {
      GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                              text.c_str());
      gtk_window_set_title(GTK_WINDOW(box), title.c_str());
      gtk_dialog_run(GTK_DIALOG(box));
      gtk_widget_destroy(box);
    });
    host->Init();
    host->InitAudio();
    program = std::make_unique<MainProgram>(std::move(host), instance);
    program->Start();
  } catch (const std::exception& e) {
    log.Printf("Standalone: start-up failed (%s)", e.what());
    // Torn down here, in order, rather than by the exit handler.
    program.reset();
    return 1;
  }
  gtk_main();
  const int code = program->ExitCode();
  program.reset();
  return code;
}
