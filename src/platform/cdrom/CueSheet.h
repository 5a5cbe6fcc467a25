// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cdrom {

// A cue sheet for one raw image file of 2352-byte sectors. Positions are
// sector numbers within that file; PREGAP and POSTGAP are silence the file
// does not hold. "REM SESSION n" starts a further session.
struct CueTrack {
  int number = 0;
  bool audio = true;
  std::uint8_t control = 0;  // Q-channel control nibble: data, copy, pre-emphasis, 4 channels
  int session = 1;
  int pregap = 0;
  int postgap = 0;
  int index0 = -1;  // -1: no INDEX 00
  int index1 = -1;
};

struct CueSheet {
  std::string file;  // as written after FILE
  std::vector<CueTrack> tracks;
};

// Checks what the image layout relies on: one BINARY file, raw-sector modes,
// track numbers rising within 1..99, sessions counting up from 1, and index
// positions in order. `error` says why a sheet was refused.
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
