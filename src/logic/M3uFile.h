// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "logic/PlayListItem.h"
#include "logic/PlaylistPaths.h"
#include "logic/TrackToAdd.h"

// ".m3u" and ".m3u8" playlists, both read and written as UTF-8: an optional
// "#EXTM3U" header, "#EXTINF:seconds,Artist - Title" before an entry, one
// path or file:// URL per line. Relative paths are taken from the
// playlist's own folder; CR LF or LF; a leading byte order mark is ignored.
class M3uFile {
 public:
  // Entries in file order, each with a new TrackId; an entry that had an
  // #EXTINF line keeps its title and artist (fromPlaylistFile). Lines that
  // are not a usable path are listed in refused. False only when the file
  // itself cannot be read. With `base`, relative entries are taken from
  // that folder instead (lists kept apart from the music they name).
  static bool read(const std::string& path, std::vector<TrackToAdd>& out,
                   std::vector<playlistpaths::LineRefusal>& refused, const std::string& base = {});
  // The same on text already read; playlistPath names it and its folder.
  static void parse(std::string_view text, const std::string& playlistPath, std::vector<TrackToAdd>& out,
                    std::vector<playlistpaths::LineRefusal>& refused, const std::string& base = {});
  // "#EXTM3U" and an #EXTINF line per entry, LF line ends. Paths inside the
  // playlist's folder (or `base`, when given) are written relative to it,
  // others whole. The file is replaced at once, never left half written.
  static bool write(const std::string& path, const std::vector<PlayListItem>& items);
  static bool write(const std::string& path, std::size_t count, const std::function<TrackInfo(std::size_t)>& at,
                    const std::string& base = {});

  // The path a file:// URL names, percent-decoded; false when it is not a
  // local file URL or its escapes are broken.
  static bool pathFromFileUrl(const std::string& url, std::string& path);
  static std::string fileUrlFromPath(const std::string& path);
};
