// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstring>

// Identifies one playlist entry; compared byte for byte, never interpreted.
struct TrackId {
  unsigned char bytes[16];

  friend bool operator==(const TrackId& a, const TrackId& b) {
    return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
  }
};
