// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// File-name rules shared by playlist readers and input expansion. Extensions
// are compared without case: "A.FLAC" plays, "LIST.PPL" loads.
namespace playlistpaths {

// The extension from the last dot of the last path component, lower-cased
// ASCII, dot included; empty when there is none.
std::string lowerExtension(const std::string& path);
bool isAudioPath(const std::string& path);
bool isPplPath(const std::string& path);
bool isM3uPath(const std::string& path);  // .m3u or .m3u8
bool isPlaylistPath(const std::string& path);
bool isCuePath(const std::string& path);

// The folder part of a path, without its trailing slash ("/" for a file at
// the root, "." for a bare name).
std::string folderOf(const std::string& path);
// An absolute path as is; a relative one joined to folder, leading "./"
// dropped. ".." is kept, so symbolic links keep their meaning.
std::string resolveAgainst(const std::string& folder, const std::string& path);
// Made absolute against the working directory.
std::string absolute(const std::string& path);
// A playlist entry as a path here. Entries written on Windows have their
// backslashes turned into '/' and are taken relative to the playlist; one
// with a drive letter or a server ("C:\Music\A\t.flac", "\\nas\Music\...")
// is looked for under the playlist's folder and its parents: the part after
// a folder of the same name as one of them ("A\t.flac" under ".../Music"),
// else its tail under the playlist's folder ("A\t.flac", "t.flac"). Only
// such an entry touches the disk; when none of its places holds the file,
// the path under the playlist's folder is given, to be reported missing.
std::string fromPlaylist(const std::string& folder, const std::string& entry);

// Text of a file in UTF-8: as it is when valid, else read in the code page
// of the locale (legacy .m3u, cue sheets); bytes no code page maps become
// U+FFFD, so messages never carry invalid UTF-8.
std::string localeTextAsUtf8(const std::string& text);
// Drops a UTF-8 byte order mark at the start.
void dropByteOrderMark(std::string& text);

// Why a playlist entry naming this path cannot be taken, in words; empty when
// it can. Only the name is looked at: a large list is read without touching
// its files, and a missing or unreadable one is found when it is parsed.
std::string entryProblem(const std::string& path);

// A playlist line whose entry was refused; the rest of the file still loads.
struct LineRefusal {
  std::string playlist;
  std::size_t line = 0;  // from 1
  std::string reason;    // in words
  std::string text;      // the entry as written
};
// "PLAYLIST, line N: REASON: TEXT", the form shown to the user; a long TEXT
// keeps its start and end around an ellipsis.
std::string describe(const LineRefusal& refusal);
// `text` cut to about `limit` bytes in the middle, on character boundaries.
std::string elided(std::string_view text, std::size_t limit = 160);

}  // namespace playlistpaths
