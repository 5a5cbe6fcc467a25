// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/probe/ProbeOptions.h"

#include <array>
#include <cstdlib>
#include <string_view>

#include "platform/cli/CommandLine.h"

namespace probe {
namespace {

using platform::cli::ExitStatus;
using platform::cli::Option;

// Each entry: long name, short letter (0 for none), argument name (null for a flag) and help line;
// the same table drives parsing and the help text.
constexpr std::array kOptions = {
    Option{"output", 'o', "OUT", "decode, host: write the delivered samples to OUT, raw and interleaved"},
    Option{"bits", 0, "16|24|32", "decode, host: ask for samples of this width (default: the source's)"},
    Option{"dsd", 0, "native|dop", "decode, host: deliver DSD as it is or packed as DSD over PCM"},
    Option{"start", 0, "FRACTION", "decode: start at this fraction (0 to 1) of the track"},
    Option{"ram", 0, nullptr, "decode, host: load the track into memory first (Expand to RAM)"},
    Option{"block", 0, "FRAMES", "decode, host: ask for blocks of this many frames"},
    Option{"quiet", 'q', nullptr, "no progress line; errors only on standard error"},
    Option{"verbose", 'v', nullptr, "progress as plain lines on standard error, also off a terminal"},
    Option{"help", 'h', nullptr, "print this help and exit"},
    Option{"version", 0, nullptr, "print the version and licence and exit"},
};

// Listed in the help text; main returns 2 for any parse error.
constexpr std::array kStatuses = {
    ExitStatus{0, "the file was read (and decoded) to its end"},
    ExitStatus{1, "the file could not be opened, read or decoded, or OUT could not be written"},
    ExitStatus{2, "the command line was not usable"},
};

// Accepts only a whole decimal number from 0 to 1e9: "12x", "", "-1" fail. The upper bound keeps
// the cast to int in range; strtol skips leading spaces.
bool toInt(const std::string& s, int& out) {
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || end == nullptr || *end != '\0' || v < 0 || v > 1'000'000'000L) return false;
  out = static_cast<int>(v);
  return true;
}

// The negated range test also rejects NaN, since every comparison with NaN is false: "0.5" passes,
// "1.5" and "nan" fail.
bool toFraction(const std::string& s, double& out) {
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (s.empty() || end == nullptr || *end != '\0' || !(v >= 0.0 && v <= 1.0)) return false;
  out = v;
  return true;
}

}  // namespace

const std::string& help() {
  // Built once on the first call and kept, so the c_str() pointer main takes stays valid.
  static const std::string text = platform::cli::helpText(
      "usage: quelda-probe [OPTION...] info FILE\n"
      "       quelda-probe [OPTION...] decode FILE -o OUT\n"
      "       quelda-probe [OPTION...] host FILE... -o OUT\n"
      "       quelda-probe --help | --version\n"
      "\n"
      "info prints the format and tags of FILE as name=value lines; decode writes\n"
      "what its plug-in delivers to OUT, host what the decoder host delivers for\n"
      "several files in a row.\n",
      kOptions, kStatuses);
  return text;
}

std::optional<ProbeOptions> parseOptions(int argc, char** argv, std::string& error) {
  platform::cli::Parsed parsed;
  if (!platform::cli::parseArguments(argc, argv, 1, kOptions, parsed, error)) return std::nullopt;
  // The command and at least one file are needed; "info" alone fails here.
  if (parsed.operands.size() < 2) {
    error = "missing command or file";
    return std::nullopt;
  }
  ProbeOptions o;
  const std::string& command = parsed.operands[0];
  if (command == "info") {
    o.command = Command::Info;
  } else if (command == "decode") {
    o.command = Command::Decode;
  } else if (command == "host") {
    o.command = Command::Host;
  } else {
    error = "unknown command: " + command;
    return std::nullopt;
  }
  for (const auto& [option, v] : parsed.options) {
    const std::string_view name = option->name;
    // This check runs before any value is parsed, so "info --bits 99" reports the info error
    // rather than the bits error.
    if (o.command == Command::Info && name != "quiet" && name != "verbose") {
      error = "info takes no --" + std::string(name);
      return std::nullopt;
    }
    // A repeated option overwrites the earlier value: the last one given wins.
    if (name == "output") {
      o.output = v;
    } else if (name == "bits") {
      // toInt accepts any count up to 1e9; only 16, 24 and 32 pass this test.
      if (!toInt(v, o.bits) || (o.bits != 16 && o.bits != 24 && o.bits != 32)) {
        error = "--bits takes 16, 24 or 32";
        return std::nullopt;
      }
    } else if (name == "dsd") {
      if (v == "native") {
        o.dsd = DsdMode::Native;
      } else if (v == "dop") {
        o.dsd = DsdMode::Dop;
      } else {
        error = "--dsd takes native or dop";
        return std::nullopt;
      }
    } else if (name == "start") {
      if (!toFraction(v, o.start)) {
        error = "--start takes a fraction from 0 to 1";
        return std::nullopt;
      }
    } else if (name == "ram") {
      o.ram = true;
    } else if (name == "block") {
      // 1 << 22 is 4194304, the bound the message names.
      if (!toInt(v, o.block) || o.block < 1 || o.block > 1 << 22) {
        error = "--block takes a frame count from 1 to 4194304";
        return std::nullopt;
      }
    } else if (name == "quiet") {
      o.quiet = true;
    } else if (name == "verbose") {
      o.verbose = true;
    }
  }
  if (o.quiet && o.verbose) {
    error = "--quiet and --verbose contradict each other";
    return std::nullopt;
  }
  o.files.assign(parsed.operands.begin() + 1, parsed.operands.end());
  // Host takes any number of files; info and decode take exactly one.
  if (o.command != Command::Host && o.files.size() > 1) {
    error = "more than one file given";
    return std::nullopt;
  }
  // files is never empty here, since at least two operands were required.
  o.file = o.files.front();
  // Both decode and host need an output path.
  if (o.command != Command::Info && o.output.empty()) {
    error = "decode needs -o OUT";
    return std::nullopt;
  }
  return o;
}

}  // namespace probe
