#pragma once
// A virtual X server of the test's own: `Xvfb -displayfd` picks a free
// display; one screen of 3200 x 2400 x 24, no TCP. Stopped by its PID when
// the fixture goes. Tests of real windows skip when Xvfb is not installed.

#include <memory>
#include <string>

#include "support/child_process.h"
#include "support/temp_env.h"

namespace testsupport {

class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  static bool Available();
  bool Running() const { return !name_.empty(); }
  // ":N"
  const std::string& Name() const { return name_; }
  const std::string& Error() const { return error_; }
  pid_t ServerPid() const { return server_ ? server_->Pid() : -1; }

 private:
  TempDir dir_;
  std::unique_ptr<ChildProcess> server_;
  std::string name_;
  std::string error_;
};

}  // namespace testsupport
