// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform {

// --help (or -h) prints the usage on standard output and --version the
// program's name, version and licence; either ends the program, with status 0
// (1 when standard output cannot be written). Returns that status when one of them is on the command line (the first
// one given wins), -1 when neither is.
int answerHelpOrVersion(int argc, char** argv, const char* program, const char* version, const char* usage);

}  // namespace platform
