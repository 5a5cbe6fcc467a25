// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "contract/ErrorCode.h"
#include "logic/PlaylistPaths.h"
#include "logic/TrackToAdd.h"

namespace PlayerErrors {
// One playlist line left out; its text is "PLAYLIST, line N: reason: entry".
inline constexpr ErrorCode PlaylistEntryRefused = 0x01010400;
}  // namespace PlayerErrors

// What the user named -- audio files, playlist files, folders -- turned into
// the entries to add, in order. The window (menus, drops, its command line)
// and quelda-play both go through here.
struct ExpandedInput {
  std::vector<TrackToAdd> entries;
  // When set, entries are handed here one by one, in order, instead of
  // collected: a large playlist then never exists twice.
  std::function<void(TrackToAdd&&)> take;
  // With take: told how many more entries a playlist may bring, so the
  // receiver can make room once.
  std::function<void(std::size_t)> expect;
  std::vector<std::string> notPlayable;          // named directly, of a type that cannot play
  std::vector<std::string> unreadablePlaylists;  // playlist files that could not be read at all
  std::vector<playlistpaths::LineRefusal> refusedLines;
  std::vector<std::string> emptyFolders;  // named folders that held nothing to play
  std::size_t added = 0;

  void expectMore(std::size_t count) {
    if (!take) {
      entries.reserve(entries.size() + count);
    } else if (expect) {
      expect(count);
    }
  }
  void add(TrackToAdd&& entry) {
    ++added;
    if (take) {
      take(std::move(entry));
    } else {
      entries.push_back(std::move(entry));
    }
  }
};

class InputExpansion {
 public:
  // Relative inputs are taken from the working directory. Audio files named
  // directly are passed on unchecked: reading their format decides.
  // With take, entries go there as they come (see ExpandedInput). With
  // plainFiles the caller vouches that no input is a folder.
  static ExpandedInput expand(const std::vector<std::string>& inputs, std::function<void(TrackToAdd&&)> take = {},
                              std::function<void(std::size_t)> expect = {}, bool plainFiles = false);
  // A .ppl, .m3u or .m3u8 file's entries appended to into; false (and nothing
  // added) when the file cannot be read.
  static bool readPlaylist(const std::string& path, ExpandedInput& into);
  // Every playable file under folder, recursively, in natural order of the
  // path. Hidden files and folders are left out; symbolic links are followed,
  // each folder entered once. A cue sheet stands in for the files it names.
  static void addFolder(const std::string& folder, ExpandedInput& into);
  // Names compared with digit runs taken by value and letters without case:
  // "track 9" < "track 10", "Disc 1" < "disc 2".
  static bool naturalLess(std::string_view a, std::string_view b);
  // The audio files a cue sheet's FILE lines name, joined to its folder.
  static std::vector<std::string> cueSheetFiles(const std::string& cuePath);
};
