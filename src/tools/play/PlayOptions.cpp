// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlayOptions.h"

#include <array>
#include <charconv>
#include <cstring>

#include "PlaySession.h"
#include "platform/cli/CommandLine.h"

namespace {

using platform::cli::ExitStatus;
using platform::cli::Option;

// The order here is the order of the help text. parse matches these entries by name through is(),
// so renaming an option means changing both places.
constexpr std::array kOptions = {
    Option{"device", 'd', "NAME", "play through the device or driver NAME (see --list-devices)"},
    Option{"dsd", 0, "MODE", "send DSD as native, dop (DSD over PCM) or pcm (converted)"},
    Option{"resample", 0, "on|off", "resample a rate the device refuses (default off: refuse the file)"},
    Option{"ram", 0, "MB", "Expand to RAM: load each track into at most MB megabytes first"},
    Option{"repeat", 0, "0|1|2", "no repeat, repeat the playlist, or repeat the track"},
    Option{"shuffle", 0, nullptr, "play the playlist in a shuffled order"},
    Option{"drivers", 0, "FILE", "read the driver list from FILE instead of drivers.ini"},
    Option{"capture", 0, "DIR", "play on the virtual device and write what it receives to DIR"},
    Option{"fast", 0, nullptr, "play on the virtual device as fast as the files can be read"},
    Option{"render", 0, "FILE", "render the playlist to FILE.wav (FILE-2.wav ...) on the fast clock"},
    Option{"cd", 0, "DEVICE", "play the audio CD in DEVICE (/dev/sr0) or the disc image of that name"},
    Option{"list-devices", 0, nullptr, "list devices, drivers and CD drives, then exit"},
    Option{"no-device-check", 0, nullptr, "play even where no device of the driver is seen"},
    Option{"no-trim", 0, nullptr, "keep encoder delay and padding (MP3, AAC, Opus) instead of cutting them"},
    Option{"quiet", 'q', nullptr, "print only errors, warnings and the results asked for"},
    Option{"verbose", 'v', nullptr, "print every report as a plain line, also on a terminal"},
    Option{"debug", 0, nullptr, "write diagnostic lines to standard error"},
    Option{"help", 'h', nullptr, "print this help and exit"},
    Option{"version", 0, nullptr, "print the version and licence and exit"},
};

// Passed to helpText so the help ends with the exit codes of the player.
constexpr std::array kStatuses = {
    ExitStatus{0, "the end of the playlist was reached with every file played (or the lists were printed)"},
    ExitStatus{1, "a file was skipped, nothing could start, playback broke off or an output could not be written"},
    ExitStatus{2, "the command line or the device choice was not usable"},
    ExitStatus{PlaySession::kNoDeviceStatus, "no device was chosen and none could be picked alone"},
    ExitStatus{130, "interrupted by a signal; what was captured or rendered so far is kept"},
};

// Accepts only a whole decimal string that lies in [low, high]. from_chars rejects leading spaces
// and a plus sign, and the ptr test rejects trailing text. Example: "3x" stops at 'x', so it
// fails; "2" with range 0..2 succeeds.
bool number(const std::string& text, int low, int high, int& out) {
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, out);
  return r.ec == std::errc() && r.ptr == end && out >= low && out <= high;
}

// Compares by the option's name text, not by its position in kOptions.
bool is(const Option* option, const char* name) { return std::strcmp(option->name, name) == 0; }

}  // namespace

const std::string& PlayOptions::help() {
  // Built on the first call and returned by reference on every later call.
  static const std::string text = platform::cli::helpText(
      "usage: quelda-play [OPTION...] [--] FILE|FOLDER|PLAYLIST...\n"
      "       quelda-play [OPTION...] --cd DEVICE\n"
      "       quelda-play --list-devices\n"
      "       quelda-play --help | --version\n",
      kOptions, kStatuses);
  return text;
}

bool PlayOptions::parse(int argc, char** argv, PlayOptions& o, std::string& error) {
  platform::cli::Parsed parsed;
  // Scanning starts at argument 1, past the program name.
  if (!platform::cli::parseArguments(argc, argv, 1, kOptions, parsed, error)) return false;
  // Options come in command-line order, so a repeated option ends with its last value.
  for (const auto& [option, v] : parsed.options) {
    if (is(option, "device")) {
      o.device = v;
    } else if (is(option, "dsd")) {
      if (v != "native" && v != "dop" && v != "pcm") {
        error = "--dsd takes native, dop or pcm";
        return false;
      }
      // Only the three checked words reach this line, so the final branch is dop.
      o.dsd = v == "native" ? DsdOutput::Native : v == "pcm" ? DsdOutput::Pcm : DsdOutput::Dop;
    } else if (is(option, "resample")) {
      if (v != "on" && v != "off") {
        error = "--resample takes on or off";
        return false;
      }
      o.resample = v == "on";
    } else if (is(option, "ram")) {
      int mb = 0;
      // Accepts 1 to 1048576 MB.
      if (!number(v, 1, 1 << 20, mb)) {
        error = "--ram takes a size in MB";
        return false;
      }
      o.ramMB = mb;
    } else if (is(option, "repeat")) {
      if (!number(v, 0, 2, o.repeat)) {
        error = "--repeat takes 0, 1 or 2";
        return false;
      }
    } else if (is(option, "shuffle")) {
      o.shuffle = true;
    } else if (is(option, "drivers")) {
      o.drivers = v;
    } else if (is(option, "capture")) {
      o.capture = v;
    } else if (is(option, "render")) {
      // --render and --cd reject an empty value; --drivers and --capture are stored unchecked.
      if (v.empty()) {
        error = "--render needs a file name";
        return false;
      }
      o.render = v;
    } else if (is(option, "fast")) {
      o.fast = true;
    } else if (is(option, "cd")) {
      if (v.empty()) {
        error = "--cd needs a drive's device path or a disc image's name";
        return false;
      }
      o.cd = v;
    } else if (is(option, "list-devices")) {
      o.listDevices = true;
    } else if (is(option, "debug")) {
      o.debug = true;
    } else if (is(option, "no-device-check")) {
      o.anyDevice = true;
    } else if (is(option, "no-trim")) {
      o.noTrim = true;
    } else if (is(option, "quiet")) {
      o.quiet = true;
    } else if (is(option, "verbose")) {
      o.verbose = true;
    }
  }
  // What the parser did not take as an option becomes the list to play.
  o.files = std::move(parsed.operands);
  // --list-devices and --cd need no files; every other run needs at least one.
  if (!o.listDevices && !o.cd && o.files.empty()) {
    error = "nothing to play";
    return false;
  }
  if (o.quiet && o.verbose) {
    error = "--quiet and --verbose contradict each other";
    return false;
  }
  // --fast is still accepted with --render, which already runs on the fast clock.
  if (o.render && (o.device || o.drivers || o.capture)) {
    error = "--render plays through a virtual device of its own: no --device, --drivers or --capture";
    return false;
  }
  // A disc and files cannot share one playlist.
  if (o.cd && !o.files.empty()) {
    error = "--cd plays the disc alone";
    return false;
  }
  return true;
}
