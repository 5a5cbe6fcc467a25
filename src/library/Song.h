// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace library {

// One playable track of the library. Paths are absolute. A cue sheet's track
// is named "<sheet>/track0001" and plays frames [firstFrame, endFrame) of `audio`.
struct Song {
  std::string file;    // the name it is listed under
  std::string folder;  // the folder `file` is listed in
  std::string audio;   // the file that plays
  std::string source;  // the file it was read from (the audio file or the cue sheet)
  std::uint64_t firstFrame = 0;
  std::uint64_t endFrame = 0;  // 0: to the end
  std::int64_t size = 0;
  std::int64_t mtime = 0;
  std::string title;
  std::string artist;
  std::string albumArtist;
  std::string album;
  std::string genre;
  std::string composer;
  std::string date;
  int track = 0;  // 0: none
  int disc = 0;
  double duration = 0;
  std::uint32_t rate = 0;
  int bits = 0;
  int channels = 0;
  std::string format;   // "flac", "mp3" ... (the extension of `audio`)
  bool hasArt = false;  // a picture embedded in `audio`
  std::string cover;    // the cover file of its folder; empty when none
};

// A condition on songs, as the remote protocol's filters state them. Tag
// names are those of LibraryDatabase::isTag, plus "file" (the listed name)
// and "any" (every tag and the file); values are compared as text.
struct Filter {
  enum class Kind { Match, Base, Not, And };
  enum class Op { Equal, NotEqual, Contains, StartsWith };
  Kind kind = Kind::And;
  std::string tag;
  Op op = Op::Equal;
  std::string value;
  bool foldCase = false;  // case- and accent-insensitive
  std::vector<Filter> children;

  static Filter match(std::string tag, Op op, std::string value, bool foldCase) {
    Filter f;
    f.kind = Kind::Match;
    f.tag = std::move(tag);
    f.op = op;
    f.value = std::move(value);
    f.foldCase = foldCase;
    return f;
  }
};

}  // namespace library
