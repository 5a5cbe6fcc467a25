// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/PlaylistPaths.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace playlistpaths {

namespace {

// Our own plug-ins' types, then the general decoder's.
constexpr std::array<std::string_view, 20> kAudio = {".wav",  ".aif", ".aiff", ".aifc", ".m4a", ".dff",  ".dsf",
                                                     ".flac", ".mp3", ".aac",  ".mp4",  ".m4b", ".opus", ".ogg",
                                                     ".oga",  ".wv",  ".ape",  ".tta",  ".mpc", ".wma"};

bool isOneOf(const std::string& path, std::initializer_list<std::string_view> wanted) {
  const std::string ext = lowerExtension(path);
  return std::find(wanted.begin(), wanted.end(), ext) != wanted.end();
}

}  // namespace

std::string lowerExtension(const std::string& path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot);
  for (char& c : ext) {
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
  if (out.back() != '/') out += '/';
  out += rest;
  return out;
}

std::string absolute(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  std::string cwd(4096, '\0');
  while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
    if (cwd.size() > (1u << 20)) return path;
    cwd.resize(cwd.size() * 2);
  }
  cwd.resize(cwd.find('\0'));
  return resolveAgainst(cwd, path);
}

std::string entryProblem(const std::string& path) {
  if (isPlaylistPath(path)) return "a playlist inside a playlist is not followed";
  if (!isAudioPath(path)) return "not a playable file type";
  return {};
}

std::string elided(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  // UTF-8 continuation bytes are never cut from their lead byte.
  const auto continuation = [&](std::size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
  std::size_t head = limit / 2;
  while (head > 0 && continuation(head)) --head;
  std::size_t tail = text.size() - limit / 2;
  while (tail < text.size() && continuation(tail)) ++tail;
  return std::string(text.substr(0, head)) + "\u2026" + std::string(text.substr(tail));
}

std::string describe(const LineRefusal& refusal) {
  std::string out = refusal.playlist + ", line " + std::to_string(refusal.line) + ": " + refusal.reason;
  if (!refusal.text.empty()) out += ": " + elided(refusal.text);
  return out;
}

}  // namespace playlistpaths
