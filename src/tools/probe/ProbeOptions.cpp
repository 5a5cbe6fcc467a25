// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/probe/ProbeOptions.h"

#include <cstdlib>
#include <string_view>

namespace probe {
namespace {

bool toInt(const std::string& s, int& out) {
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || end == nullptr || *end != '\0' || v < 0 || v > 1'000'000'000L) return false;
  out = static_cast<int>(v);
  return true;
}

bool toFraction(const std::string& s, double& out) {
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (s.empty() || end == nullptr || *end != '\0' || !(v >= 0.0 && v <= 1.0)) return false;
  out = v;
  return true;
}

}  // namespace

const char* usage() {
  return "usage: quelda-probe info FILE\n"
         "       quelda-probe decode FILE -o OUT [--bits 16|24|32] [--dsd native|dop] [--start FRACTION]\n"
         "                           [--ram] [--block FRAMES]\n"
         "       quelda-probe host FILE... -o OUT [--bits 16|24|32] [--dsd native|dop] [--ram] [--block FRAMES]\n"
         "       quelda-probe --help | --version\n";
}

std::optional<ProbeOptions> parseOptions(int argc, char** argv, std::string& error) {
  if (argc < 3) {
    error = "missing command or file";
    return std::nullopt;
  }
  ProbeOptions o;
  const std::string_view command = argv[1];
  if (command == "info") {
    o.command = Command::Info;
  } else if (command == "decode") {
    o.command = Command::Decode;
  } else if (command == "host") {
    o.command = Command::Host;
  } else {
    error = "unknown command: " + std::string(command);
    return std::nullopt;
  }
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = "missing value for " + arg;
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v;
    if (o.command != Command::Info && (arg == "-o" || arg == "--output")) {
      if (!value(o.output)) return std::nullopt;
    } else if (o.command != Command::Info && arg == "--bits") {
      if (!value(v)) return std::nullopt;
      if (!toInt(v, o.bits) || (o.bits != 16 && o.bits != 24 && o.bits != 32)) {
        error = "--bits takes 16, 24 or 32";
        return std::nullopt;
      }
    } else if (o.command != Command::Info && arg == "--dsd") {
      if (!value(v)) return std::nullopt;
      if (v == "native") {
        o.dsd = DsdMode::Native;
      } else if (v == "dop") {
        o.dsd = DsdMode::Dop;
      } else {
        error = "--dsd takes native or dop";
        return std::nullopt;
      }
    } else if (o.command != Command::Info && arg == "--start") {
      if (!value(v)) return std::nullopt;
      if (!toFraction(v, o.start)) {
        error = "--start takes a fraction from 0 to 1";
        return std::nullopt;
      }
    } else if (o.command != Command::Info && arg == "--ram") {
      o.ram = true;
    } else if (o.command != Command::Info && arg == "--block") {
      if (!value(v)) return std::nullopt;
      if (!toInt(v, o.block) || o.block < 1 || o.block > 1 << 22) {
        error = "--block takes a frame count from 1 to 4194304";
        return std::nullopt;
      }
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      error = "unknown option: " + arg;
      return std::nullopt;
    } else if (o.file.empty() || o.command == Command::Host) {
      if (o.file.empty()) o.file = arg;
      o.files.push_back(arg);
    } else {
      error = "more than one file given";
      return std::nullopt;
    }
  }
  if (o.file.empty()) {
    error = "missing file";
    return std::nullopt;
  }
  if (o.command != Command::Info && o.output.empty()) {
    error = "decode needs -o OUT";
    return std::nullopt;
  }
  return o;
}

}  // namespace probe
