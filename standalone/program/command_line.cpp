/*
 * Stateless scans of the argument and environment arrays, usable before the toolkit starts.
 */
#include "standalone/program/command_line.h"

#include <cstring>

extern char** environ;

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--screenshot") == 0) {
      // ++i consumes the path, so one spelled "--no-io" sets no flag.
      if (i + 1 < argc) line.screenshotPath = argv[++i];
    } else if (std::strcmp(argv[i], "--no-io") == 0) {
      line.noIO = true;
    }
  }
  return line;
}

bool HasDumpRequest() {
  // Only the 10-character prefix is compared, so an empty value counts too.
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "VZOR_DUMP_", 10) == 0) return true;
  return false;
}
