/*
 * Starts an Xvfb child, waits for the display number on a pipe and turns it into the name. A
 * failure leaves the name empty and a text in error_.
 */
#include "support/virtual_display.h"

#include <poll.h>
#include <unistd.h>

#include <cstdlib>

namespace testsupport {

bool VirtualDisplay::Available() { return access("/usr/bin/Xvfb", X_OK) == 0; }

VirtualDisplay::VirtualDisplay() {
  if (!Available()) {
    error_ = "Xvfb is not installed";
    return;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    error_ = "pipe failed";
    return;
  }
  // The write end stays open across exec: Xvfb writes the display number
  // there once it accepts clients.
  server_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "3200x2400x24",
                               "-nolisten", "tcp", "-noreset"},
      CurrentEnvironment(), dir_.path(), dir_.path() / "xvfb.log");
  // With this copy closed, a server that exits leaves no writer, so read returns 0 and the wait
  // ends early.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // Each round counts as 100 ms even if data came sooner, and the number may arrive in pieces.
  for (int waited = 0; waited < 30000 && number.find('\n') == std::string::npos; waited += 100) {
    if (poll(&p, 1, 100) > 0) {
      char c[16];
      const ssize_t n = read(fds[0], c, sizeof c);
      if (n <= 0) break;
      number.append(c, static_cast<size_t>(n));
    }
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    error_ = "Xvfb did not start: " + server_->Output();
    server_.reset();
    return;
  }
  name_ = ":" + number.substr(0, number.find('\n'));
}

// Stops the server while dir_, which holds its log, still exists.
VirtualDisplay::~VirtualDisplay() { server_.reset(); }

}  // namespace testsupport
