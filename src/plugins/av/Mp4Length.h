// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The played length of the first sound track of an MP4 file, in frames at
// `rate`, from its own boxes: the media duration (mdhd, in the track's
// timescale) less the edit's media time (the priming, same timescale). The
// edit's duration, in the movie's often coarser timescale, wins only where it
// is shorter by more than its own rounding: a writer that cut the padding
// with it. Nothing when the file has no such track or edit.
std::optional<std::uint64_t> mp4PlayedFrames(const std::string& path, std::uint32_t rate);
