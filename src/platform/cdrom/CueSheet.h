// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cdrom {

// A cue sheet. Positions are CD frames (1/75 s, one 2352-byte sector) within
// the track's FILE; PREGAP and POSTGAP are silence no file holds. "REM
// SESSION n" starts a further session.
struct CueTrack {
  int number = 0;
  bool audio = true;
  bool rawSectors = true;    // AUDIO or a 2352-byte data mode
  std::uint8_t control = 0;  // Q-channel control nibble: data, copy, pre-emphasis, 4 channels
  int session = 1;
  int pregap = 0;
  int postgap = 0;
  int index0 = -1;  // -1: no INDEX 00 in this track's file
  int index1 = -1;
  std::size_t file = 0;  // into CueSheet::files: the FILE its INDEX 01 lies in
  int line = 0;          // of its TRACK line
  std::string title;
  std::string performer;
};

struct CueFile {
  std::string name;  // as written after FILE
  std::string type;  // BINARY, WAVE, FLAC, ... in upper case
  int line = 0;
};

struct CueSheet {
  std::string file;  // the first FILE's name
  std::vector<CueFile> files;
  std::vector<CueTrack> tracks;
  // Disc-wide text; REM DATE and REM GENRE.
  std::string title;
  std::string performer;
  std::string date;
  std::string genre;
};

// Any cue sheet: one or several FILEs of any type, every track mode. Text is
// kept as stored. Refused: a line that does not parse, track numbers that do
// not rise within 1..99, sessions that do not count up from 1, a track
// without INDEX 01, and positions going back within one FILE. `error` gets
// "line N: reason".
std::optional<CueSheet> readCueSheet(std::string_view text, std::string* error = nullptr);

// A sheet a disc image can serve: readCueSheet's, with one BINARY file and
// raw-sector modes only.
std::optional<CueSheet> parseCueSheet(std::string_view text, std::string* error = nullptr);

// Where each part of a disc image lies once the gaps are laid out.
struct DiscLayout {
  struct Region {
    int lba = 0;
    int sectors = 0;
    int fileSector = -1;  // -1: silence
  };
  struct Track {
    int number = 0;
    int session = 1;
    std::uint8_t control = 0;
    int startLba = 0;
  };
  std::vector<Region> regions;
  std::vector<Track> tracks;
  std::vector<int> sessionLeadOuts;  // index 0 = session 1
  int leadOutLba = 0;

  // The reply a drive gives to READ TOC format 2 (MSF): header and descriptors.
  std::vector<std::uint8_t> fullTocReply() const;
};

// Lays the sheet over a file of `fileSectors` sectors; nothing when an index
// lies outside the file.
std::optional<DiscLayout> layOutDisc(const CueSheet& sheet, int fileSectors);

}  // namespace cdrom
