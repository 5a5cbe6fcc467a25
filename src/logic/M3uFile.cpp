// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/M3uFile.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

#include "logic/PlaylistFile.h"
#include "logic/TrackIdSequence.h"
#include "platform/file/File.h"

namespace {

using playlistpaths::LineRefusal;

// Longer than any path (4,096 bytes) written as a file URL.
constexpr std::size_t kLongestLine = 16384;

// CR is among the blanks, so CR LF lines trim like LF lines.
std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

// Only s is folded, so prefix must already be lower case.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// -1 marks a character that is not a hex digit.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// present tells a bare "#EXTINF:" apart from no #EXTINF line at all.
struct ExtInf {
  bool present = false;
  double seconds = 0.0;
  std::string artist;
  std::string title;
};

// Example: "215,Artist - Title" gives 215 seconds, artist "Artist", title "Title"; with no comma
// only the length is read.
ExtInf parseExtInf(std::string_view rest) {
  ExtInf info;
  info.present = true;
  const auto comma = rest.find(',');
  const std::string_view number = trimmed(rest.substr(0, comma));
  double seconds = 0.0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), seconds);
  // -1 is the usual "unknown length".
  if (ec == std::errc() && seconds > 0.0 && std::isfinite(seconds)) info.seconds = seconds;
  if (comma == std::string_view::npos) return info;
  const std::string_view text = trimmed(rest.substr(comma + 1));
  // Splits at the first " - " only: "A - B - C" gives artist "A" and title "B - C".
  const auto dash = text.find(" - ");
  if (dash == std::string_view::npos) {
    info.title = std::string(text);
  } else {
    info.artist = std::string(trimmed(text.substr(0, dash)));
    info.title = std::string(trimmed(text.substr(dash + 3)));
  }
  return info;
}

// Line breaks would end the entry early on reading.
std::string oneLine(std::string s) {
  // Each CR and LF becomes a blank.
  for (char& c : s) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return s;
}

// Whether the playlist can hold the path as a plain line: the reader trims
// blanks and treats '#' as a comment.
bool fitsOnALine(const std::string& path) {
  // Refuses paths the reader would see differently: empty, starting with '#', holding a line
  // break, or with blanks at either end.
  if (path.empty() || path.front() == '#') return false;
  if (path.find_first_of("\r\n") != std::string::npos) return false;
  return trimmed(path).size() == path.size();
}

}  // namespace

bool M3uFile::pathFromFileUrl(const std::string& url, std::string& path) {
  std::string_view rest = url;
  if (!startsWithNoCase(rest, "file:")) return false;
  rest.remove_prefix(5);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    // file://host/path: only this machine's files can be played.
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return false;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return false;
    rest.remove_prefix(slash);
  }
  if (rest.empty() || rest.front() != '/') return false;
  std::string out;
  out.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      out += rest[i];
      continue;
    }
    // A '%' needs two more characters: "%2" at the end fails.
    if (i + 2 >= rest.size()) return false;
    const int high = hexValue(rest[i + 1]);
    const int low = hexValue(rest[i + 2]);
    if (high < 0 || low < 0) return false;
    const char c = static_cast<char>(high * 16 + low);
    // A decoded NUL is refused, since a path cannot hold one.
    if (c == '\0') return false;
    out += c;
    i += 2;
  }
  // path is written only on success.
  path = std::move(out);
  return true;
}

