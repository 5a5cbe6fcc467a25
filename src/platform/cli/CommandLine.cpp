// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/cli/CommandLine.h"

#include <cstring>

namespace platform::cli {

namespace {

// Parses command-line arguments against an option table and formats help text from the same table.
// parseArguments walks argv once, sorting each argument into operands or (option, value) pairs and
// stopping at the first usage error. byName and byLetter look up long and short forms. helpText
// lines the option column up at a fixed width.
const Option* byName(std::span<const Option> table, const std::string& name) {
  for (const Option& o : table) {
    if (name == o.name) return &o;
  }
  return nullptr;
}

// Options whose letter is 0 have no short form and are never matched.
const Option* byLetter(std::span<const Option> table, char letter) {
  for (const Option& o : table) {
    if (o.letter != 0 && o.letter == letter) return &o;
  }
  return nullptr;
}

}  // namespace

bool parseArguments(int argc, char** argv, int first, std::span<const Option> table, Parsed& out, std::string& error) {
  bool optionsEnded = false;
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    // Empty arguments, a lone "-", anything not starting with '-', and everything after "--"
    // become operands.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      out.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const Option* option = nullptr;
    std::string shown;
    std::string value;
    bool hasValue = false;
    // Example: "--speed=4" gives shown "--speed", the lookup name "speed", and the value "4";
    // shown keeps the dashes for messages.
    if (arg[1] == '-') {
      const auto equals = arg.find('=');
      shown = arg.substr(0, equals);
      option = byName(table, shown.substr(2));
      if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
        hasValue = true;
      }
    } else if (arg.size() == 2) {
      shown = arg;
      option = byLetter(table, arg[1]);
    }
    if (option == nullptr) {
      error = "unknown option " + (shown.empty() ? arg : shown);
      return false;
    }
    if (option->value == nullptr && hasValue) {
      error = shown + " takes no value";
      return false;
    }
    if (option->value != nullptr && !hasValue) {
      if (i + 1 >= argc) {
        error = shown + " needs a value (" + option->value + ")";
        return false;
      }
      // The next argument is taken as the value even if it starts with '-'; for example, "-o -x"
      // gives the value "-x".
      value = argv[++i];
    }
    out.options.emplace_back(option, value);
  }
  return true;
}

std::string helpText(const std::string& usage, std::span<const Option> table, std::span<const ExitStatus> statuses) {
  constexpr std::size_t kColumn = 26;
  std::string text = usage + "\noptions:\n";
  for (const Option& o : table) {
    std::string left = "  ";
    left += o.letter != 0 ? std::string("-") + o.letter + ", " : std::string("    ");
    left += std::string("--") + o.name;
    if (o.value != nullptr) left += std::string("=") + o.value;
    // Example: "  -v, --verbose" is 15 characters, so 11 spaces pad it to column 26; labels that
    // are too long get two spaces instead.
    left += left.size() + 2 <= kColumn ? std::string(kColumn - left.size(), ' ') : std::string("  ");
    text += left + o.help + "\n";
  }
  text += "\nexit status:\n";
  for (const ExitStatus& s : statuses) {
    std::string number = std::to_string(s.status);
    // Status numbers are padded to a width of five, with at least one space after them.
    text += "  " + number + std::string(number.size() < 5 ? 5 - number.size() : 1, ' ') + s.meaning + "\n";
  }
  return text;
}

}  // namespace platform::cli
