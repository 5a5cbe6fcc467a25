// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "contract/AudioInfo.h"
#include "contract/TrackId.h"

// One playlist entry as the logic and the window see it. The id is what the
// engine reports back in its events; cdTrack is -1 for files.
struct TrackInfo {
  TrackId id{};
  std::int32_t cdTrack = -1;
  // A track of a cue sheet plays source frames [firstFrame, endFrame) of its
  // file; endFrame 0 is the whole file.
  std::uint64_t firstFrame = 0;
  std::uint64_t endFrame = 0;
  std::string path;  // UTF-8; empty for CD tracks
  std::string artist;
  std::string title;
  std::string album;
  std::int32_t trackNumber = 0;  // 0: none
  double duration = 0.0;         // seconds
  audioInfo_t format{};
  bool skip = false;          // failed to play: passed over by next/previous/continuation
  bool pendingError = false;  // failed while preloading, not yet shown
  bool parsed = false;        // length and format (and tags unless keepTags) read from the file
  bool keepTags = false;      // title and artist are the playlist file's, not the file's tags
  std::uint32_t errorCode = 0;
};
