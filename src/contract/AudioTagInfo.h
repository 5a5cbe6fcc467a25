// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// Tag text, each member UTF-8; missing items stay empty.
class audioTagInfo_t {
 public:
  std::string title;
  std::string artist;
  std::string album;
  std::string albumArtist;
  std::string trackNumber;  // as stored: "3" or "3/12"
  std::string discNumber;
  std::string date;  // year or full date as stored
  std::string genre;
  std::string composer;
};
