// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/mpd/ServerConfig.h"

#include <cstdlib>

#include "platform/config/IniFile.h"

namespace mpd {

// An unset or empty XDG_RUNTIME_DIR gives an empty path, which the config treats as no socket.
std::string ServerConfig::defaultSocketPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return {};
  return std::string(runtime) + "/quelda/socket";
}

// Keys are read in a fixed order. DefaultPermissions comes after Password, so an explicit
// DefaultPermissions overrides the None that a password table sets.
bool ServerConfig::read(const platform::IniSection& s, std::string& error) {
  port = static_cast<int>(s.integer("Port", port));
  if (port < 0 || port > 65535) {
    error = "Port must be 0 to 65535";
    return false;
  }
  bind = s.value("Bind", bind);
  // get() is used so that a Socket key present with an empty value still replaces the path; an
  // empty path means no socket.
  if (const auto v = s.get("Socket")) socketPath = *v;
  device = s.value("Device", device);
  service.musicFolder = s.value("MusicFolder", service.musicFolder);
  service.followLinksOut = s.flag("FollowLinksOut", service.followLinksOut);
  if (const auto v = s.get("Password")) {
    std::string rest = *v;
    // Splits on ';' one entry at a time. For example, " a@read ; b@add;" gives "a@read" and
    // "b@add". A trailing ';' leaves rest empty and ends the loop.
    while (!rest.empty()) {
      const auto semicolon = rest.find(';');
      std::string entry = rest.substr(0, semicolon);
      rest = semicolon == std::string::npos ? std::string() : rest.substr(semicolon + 1);
      while (!entry.empty() && entry.front() == ' ') entry.erase(0, 1);
      while (!entry.empty() && entry.back() == ' ') entry.pop_back();
      // Blank entries, such as those between ";;", are skipped, not refused.
      if (entry.empty()) continue;
      // The entry itself is never repeated: it holds the password.
      if (!passwords.add(entry)) {
        error = "a Password entry is not of the form secret@read,add,control,admin";
        return false;
      }
    }
    if (!passwords.empty()) defaultPermissions = permission::None;
  }
  if (const auto v = s.get("DefaultPermissions")) {
    const auto bits = parsePermissions(*v);
    if (!bits) {
      error = "DefaultPermissions takes read, add, control and admin";
      return false;
    }
    defaultPermissions = *bits;
  }
  maxCommandList = static_cast<std::size_t>(s.integer("MaxCommandListSize", static_cast<long long>(maxCommandList)));
  maxOutput = static_cast<std::size_t>(s.integer("MaxOutputBufferSize", static_cast<long long>(maxOutput)));
  maxConnections = static_cast<int>(s.integer("MaxConnections", maxConnections));
  // The stored value is in milliseconds but the key is in seconds. The default 60000 ms is shown
  // as 60; a value of 30 becomes 30000 ms.
  timeout = std::chrono::seconds(s.integer("ConnectionTimeout", timeout.count() / 1000));
  enabled = s.flag("Enabled", enabled);
  return true;
}

}  // namespace mpd