std::string M3uFile::fileUrlFromPath(const std::string& path) {
  // Bytes other than letters, digits and "/-_.~" are escaped: a space, 0x20, becomes "%20" (0x20
  // >> 4 = 2, 0x20 & 15 = 0).
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool M3uFile::read(const std::string& path, std::vector<TrackToAdd>& out, std::vector<LineRefusal>& refused,
                   const std::string& base) {
  const auto whole = platform::readRegularFile(path);
  if (!whole) return false;
  // A legacy .m3u is in the 8-bit code page of the system that wrote it; .m3u8 is UTF-8 by name.
  std::string text = *whole;
  // The mark goes before the code page conversion, so it is not converted as text.
  playlistpaths::dropByteOrderMark(text);
  // Only ".m3u" is converted; other extensions are kept as UTF-8.
  if (playlistpaths::lowerExtension(path) == ".m3u") text = playlistpaths::localeTextAsUtf8(text);
  parse(text, path, out, refused, base);
  return true;
}

void M3uFile::parse(std::string_view text, const std::string& path, std::vector<TrackToAdd>& out,
                    std::vector<LineRefusal>& refused, const std::string& base) {
  // Text passed straight to parse may still carry a UTF-8 byte order mark.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const std::string folder = base.empty() ? playlistpaths::folderOf(path) : base;
  // Anything already in out is discarded.
  out.clear();
  // Ids start afresh with each parse.
  TrackIdSequence ids;
  ExtInf pending;
  std::size_t number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // Blank and comment lines are counted too, so refusal line numbers match the file.
    ++number;
    const std::string_view line = trimmed(text.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    // No path or URL is this long; only its ends are kept for the message.
    if (line.size() > kLongestLine) {
      refused.push_back(
          {path, number, "line too long (" + std::to_string(line.size()) + " bytes)", playlistpaths::elided(line)});
      // The pending #EXTINF is dropped so it cannot attach to a later entry.
      pending = ExtInf{};
      continue;
    }
    if (line.front() == '#') {
      // Other '#' lines leave the pending #EXTINF in place.
      if (startsWithNoCase(line, "#extinf:")) pending = parseExtInf(line.substr(8));
      continue;
    }
    // Each #EXTINF serves at most the next non-comment line, even if that line is then refused.
    const ExtInf info = std::exchange(pending, ExtInf{});
    std::string entry(line);
    if (startsWithNoCase(line, "file:")) {
      if (!pathFromFileUrl(std::string(line), entry)) {
        refused.push_back({path, number, "not a local file URL", std::string(line)});
        continue;
      }
    } else if (line.find("://") != std::string_view::npos) {
      refused.push_back({path, number, "not a path (a network address)", std::string(line)});
      continue;
    }
    entry = playlistpaths::fromPlaylist(folder, entry);
    if (std::string problem = playlistpaths::entryProblem(entry); !problem.empty()) {
      refused.push_back({path, number, std::move(problem), std::string(line)});
      continue;
    }
    TrackToAdd adding;
    // With no text to show, the file's own tags are read instead.
    adding.fromPlaylistFile = info.present && !(info.title.empty() && info.artist.empty());
    adding.track.id = ids.next();
    adding.track.path = std::move(entry);
    adding.track.title = info.title;
    adding.track.artist = info.artist;
    adding.track.duration = info.seconds;
    out.push_back(std::move(adding));
  }
}

bool M3uFile::write(const std::string& path, const std::vector<PlayListItem>& items) {
  return write(path, items.size(), [&items](std::size_t i) { return items[i].info; });
}

bool M3uFile::write(const std::string& path, std::size_t count, const std::function<TrackInfo(std::size_t)>& at,
                    const std::string& base) {
  // The trailing slash keeps "/music" from matching "/musicbox/a.mp3".
  std::string folder = base.empty() ? playlistpaths::folderOf(playlistpaths::absolute(path)) : base;
  if (folder.back() != '/') folder += '/';
  std::string text = "#EXTM3U\n";
  for (std::size_t i = 0; i < count; ++i) {
    const TrackInfo t = at(i);
    if (t.path.empty()) continue;  // CD tracks have no file to name
    // The length is rounded to whole seconds.
    text += "#EXTINF:" + std::to_string(std::lround(t.duration)) + ",";
    text += oneLine(t.artist.empty() ? t.title : t.artist + " - " + t.title) + "\n";
    const std::string full = playlistpaths::absolute(t.path);
    std::string line = full;
    if (line.compare(0, folder.size(), folder) == 0) {
      line.erase(0, folder.size());
      // "./" keeps a relative name starting with '#' from reading back as a comment.
      if (!line.empty() && line.front() == '#') line.insert(0, "./");
    }
    // Fallback order: the relative line, then the full path, then a file URL, which always fits.
    if (!fitsOnALine(line)) line = fitsOnALine(full) ? full : fileUrlFromPath(full);
    text += line + "\n";
  }
  return PlaylistFile::replaceFile(path, text);
}
