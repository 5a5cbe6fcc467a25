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
};
