// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProbeCommand.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace probetest {

std::string binDir() {
  const char* bin = std::getenv("QUELDA_BIN_DIR");
  // Falls back to the current directory when QUELDA_BIN_DIR is unset.
  return bin != nullptr ? bin : ".";
}

std::string probe() { return binDir() + "/quelda-probe"; }

// Returns the raw std::system status, not the exit code, so callers only test it against zero.
int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

bool haveTool(const char* name) { return run(std::string("command -v ") + name) == 0; }

std::string capture(const std::string& command) {
  std::string out;
  // pclose is the deleter, so the pipe is closed on return; if popen fails the output is empty.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
  return out;
}

}  // namespace probetest
