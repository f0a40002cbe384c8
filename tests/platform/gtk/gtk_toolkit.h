#pragma once
// GTK under a virtual X server of the test's own, in an isolated home, and
// the main loop pumped for a while or until a condition holds.

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "support/isolated_home.h"
#include "support/virtual_display.h"

namespace gtktest {

struct Toolkit {
  testsupport::IsolatedHome& home = testsupport::ProcessHome();
  testsupport::ScopedEnv env;
  std::unique_ptr<testsupport::VirtualDisplay> display;
  bool ready = false;
  Toolkit() {
    if (!testsupport::VirtualDisplay::Available()) return;
    display = std::make_unique<testsupport::VirtualDisplay>();
    if (!display->Running()) return;
    home.Apply(env, display->Name());
    ready = gtk_init_check(nullptr, nullptr);
  }
};

// The process's toolkit, made on first use; GTK lives until exit.
inline Toolkit& SharedToolkit() {
  static Toolkit* toolkit = new Toolkit();
  return *toolkit;
}

// Runs the main loop until done() holds or ms have passed; done()'s last value.
inline bool PumpUntil(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (done && done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done && done();
}

inline void Pump(int ms) { PumpUntil(nullptr, ms); }

}  // namespace gtktest
