// SPDX-License-Identifier: GPL-3.0-or-later
#include "DaemonOptions.h"

#include <charconv>
#include <cstring>

const char* DaemonOptions::usage() {
  return "Usage: quelda-daemon [OPTION]...\n"
         "Plays through the player's output engine, controlled by MPD protocol clients.\n"
         "\n"
         "  --port N            TCP port (default 6600; 0 picks a free one)\n"
         "  --bind ADDR         address to listen on (default 127.0.0.1; 'any' for every address)\n"
         "  --socket PATH       Unix socket (default $XDG_RUNTIME_DIR/quelda/socket; '' for none)\n"
         "  --music-folder DIR  the folder clients' relative paths are taken from\n"
         "  --playlist-folder DIR  where stored playlists are kept (default\n"
         "                      $XDG_DATA_HOME/Orvane Corporation/Quelda/playlists)\n"
         "  --device NAME       the output device\n"
         "  --debug             debug output on standard error\n"
         "  --help              show this help and exit\n"
         "  --version           show the version and exit\n"
         "\n"
         "The same settings are read from the [Server] section of config.ini; the music\n"
         "and playlist folders from [Library] Folders= (the first) and PlaylistFolder=.\n";
}

// A field is set only when its option appears, so options that are absent leave config.ini's
// values in force. A repeated option overwrites its earlier value.
bool DaemonOptions::parse(int argc, char** argv, DaemonOptions& out, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string name = arg;
    std::optional<std::string> value;
    // Splits at the first '=' only for arguments starting with "--". For example, "--port=6601"
    // gives name "--port" and value "6601". "--debug=x" also yields "--debug", and its value is
    // ignored.
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    if (name == "--debug") {
      out.debug = true;
      continue;
    }
    const bool takesValue = name == "--port" || name == "--bind" || name == "--socket" || name == "--music-folder" ||
                            name == "--device" || name == "--playlist-folder";
    if (!takesValue) {
      error = "unknown option " + arg;
      return false;
    }
    // Without '=', the next argument is taken as the value even if it starts with "--", so "--bind
    // --debug" binds to "--debug".
    if (!value) {
      if (i + 1 >= argc) {
        error = name + " needs a value";
        return false;
      }
      value = argv[++i];
    }
    if (name == "--port") {
      int port = -1;
      const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), port);
      // from_chars must consume the whole text, so "66a" and "" fail; "-1" parses but fails the
      // range check.
      if (ec != std::errc() || end != value->data() + value->size() || port < 0 || port > 65535) {
        error = "--port takes a number from 0 to 65535";
        return false;
      }
      out.port = port;
    } else if (name == "--bind") {
      out.bind = *value;
    } else if (name == "--socket") {
      out.socket = *value;
    } else if (name == "--music-folder") {
      out.musicFolder = *value;
    } else if (name == "--playlist-folder") {
      out.playlistFolder = *value;
    } else {
      // Only "--device" reaches this branch, because takesValue admitted just these six names.
      out.device = *value;
    }
  }
  return true;
}
