// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "library/Song.h"
#include "remote/mpd/MusicFolder.h"
#include "remote/mpd/QueueModel.h"

namespace mpd {

// The tag types songs are listed with, in the order of the mask's bits.
std::span<const char* const> tagTypeNames();

// One queue entry as "file:", its tags, "Time:", "duration:", "Pos:", "Id:" lines.
void writeSong(std::string& out, const MusicFolder& music, const QueueModel::Song& song, int position,
               std::uint32_t tagMask);

// One library song as "file:", "Last-Modified:", "Format:", its tags, "Time:", "duration:" lines.
void writeLibrarySong(std::string& out, const MusicFolder& music, const library::Song& song, std::uint32_t tagMask);

// A time (nanoseconds since 1970) as "2024-01-31T12:00:00Z".
std::string isoTime(std::int64_t nanoseconds);

// Seconds with three decimals, as clients parse them.
std::string seconds(double value);

}  // namespace mpd
