// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlayOptions.h"

#include <charconv>
#include <cstring>

namespace {

bool number(const std::string& text, int low, int high, int& out) {
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, out);
  return r.ec == std::errc() && r.ptr == end && out >= low && out <= high;
}

}  // namespace

const char* PlayOptions::usage() {
  return "usage: quelda-play [--device NAME] [--dsd native|dop|pcm] [--resample on|off] [--ram MB] [--repeat 0|1|2] "
         "[--shuffle]\n"
         "                   [--drivers FILE] [--capture DIR] [--fast] [--render FILE.wav] [--cd LETTER]\n"
         "                   [--list-devices] [--debug] [--no-device-check] [--no-trim] FILE|FOLDER|PLAYLIST...\n"
         "       quelda-play --help | --version\n";
}

bool PlayOptions::parse(int argc, char** argv, PlayOptions& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--device") {
      if (!value(v)) return false;
      o.device = v;
    } else if (arg == "--dsd") {
      if (!value(v)) return false;
      if (v != "native" && v != "dop" && v != "pcm") {
        error = "--dsd takes native, dop or pcm";
        return false;
      }
      o.dsd = v == "native" ? DsdOutput::Native : v == "pcm" ? DsdOutput::Pcm : DsdOutput::Dop;
    } else if (arg == "--resample") {
      if (!value(v)) return false;
      if (v != "on" && v != "off") {
        error = "--resample takes on or off";
        return false;
      }
      o.resample = v == "on";
    } else if (arg == "--ram") {
      int mb = 0;
      if (!value(v) || !number(v, 1, 1 << 20, mb)) {
        if (error.empty()) error = "--ram takes a size in MB";
        return false;
      }
      o.ramMB = mb;
    } else if (arg == "--repeat") {
      if (!value(v) || !number(v, 0, 2, o.repeat)) {
        if (error.empty()) error = "--repeat takes 0, 1 or 2";
        return false;
      }
    } else if (arg == "--shuffle") {
      o.shuffle = true;
    } else if (arg == "--drivers") {
      if (!value(v)) return false;
      o.drivers = v;
    } else if (arg == "--capture") {
      if (!value(v)) return false;
      o.capture = v;
    } else if (arg == "--render") {
      if (!value(v)) return false;
      if (v.empty()) {
        error = "--render needs a file name";
        return false;
      }
      o.render = v;
    } else if (arg == "--fast") {
      o.fast = true;
    } else if (arg == "--cd") {
      if (!value(v)) return false;
      if (v.size() != 1 || !std::isalpha(static_cast<unsigned char>(v[0]))) {
        error = "--cd takes a drive letter";
        return false;
      }
      o.cd = static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
    } else if (arg == "--list-devices") {
      o.listDevices = true;
    } else if (arg == "--debug") {
      o.debug = true;
    } else if (arg == "--no-device-check") {
      o.anyDevice = true;
    } else if (arg == "--no-trim") {
      o.noTrim = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      error = "unknown option " + arg;
      return false;
    } else {
      o.files.push_back(arg);
    }
  }
  if (!o.listDevices && o.cd == 0 && o.files.empty()) {
    error = "nothing to play";
    return false;
  }
  if (o.render && (o.device || o.drivers || o.capture)) {
    error = "--render plays through a virtual device of its own: no --device, --drivers or --capture";
    return false;
  }
  if (o.cd != 0 && !o.files.empty()) {
    error = "--cd plays the disc alone";
    return false;
  }
  return true;
}
