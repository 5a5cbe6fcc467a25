// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "remote/mpd/Ack.h"

namespace mpd {

// Turns the URIs clients send into files the player may open. Relative URIs
// are looked up under the music folder and never leave it (neither through
// ".." nor, unless allowed, through a symbolic link pointing out); absolute
// paths and file:// URIs only for a trusted local client.
class MusicFolder {
 public:
  MusicFolder(std::string folder, bool followLinksOut);
  Result resolve(const std::string& uri, bool trustedLocal, std::string& path) const;
  // The URI a client is shown for a file: relative under the music folder.
  std::string uriOf(const std::string& path) const;
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;  // canonical, no trailing '/'; empty when there is none
  bool followLinksOut_;
};

}  // namespace mpd
