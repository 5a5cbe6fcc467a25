// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "logic/PlayListItem.h"

// ".ppl" playlist files: one line per entry, "path","title","artist",seconds
// with six decimals, CR LF line ends (LF alone is accepted on reading). A
// cue sheet track adds its frame range: ...,seconds,first,end.
class PlaylistFile {
 public:
  // Entries of the file, each with a new TrackId. Lines that do not parse,
  // name a file that cannot be opened, or name another playlist are skipped.
  // False only when the file itself cannot be read.
  static bool read(const std::string& path, std::vector<TrackInfo>& out);
  // Writes a complete file next to the target and renames it into place, so
  // the old file survives any failure. False when anything fails.
  static bool write(const std::string& path, const std::vector<PlayListItem>& items);

  static std::string formatLine(const TrackInfo& track);  // with its CR LF
  // One line's entry (line end included or not); false when it is skipped.
  static bool parseLine(std::string line, TrackInfo& out);
  static bool isPlaylistPath(const std::string& path);  // ends in ".ppl" exactly
};
