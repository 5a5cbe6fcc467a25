// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "logic/PlayListItem.h"
#include "logic/PlaylistPaths.h"

class TrackIdSequence;

// ".ppl" playlist files: one line per entry, "path","title","artist",seconds
// with six decimals, CR LF line ends (LF alone is accepted on reading). A
// cue sheet track adds its frame range: ...,seconds,first,end.
// A relative path is taken from the playlist's own folder.
class PlaylistFile {
 public:
  // Entries of the file, each with a new TrackId. Lines that do not parse,
  // name another playlist or a file type that cannot play are skipped, and
  // listed in refused when given; blank lines are passed over quietly. The
  // files named are not looked at. False only when the file itself cannot be
  // read.
  static bool read(const std::string& path, std::vector<TrackInfo>& out,
                   std::vector<playlistpaths::LineRefusal>* refused = nullptr);
  // The same, each entry handed over as it is read, with the file's line
  // count (a bound on the entries) so the caller can size its list once.
  static bool readEach(const std::string& path, const std::function<void(std::size_t, TrackInfo&&)>& take,
                       std::vector<playlistpaths::LineRefusal>* refused = nullptr);
  // Writes a complete file next to the target and renames it into place, so
  // the old file survives any failure. False when anything fails.
  static bool write(const std::string& path, const std::vector<PlayListItem>& items);
  // The same for entries made one at a time (the list keeps them compact).
  using EntryAt = std::function<TrackInfo(std::size_t)>;
  static bool write(const std::string& path, std::size_t count, const EntryAt& at);
  // The same replacement for any text.
  static bool replaceFile(const std::string& path, const std::string& text);

  static std::string formatLine(const TrackInfo& track);  // with its CR LF
  // One line's entry (line end included or not), a relative path joined to
  // folder when one is given; false when it is skipped, with the reason.
  // Ids come from ids when given, else from a fresh draw each.
  static bool parseLine(std::string line, TrackInfo& out, const std::string& folder = {}, std::string* reason = nullptr,
                        TrackIdSequence* ids = nullptr);
  static bool isPlaylistPath(const std::string& path);  // ends in ".ppl", any case

 private:
  // parseLine with the caller's line and field buffers, kept between lines.
  static bool parseFields(std::string& line, std::vector<std::string>& fields, TrackInfo& out,
                          const std::string& folder, std::string* reason, TrackIdSequence* ids);
};
