// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <unordered_map>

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
  // Folders already resolved in one request, by the URI that named them ("" is the music folder itself).
  struct Folder {
    std::string path;  // canonical; empty when it cannot be used
    int asked = 0;
    bool listed = false;
    std::unordered_map<std::string, bool> plainFiles;  // name -> a plain file, not a link (listed folders)
  };
  using FolderCache = std::unordered_map<std::string, Folder>;
  // As resolve, for the many URIs of one request: each folder is resolved
  // once, and a plain file in it costs one lstat, or nothing once the folder
  // was listed (from its second file on). `regular` tells whether the path
  // is a plain file.
  Result resolveFile(const std::string& uri, bool trustedLocal, FolderCache& folders, std::string& path,
                     bool& regular) const;
  // The URI a client is shown for a file: relative under the music folder.
  std::string uriOf(const std::string& path) const;
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;  // canonical, no trailing '/'; empty when there is none
  bool followLinksOut_;
};

}  // namespace mpd
