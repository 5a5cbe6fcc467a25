// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/mpd/SongFormat.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace mpd {

namespace {

constexpr std::array<const char*, 4> kTagTypes = {"Artist", "Album", "Title", "Track"};

void line(std::string& out, const char* key, const std::string& value) {
  if (value.empty()) return;
  out += key;
  out += ": ";
  // A newline inside a tag would start a line of its own.
  for (const char c : value) out.push_back(c == '\n' || c == '\r' ? ' ' : c);
  out.push_back('\n');
}

}  // namespace

std::span<const char* const> tagTypeNames() { return kTagTypes; }

std::string seconds(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value < 0 ? 0.0 : value);
  return text;
}

void writeSong(std::string& out, const MusicFolder& music, const QueueModel::Song& song, int position,
               std::uint32_t tagMask) {
  const TrackInfo& t = song.track;
  line(out, "file", t.path.empty() ? "cdda:///" + std::to_string(t.cdTrack + 1) : music.uriOf(t.path));
  if ((tagMask & 1U) != 0) line(out, "Artist", t.artist);
  if ((tagMask & 2U) != 0) line(out, "Album", t.album);
  if ((tagMask & 4U) != 0) line(out, "Title", t.title);
  if ((tagMask & 8U) != 0 && t.trackNumber > 0) line(out, "Track", std::to_string(t.trackNumber));
  if (t.duration > 0) {
    line(out, "Time", std::to_string(static_cast<long long>(std::lround(t.duration))));
    line(out, "duration", seconds(t.duration));
  }
  line(out, "Pos", std::to_string(position));
  line(out, "Id", std::to_string(song.id));
}

}  // namespace mpd
