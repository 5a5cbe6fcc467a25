// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/PlaylistPaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "platform/text/AnsiCodePage.h"
#include "platform/text/Utf.h"

namespace playlistpaths {

namespace {

// Our own plug-ins' types, then the general decoder's.
constexpr std::array<std::string_view, 20> kAudio = {".wav",  ".aif", ".aiff", ".aifc", ".m4a", ".dff",  ".dsf",
                                                     ".flac", ".mp3", ".aac",  ".mp4",  ".m4b", ".opus", ".ogg",
                                                     ".oga",  ".wv",  ".ape",  ".tta",  ".mpc", ".wma"};

// The extension is compared exactly, so each entry in wanted must be lower case with its dot.
bool isOneOf(const std::string& path, std::initializer_list<std::string_view> wanted) {
  const std::string ext = lowerExtension(path);
  return std::find(wanted.begin(), wanted.end(), ext) != wanted.end();
}

}  // namespace

std::string lowerExtension(const std::string& path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "/m.d/track" has no extension, while
  // "/m/A.FLAC" gives ".flac" and "x." gives ".".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot);
  for (char& c : ext) {
    // Only ASCII letters are lowered; other bytes, UTF-8 included, stay as they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

bool isAudioPath(const std::string& path) {
  const std::string ext = lowerExtension(path);
  return std::find(kAudio.begin(), kAudio.end(), ext) != kAudio.end();
}

bool isPplPath(const std::string& path) { return isOneOf(path, {".ppl"}); }
bool isM3uPath(const std::string& path) { return isOneOf(path, {".m3u", ".m3u8"}); }
bool isPlaylistPath(const std::string& path) { return isPplPath(path) || isM3uPath(path); }
bool isCuePath(const std::string& path) { return isOneOf(path, {".cue"}); }

// "/m/a.flac" gives "/m", "/a.flac" gives "/", and "a.flac" gives ".".
std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string resolveAgainst(const std::string& folder, const std::string& path) {
  if (path.empty() || path.front() == '/' || folder.empty()) return path;
  // "./x" is common in playlists and on command lines; the dot adds nothing.
  std::string_view rest = path;
  while (rest.size() >= 2 && rest.substr(0, 2) == "./") rest.remove_prefix(2);
  std::string out = folder;
  // No second slash is added after a folder that already ends in one, so folder "/" gives
  // "/a.flac".
  if (out.back() != '/') out += '/';
  out += rest;
  return out;
}

std::string absolute(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  std::string cwd(4096, '\0');
  // The buffer doubles from 4096 bytes while getcwd fails; past 1 MiB the path is given back still
  // relative.
  while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
    if (cwd.size() > (1u << 20)) return path;
    cwd.resize(cwd.size() * 2);
  }
  cwd.resize(cwd.find('\0'));
  return resolveAgainst(cwd, path);
}

namespace {

bool isFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Empty pieces are dropped: "//nas//Music/" gives nas and Music.
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    if (end > start) out.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string joined(const std::vector<std::string>& parts, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < parts.size(); ++i) out += (out.empty() ? "" : "/") + parts[i];
  return out;
}

}  // namespace

std::string fromPlaylist(const std::string& folder, const std::string& entry) {
  const bool windows = entry.find('\\') != std::string::npos;
  // A letter then a colon counts as a drive, as in "C:\Music" or "c:/x".
  const bool drive = entry.size() >= 2 && entry[1] == ':' &&
                     ((entry[0] >= 'A' && entry[0] <= 'Z') || (entry[0] >= 'a' && entry[0] <= 'z'));
  // With neither a backslash nor a drive, the entry is an ordinary path and is resolved without
  // touching the disk.
  if (!windows && !drive) return resolveAgainst(folder, entry);
  std::string path = entry;
  std::replace(path.begin(), path.end(), '\\', '/');
  const bool server = path.compare(0, 2, "//") == 0;
  // A relative Windows entry such as "A\t.flac" only has its separators turned.
  if (!drive && !server) return resolveAgainst(folder, path);
  // Drive letter or server name dropped: what is left names folders there.
  std::vector<std::string> parts = components(drive ? path.substr(2) : path);
  // The server's name is the first component after "//", so "//nas/Music/x.flac" leaves Music and
  // x.flac.
  if (server && !parts.empty()) parts.erase(parts.begin());
  if (parts.empty()) return resolveAgainst(folder, path);
  // Under the playlist's folder or a parent of the same name as a folder of the entry.
  const std::string here = folder == "." ? absolute(".") : folder;
  for (std::string base = here; !base.empty();) {
    const std::string name = base.substr(base.rfind('/') + 1);
    // Example: entry C:\Music\A\t.flac (parts Music, A, t.flac) under folder /home/u/Music. Base
    // /home/u/Music is named Music, which matches parts[0], so /home/u/Music/A/t.flac is tried.
    // The last part, the file name, is never matched as a folder.
    for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
      if (parts[k] != name) continue;
      const std::string candidate = base + "/" + joined(parts, k + 1);
      if (isFile(candidate)) return candidate;
    }
    const auto slash = base.rfind('/');
    // Walking up stops before the root: /home gives an empty base, so / itself is never tried.
    base = slash == std::string::npos || slash == 0 ? std::string() : base.substr(0, slash);
  }
  // Next come ever shorter tails under the playlist's folder: Music/A/t.flac, then A/t.flac, then
  // t.flac.
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const std::string candidate = resolveAgainst(folder, joined(parts, k));
    if (isFile(candidate)) return candidate;
  }
  return resolveAgainst(folder, joined(parts, 0));
}

std::string localeTextAsUtf8(const std::string& text) {
  std::u16string wide;
  // Valid UTF-8 comes back unchanged; the wide copy only serves as the check.
  if (platform::utf8ToUtf16(text.data(), text.size(), wide)) return text;
  if (platform::ansiToUtf16(platform::ansiCodePage(), text.data(), text.size(), wide)) {
    return platform::utf16ToUtf8(wide);
  }
  std::string out;
  // Bytes below 0x80 are kept; each other byte becomes the three bytes of U+FFFD.
  for (const char c : text) out += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : "\xEF\xBF\xBD";
  return out;
}

void dropByteOrderMark(std::string& text) {
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
}

std::string entryProblem(const std::string& path) {
  // The playlist test comes first, since a .m3u is not an audio type either and would otherwise
  // get the other reason.
  if (isPlaylistPath(path)) return "a playlist inside a playlist is not followed";
  if (!isAudioPath(path)) return "not a playable file type";
  return {};
}

std::string elided(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  // UTF-8 continuation bytes are never cut from their lead byte.
  const auto continuation = [&](std::size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
  // With limit 160, head keeps 80 bytes and tail the last 80. Each is moved off continuation
  // bytes, head backward and tail forward, so either part may be shorter than limit / 2. The
  // ellipsis adds 3 bytes.
  std::size_t head = limit / 2;
  while (head > 0 && continuation(head)) --head;
  std::size_t tail = text.size() - limit / 2;
  while (tail < text.size() && continuation(tail)) ++tail;
  return std::string(text.substr(0, head)) + "\u2026" + std::string(text.substr(tail));
}

std::string describe(const LineRefusal& refusal) {
  std::string out = refusal.playlist + ", line " + std::to_string(refusal.line) + ": " + refusal.reason;
  // An empty text leaves out the final ": TEXT".
  if (!refusal.text.empty()) out += ": " + elided(refusal.text);
  return out;
}

}  // namespace playlistpaths
