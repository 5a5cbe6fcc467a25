// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/mpd/SongFormat.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace mpd {

namespace {

// The first four are all a queue entry knows; library songs carry them all.
constexpr std::array<const char*, 9> kTagTypes = {"Artist", "Album", "Title",    "Track", "AlbumArtist",
                                                  "Genre",  "Date",  "Composer", "Disc"};

// An empty value writes no line at all, so a missing tag never appears as "Artist: ".
void line(std::string& out, const char* key, const std::string& value) {
  if (value.empty()) return;
  out += key;
  out += ": ";
  // A newline inside a tag would start a line of its own.
  for (const char c : value) out.push_back(c == '\n' || c == '\r' ? ' ' : c);
  out.push_back('\n');
}

}  // namespace

// Bit i of a client's tag mask selects kTagTypes[i]. Artist is 1, Track is 8, and Disc is 256.
std::span<const char* const> tagTypeNames() { return kTagTypes; }

std::string seconds(double value) {
  char text[32];
  // Negative values are clamped to zero. For example, 183.6 gives "183.600" and -1 gives "0.000".
  std::snprintf(text, sizeof text, "%.3f", value < 0 ? 0.0 : value);
  return text;
}

void writeSong(std::string& out, const MusicFolder& music, const QueueModel::Song& song, int position,
               std::uint32_t tagMask) {
  const TrackInfo& t = song.track;
  line(out, "file", t.path.empty() ? "cdda:///" + std::to_string(t.cdTrack + 1) : music.uriOf(t.path));
  // Only the first four mask bits are tested, since a queue entry holds no other tags.
  if ((tagMask & 1U) != 0) line(out, "Artist", t.artist);
  if ((tagMask & 2U) != 0) line(out, "Album", t.album);
  if ((tagMask & 4U) != 0) line(out, "Title", t.title);
  if ((tagMask & 8U) != 0 && t.trackNumber > 0) line(out, "Track", std::to_string(t.trackNumber));
  if (t.duration > 0) {
    // Time is the whole-second rounding and duration keeps milliseconds. For example, 183.6 gives
    // "Time: 184" and "duration: 183.600".
    line(out, "Time", std::to_string(static_cast<long long>(std::lround(t.duration))));
    line(out, "duration", seconds(t.duration));
  }
  line(out, "Pos", std::to_string(position));
  line(out, "Id", std::to_string(song.id));
}

}  // namespace mpd

namespace mpd {

std::string isoTime(std::int64_t nanoseconds) {
  // The division truncates to whole seconds before the time is formatted in UTC.
  const std::time_t t = static_cast<std::time_t>(nanoseconds / 1000000000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

void writeLibrarySong(std::string& out, const MusicFolder& music, const library::Song& s, std::uint32_t tagMask) {
  line(out, "file", music.uriOf(s.file));
  // isoTime always yields text, so every library song gets a Last-Modified line.
  line(out, "Last-Modified", isoTime(s.mtime));
  if (s.rate > 0) {
    // Format is rate:bits:channels, for example "44100:16:2". It is written only when a rate is
    // known.
    line(out, "Format", std::to_string(s.rate) + ":" + std::to_string(s.bits) + ":" + std::to_string(s.channels));
  }
  // The entries follow kTagTypes' order, so tags[i] matches bit i of the mask in the loop below.
  const std::pair<const char*, std::string> tags[] = {
      {"Artist", s.artist},
      {"Album", s.album},
      {"Title", s.title},
      {"Track", s.track > 0 ? std::to_string(s.track) : std::string()},
      {"AlbumArtist", s.albumArtist},
      {"Genre", s.genre},
      {"Date", s.date},
      {"Composer", s.composer},
      {"Disc", s.disc > 0 ? std::to_string(s.disc) : std::string()},
  };
  for (std::size_t i = 0; i < std::size(tags); ++i) {
    if ((tagMask & (1U << i)) != 0) line(out, tags[i].first, tags[i].second);
  }
  if (s.duration > 0) {
    line(out, "Time", std::to_string(static_cast<long long>(std::lround(s.duration))));
    line(out, "duration", seconds(s.duration));
  }
}

}  // namespace mpd
