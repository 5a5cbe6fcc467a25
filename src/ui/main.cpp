// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/cli/StandardOptions.h"
#include "ui/CVeltoApp.h"
#include "ui/InstanceClient.h"
#include "ui/InstanceServer.h"

namespace {
// Two levels are needed so the version macros expand before being stringized; QUELDA_TEXT alone
// would give the macro names themselves.
#define QUELDA_TEXT(x) #x
#define QUELDA_NUMBER(x) QUELDA_TEXT(x)
// Joined by string-literal concatenation at compile time: major 2, minor 1 and patch 0 give
// "2.1.0".
constexpr const char* kVersion =
    QUELDA_NUMBER(QUELDA_VERSION_MAJOR) "." QUELDA_NUMBER(QUELDA_VERSION_MINOR) "." QUELDA_NUMBER(QUELDA_VERSION_PATCH);

constexpr const char* kUsage =
    "usage: quelda [OPTION...] [--] [FILE|FOLDER|PLAYLIST...]\n"
    "       quelda --help | --version\n"
    "\n"
    "Files go to the running window when there is one, else a new window opens.\n"
    "  --play         start or resume playback in the running window\n"
    "  --pause        pause the running window's playback\n"
    "  --play-pause   pause when playing, else play\n"
    "  --stop         stop playback in the running window\n"
    "  --next         go to the next track\n"
    "  --previous     go to the previous track\n"
    "  --debug        print the player's debug messages on standard error\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print the version and exit\n"
    "  --             take every later argument as a file\n"
    "\n"
    "exit status:\n"
    "  0  the window ran and closed, or a running window took the files or command\n"
    "  1  no window was running and none could be opened (no display)\n";

struct Command {
  const char* option;
  const char* method;
};
// Maps each command option to the method name sent to the running window; options not listed here
// add nothing.
constexpr Command kCommands[] = {{"--play", "Play"}, {"--pause", "Pause"}, {"--play-pause", "PlayPause"},
                                 {"--stop", "Stop"}, {"--next", "Next"},   {"--previous", "Previous"}};

ui::HandOver handOverFrom(int argc, char** argv) {
  ui::HandOver message;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // After a bare "--" every argument is a path; before it, anything starting with "--" is an
    // option. "--play a.flac -- --stop" gives commands [Play] and paths [a.flac, --stop], both
    // made absolute; "--debug" adds nothing.
    if (!optionsEnded && std::strcmp(arg, "--") == 0) {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && std::strncmp(arg, "--", 2) == 0) {
      for (const Command& c : kCommands) {
        if (std::strcmp(arg, c.option) == 0) message.commands.emplace_back(c.method);
      }
      continue;
    }
    std::error_code error;
    // Made absolute against this process's working directory and normalized, so "./x/../a.flac"
    // run from /music gives /music/a.flac; if that fails the argument is sent as typed.
    const std::filesystem::path path = std::filesystem::absolute(arg, error);
    message.paths.push_back(error ? std::string(arg) : path.lexically_normal().string());
  }
  return message;
}

bool hasDisplay() {
  // Any one of these set and non-empty counts as a display, so an explicitly chosen Qt platform
  // counts even with neither X nor Wayland variable set.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before Qt starts, so they work without a display.
  if (const int status = platform::answerHelpOrVersion(argc, argv, "quelda", kVersion, kUsage); status >= 0) {
    return status;
  }
  // A running window takes files and commands over its socket; nothing of the
  // toolkit is started for that, so it needs no display either.
  const ui::HandOver message = handOverFrom(argc, argv);
  // When a running window takes the hand-over this process exits with 0 without starting the
  // toolkit; --debug only adds a note on standard error.
  if (ui::handToRunningInstance(ui::InstanceServer::defaultName().toStdString(), message)) {
    for (int i = 1; i < argc; ++i) {
      if (std::strcmp(argv[i], "--debug") == 0) std::fputs("handed over to the running window\n", stderr);
    }
    return 0;
  }
  // The text differs when commands were given, since a command with no running window has nowhere
  // to go.
  if (!hasDisplay()) {
    std::fputs(message.commands.empty()
                   ? "quelda: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)\n"
                   : "quelda: no Quelda window is running to take the command, and no display to open one "
                     "(DISPLAY and WAYLAND_DISPLAY are unset)\n",
               stderr);
    return 1;
  }
  // Only here does the toolkit start; run's result becomes the exit status.
  CVeltoApp app(argc, argv);
  return app.run();
}
