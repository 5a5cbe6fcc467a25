// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "logic/TrackInfo.h"

// An entry on its way into the playlist. Entries read out of a playlist file
// keep their stored title and artist; only their format is read again.
struct TrackToAdd {
  bool fromPlaylistFile = false;
  TrackInfo track;
  bool described = false;  // format and length already read (cue sheet tracks)

  // Title and artist came with the entry; the file's tags are not wanted.
  bool keepTags() const { return fromPlaylistFile || described; }
};
