// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "remote/mpd/MusicFolder.h"
#include "remote/mpd/QueueModel.h"

namespace mpd {

// The tag types songs are listed with, in the order of the mask's bits.
std::span<const char* const> tagTypeNames();

// One queue entry as "file:", its tags, "Time:", "duration:", "Pos:", "Id:" lines.
void writeSong(std::string& out, const MusicFolder& music, const QueueModel::Song& song, int position,
               std::uint32_t tagMask);

// Seconds with three decimals, as clients parse them.
std::string seconds(double value);

}  // namespace mpd
