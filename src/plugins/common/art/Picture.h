// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace art {

// One picture as stored: the encoded image bytes and what the container says
// about them. mimeType may be empty when the container does not say.
struct Picture {
  std::string mimeType;
  int type = -1;  // ID3/FLAC picture type (3 front cover); -1 when not given
  std::vector<std::uint8_t> data;

  bool empty() const { return data.empty(); }
};

// Pictures larger than this are refused: nothing real comes near it, and a
// damaged size field must not make us allocate gigabytes.
inline constexpr std::uint64_t kMaxPictureBytes = 32u << 20;

// The front cover when there is one, else the first picture given.
Picture pickFront(std::vector<Picture> pictures);

}  // namespace art
