// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "logic/PlayListItem.h"
#include "logic/PlaylistPaths.h"

// ".ppl" playlist files: one line per entry, "path","title","artist",seconds
// with six decimals, CR LF line ends (LF alone is accepted on reading). A
// cue sheet track adds its frame range: ...,seconds,first,end.
// A relative path is taken from the playlist's own folder.
class PlaylistFile {
 public:
  // Entries of the file, each with a new TrackId. Lines that do not parse,
  // name a file that cannot be opened, or name another playlist are skipped,
  // and listed in refused when given; blank lines are passed over quietly.
  // False only when the file itself cannot be read.
  static bool read(const std::string& path, std::vector<TrackInfo>& out,
                   std::vector<playlistpaths::LineRefusal>* refused = nullptr);
  // Writes a complete file next to the target and renames it into place, so
  // the old file survives any failure. False when anything fails.
  static bool write(const std::string& path, const std::vector<PlayListItem>& items);
  // The same replacement for any text.
  static bool replaceFile(const std::string& path, const std::string& text);

  static std::string formatLine(const TrackInfo& track);  // with its CR LF
  // One line's entry (line end included or not), a relative path joined to
  // folder when one is given; false when it is skipped, with the reason.
  static bool parseLine(std::string line, TrackInfo& out, const std::string& folder = {},
                        std::string* reason = nullptr);
  static bool isPlaylistPath(const std::string& path);  // ends in ".ppl", any case
};
