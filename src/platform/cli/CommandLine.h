// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace platform::cli {

// One option of a program: its table is both what the parser accepts and
// what --help prints, so the two cannot drift apart.
struct Option {
  const char* name;   // long name, without the dashes
  char letter;        // short form, 0 for none
  const char* value;  // name of its value for --help; nullptr for a switch
  const char* help;   // what it does, one line
};

struct ExitStatus {
  int status;
  const char* meaning;
};

struct Parsed {
  std::vector<std::pair<const Option*, std::string>> options;  // in command-line order
  std::vector<std::string> operands;
};

// The conventions of the GNU tools: "--name=value" and "--name value",
// "-l value", "--" ends the options, a lone "-" is an operand. Arguments from
// index `first` on are read. False with a one-line message on a usage error.
bool parseArguments(int argc, char** argv, int first, std::span<const Option> table, Parsed& out, std::string& error);

// The usage lines, then one line per option saying what it does, then the
// exit statuses.
std::string helpText(const std::string& usage, std::span<const Option> table, std::span<const ExitStatus> statuses);

}  // namespace platform::cli
