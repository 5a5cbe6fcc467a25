// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/cli/StandardOptions.h"
#include "ui/CVeltoApp.h"

namespace {
#define QUELDA_TEXT(x) #x
#define QUELDA_NUMBER(x) QUELDA_TEXT(x)
constexpr const char* kVersion =
    QUELDA_NUMBER(QUELDA_VERSION_MAJOR) "." QUELDA_NUMBER(QUELDA_VERSION_MINOR) "." QUELDA_NUMBER(QUELDA_VERSION_PATCH);

constexpr const char* kUsage =
    "usage: quelda [--play | --pause | --play-pause] [--debug] [FILE|FOLDER|PLAYLIST...]\n"
    "       quelda --help | --version\n";
}  // namespace

int main(int argc, char** argv) {
  // Answered before Qt starts, so they work without a display.
  if (const int status = platform::answerHelpOrVersion(argc, argv, "quelda", kVersion, kUsage); status >= 0) {
    return status;
  }
  CVeltoApp app(argc, argv);
  return app.run();
}
