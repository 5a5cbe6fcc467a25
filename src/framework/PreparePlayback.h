// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "contract/AudioInfo.h"
#include "contract/AudioTagInfo.h"
#include "contract/IAudioBase.h"

// What a decoder reported about a file it accepted for playback.
struct PreparedStream {
  audioInfo_t info{};
  audioTagInfo_t tags;
  std::uint64_t dataOffset = 0;
  std::uint64_t dataSize = 0;
  bool rangeAccepted = true;  // false when the decoder refused the frame range
};

// The one acceptance check every caller makes before a file counts as
// playable: header and tags, then the decoder's own open and preparation,
// then the header again as preparation may refine it. The player and the
// probe both go through here so they cannot disagree about a file.
// A frame range [first, end) (end 0: the whole file) is set before the decoder opens.
bool preparePlayback(IAudioBase& decoder, const char* path, PreparedStream& out, std::uint64_t first = 0,
                     std::uint64_t end = 0);
