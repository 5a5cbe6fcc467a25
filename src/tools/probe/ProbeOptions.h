// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace probe {

enum class Command { Info, Decode, Host };
enum class DsdMode { Native, Dop };

struct ProbeOptions {
  Command command = Command::Info;
  std::string file;                // the first file
  std::vector<std::string> files;  // every file (host)
  std::string output;
  int bits = 0;                // 0: the source's own width (24 for DoP)
  std::optional<DsdMode> dsd;  // unset: native for DSD sources
  double start = 0.0;
  bool ram = false;
  int block = 0;  // 0: the default block of the output mode
  bool quiet = false;
  bool verbose = false;
};

// Parses argv; on failure returns nothing and sets error to a one-line message.
std::optional<ProbeOptions> parseOptions(int argc, char** argv, std::string& error);

// The usage lines, one line per option and the exit statuses.
const std::string& help();

}  // namespace probe
