// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/cli/StandardOptions.h"

#include <cstdio>
#include <cstring>

namespace platform {

// Scans the arguments for --help, -h or --version before any other parsing, and stops at "--". It
// prints the usage or the name-and-version line and returns the exit status, or returns -1 so that
// normal parsing continues.
int answerHelpOrVersion(int argc, char** argv, const char* program, const char* version, const char* usage) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) break;  // a file may be named --help
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(usage, stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s %s\nLicense GPL-3.0-or-later\n", program, version);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
  }
  return -1;
}

}  // namespace platform
