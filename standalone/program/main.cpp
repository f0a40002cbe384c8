// The standalone program's entry: the single-instance rule, the toolkit, the
// host with its plug-in (which writes the developer dumps and ends the
// process when VZOR_DUMP_* asks for them), the command line, settings and
// devices, the main window, and the loop.

#include <clocale>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

#include "common/log.h"
#include "platform/gtk/gtk_timer.h"
#include "platform/gtk/gtk_web_view.h"
#include "platform/single_instance.h"
#include "standalone/program/app_host.h"
#include "standalone/program/command_line.h"
#include "standalone/program/main_program.h"

int main(int argc, char** argv) {
  // A write to a peer that went away (a JACK server that stopped) fails
  // with EPIPE instead of ending the program.
  std::signal(SIGPIPE, SIG_IGN);
  auto& log = vzor::Logger::Instance();
  // A dump run or a screenshot run does its work whether or not the program
  // is open, so it takes no part in the instance rule.
  const bool dumpRun = HasDumpRequest();
  const bool exempt = dumpRun || !ParseCommandLine(argc, argv).screenshotPath.empty();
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
  // A dump run ends before any page.
  if (!dumpRun) vzor::gtk::StartNetworkProcess();
  const bool display = gtk_init_check(&argc, &argv);
  if (display && !dumpRun) vzor::gtk::StartWebProcess();
  // Every number the program prints keeps its "." in any user locale.
  std::setlocale(LC_NUMERIC, "C");

  std::unique_ptr<MainProgram> program;
  // Ctrl+C in a terminal or a session's SIGTERM ends the program the way
  // File > Quit does, so the editor's state is saved as on any close. Caught
  // from here on, before anything can wait: one that comes while the
  // program starts is carried out once it runs.
  struct EndRequest {
    MainProgram* running = nullptr;
    bool pending = false;
  } end;
  std::vector<guint> signalSources;
  for (const int signal : {SIGINT, SIGTERM}) {
    signalSources.push_back(g_unix_signal_add(signal, +[](gpointer data) -> gboolean {
      auto* request = static_cast<EndRequest*>(data);
      if (request->running) request->running->RequestEnd();
      else request->pending = true;
      return G_SOURCE_CONTINUE;
    }, &end));
  }
  const auto removeSignalSources = [&] {
    for (const guint source : signalSources) g_source_remove(source);
  };
  // Messages before the main window exists are shown beside it once it does.
  std::vector<std::pair<std::string, std::string>> early;
  try {
    std::unique_ptr<IPlugAPPHost> host = IPlugAPPHost::Create();
    if (!display) {
      std::fprintf(stderr, "Kelvorin: cannot open the display\n");
      log.Printf("Kelvorin: cannot open the display");
      removeSignalSources();
      return 1;
    }
    const CommandLine line = ParseCommandLine(argc, argv);
    host->SetScreenshotPath(line.screenshotPath);
    host->SetNoIO(line.noIO || !line.screenshotPath.empty());
    host->SetIdleTimerFactory(vzor::gtk::MakeMainLoopTimer);
    host->SetMessageSink([&early](const std::string& title, const std::string& text) { early.emplace_back(title, text); });
    host->Init();
    // A device that cannot start is told beside the window (the host keeps
    // the notice); nothing here waits for the user.
    host->InitAudio();
    program = std::make_unique<MainProgram>(std::move(host), instance);
    program->Start();
    for (const auto& [title, text] : early) program->ShowMessage(title, text);
    end.running = program.get();
    if (end.pending) program->RequestEnd();
  } catch (const std::exception& e) {
    log.Printf("Standalone: start-up failed (%s)", e.what());
    // Torn down here, in order, rather than by the exit handler.
    end.running = nullptr;
    program.reset();
    removeSignalSources();
    return 1;
  }
  gtk_main();
  const int code = program->ExitCode();
  end.running = nullptr;
  program.reset();
  removeSignalSources();
  return code;
}
