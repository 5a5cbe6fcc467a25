// SPDX-License-Identifier: GPL-3.0-or-later
// quelda-probe: drives one file through its format plug-in the way the
// player does, without a device.
#include <cstdio>
#include <string>

#include "platform/cli/StandardOptions.h"
#include "tools/probe/InfoCommand.h"
#include "tools/probe/PluginTable.h"
#include "tools/probe/ProbeOptions.h"

int main(int argc, char** argv) {
  // A status of 0 or more means help or version was handled and is the exit code; a negative one
  // means go on.
  if (const int status =
          platform::answerHelpOrVersion(argc, argv, "quelda-probe", QUELDA_VERSION, probe::help().c_str());
      status >= 0) {
    return status;
  }
  std::string error;
  const auto options = probe::parseOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "quelda-probe: %s\nTry 'quelda-probe --help' for more information.\n", error.c_str());
    // Status 2 is the help table's unusable command line.
    return 2;
  }
  int code = 0;
  // Host runs through the decoder host module, so the plug-in table is loaded only for info and
  // decode.
  if (options->command == probe::Command::Host) {
    code = probe::runHost(*options, stdout);
  } else {
    probe::PluginTable plugins;
    // The number of modules loaded is not checked here.
    plugins.load(probe::programDirectory() + "plugin/");
    code = options->command == probe::Command::Info ? probe::runInfo(plugins, *options, stdout)
                                                    : probe::runDecode(plugins, *options, stdout);
  }
  std::fflush(stdout);
  return code;
}
