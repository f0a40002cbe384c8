#pragma once
// The standalone program's command line, taken as the system hands it over
// (already split: a path may hold blanks). "--screenshot" takes the next
// argument when there is one; "--no-io" opens no device; everything else is
// ignored.

#include <string>

struct CommandLine {
  std::string screenshotPath;
  bool noIO = false;
};

// argv[0] is the program and is skipped.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// True when any VZOR_DUMP_* variable is set: the developer dumps run, the
// program ends and takes no part in the single-instance rule.
bool HasDumpRequest();
