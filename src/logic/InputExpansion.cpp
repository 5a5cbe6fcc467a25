// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/InputExpansion.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "logic/M3uFile.h"
#include "logic/PlaylistFile.h"
#include "platform/file/File.h"

namespace {

using FileId = std::pair<dev_t, ino_t>;

// Only the ASCII digits count, whatever the locale, so other digit characters are compared as
// ordinary bytes.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Lowers only ASCII letters; returned unsigned, so bytes of 0x80 and above sort after all ASCII.
unsigned char folded(char c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return static_cast<unsigned char>(c);
}

// stat follows symbolic links, so a link to a folder yields the target's device and inode; visited
// in walk relies on that pair. On failure the out-parameters are left untouched.
bool fileId(const std::string& path, FileId& id, bool& isDir, bool& isFile) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  id = {st.st_dev, st.st_ino};
  isDir = S_ISDIR(st.st_mode);
  isFile = S_ISREG(st.st_mode);
  return true;
}

std::vector<std::string> visibleNames(const std::string& folder) {
  std::vector<std::string> names;
  // The deleter closes the directory on every return path; a folder that cannot be opened gives an
  // empty list.
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return names;
  while (const dirent* e = ::readdir(dir.get())) {
    if (e->d_name[0] == '.') continue;  // hidden, and "." and ".."
    names.emplace_back(e->d_name);
  }
  // Sorting here, per folder, is what puts the whole walk in natural order: each folder's names
  // are already ordered when walk visits them.
  std::sort(names.begin(), names.end(), InputExpansion::naturalLess);
  return names;
}

// A cue sheet joins the list as itself; the logic turns it into its tracks.
void addCueSheetEntries(const std::string& cuePath, ExpandedInput& into) {
  TrackToAdd entry;
  entry.track.path = cuePath;
  into.add(std::move(entry));
}

// Returns at once for a non-folder or a folder whose id is already in visited, so a link loop ends
// there.
void walk(const std::string& folder, std::set<FileId>& visited, ExpandedInput& into) {
  FileId id;
  bool isDir = false;
  bool isFile = false;
  if (!fileId(folder, id, isDir, isFile) || !isDir || !visited.insert(id).second) return;
  const std::vector<std::string> names = visibleNames(folder);
  // Avoids a doubled slash when the named folder already ends in one.
  const std::string prefix = folder.back() == '/' ? folder : folder + "/";

  // First pass: every file any cue sheet here names, by device and inode, so an audio file that is
  // spelled differently in the sheet still matches. Example: "album.cue" naming "a.flac" keeps
  // "a.flac" out of the second pass.
  std::set<FileId> coveredByCue;
  for (const std::string& name : names) {
    if (!playlistpaths::isCuePath(name)) continue;
    for (const std::string& named : InputExpansion::cueSheetFiles(prefix + name)) {
      FileId target;
      if (fileId(named, target, isDir, isFile) && isFile) coveredByCue.insert(target);
    }
  }
  for (const std::string& name : names) {
    const std::string path = prefix + name;
    // A name that can no longer be stat'ed, such as a broken link, is skipped.
    if (!fileId(path, id, isDir, isFile)) continue;
    if (isDir) {
      // Depth first, so a subfolder's tracks land where its name sorts among its siblings.
      walk(path, visited, into);
    } else if (isFile && playlistpaths::isCuePath(name)) {
      addCueSheetEntries(path, into);
    } else if (isFile && playlistpaths::isAudioPath(name) && coveredByCue.count(id) == 0) {
      TrackToAdd entry;
      entry.track.path = path;
      into.add(std::move(entry));
    }
  }
}

std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  // Both ends are found in the same view, so the length is never negative once first is known.
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

// Example: "track 9" and "track 10" reach the digits together; the runs "9" and "10" differ in
// length, so "track 9" comes first.
bool InputExpansion::naturalLess(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    // Leading zeros are skipped on both sides, so "007" and "7" compare as the same number.
    if (isDigit(a[i]) && isDigit(b[j])) {
      while (i < a.size() && a[i] == '0') ++i;
      while (j < b.size() && b[j] == '0') ++j;
      std::size_t ia = i;
      std::size_t jb = j;
      while (ia < a.size() && isDigit(a[ia])) ++ia;
      while (jb < b.size() && isDigit(b[jb])) ++jb;
      // Without leading zeros, a longer run is a larger number.
      if (ia - i != jb - j) return ia - i < jb - j;
      // Runs of equal length compare as text in the same order as their values.
      const int order = a.substr(i, ia - i).compare(b.substr(j, jb - j));
      if (order != 0) return order < 0;
      i = ia;
      j = jb;
      continue;
    }
    const unsigned char ca = folded(a[i]);
    const unsigned char cb = folded(b[j]);
    // Different letters decide at once; "Disc 1" and "disc 2" fold to the same letters and are
    // decided by the digit run.
    if (ca != cb) return ca < cb;
    ++i;
    ++j;
  }
  // When one name is a prefix of the other, the shorter sorts first: "disc" < "disc 2".
  if (i < a.size() || j < b.size()) return j < b.size();
  // Equal but for case or leading zeros: still a fixed order.
  return a < b;
}

std::vector<std::string> InputExpansion::cueSheetFiles(const std::string& cuePath) {
  std::vector<std::string> files;
  const auto whole = platform::readRegularFile(cuePath);
  // An unreadable sheet names nothing.
  if (!whole) return files;
  const std::string folder = playlistpaths::folderOf(cuePath);
  const std::string_view text = *whole;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // Splitting on LF alone still handles CR LF, since trimming removes the CR.
    std::string_view line = trimmed(text.substr(start, end - start));
    start = end + 1;
    // Only lines starting with "FILE" in any case, followed by a blank, are taken.
    if (line.size() < 5 || folded(line[0]) != 'f' || folded(line[1]) != 'i' || folded(line[2]) != 'l' ||
        folded(line[3]) != 'e' || (line[4] != ' ' && line[4] != '\t')) {
      continue;
    }
    line = trimmed(line.substr(5));
    std::string_view name;
    if (!line.empty() && line.front() == '"') {
      const auto close = line.find('"', 1);
      // A quoted name without a closing quote is skipped.
      if (close == std::string_view::npos) continue;
      name = line.substr(1, close - 1);
    } else {
      // FILE name TYPE: the name runs to the last blank.
      const auto blank = line.find_last_of(" \t");
      // Example: "song.wav WAVE" gives "song.wav"; a line with no blank is taken whole.
      name = blank == std::string_view::npos ? line : trimmed(line.substr(0, blank));
    }
    if (!name.empty()) files.push_back(playlistpaths::resolveAgainst(folder, std::string(name)));
  }
  return files;
}

void InputExpansion::addFolder(const std::string& folder, ExpandedInput& into) {
  // A fresh set per call: two named folders that overlap are each walked in full.
  std::set<FileId> visited;
  walk(folder, visited, into);
}

bool InputExpansion::readPlaylist(const std::string& path, ExpandedInput& into) {
  if (playlistpaths::isM3uPath(path)) {
    std::vector<TrackToAdd> read;
    // A .m3u or .m3u8 file is read whole, then its entries are added in order.
    if (!M3uFile::read(path, read, into.refusedLines)) return false;
    for (auto& entry : read) into.add(std::move(entry));
    return true;
  }
  // Straight into the list of entries: a large playlist is held once.
  bool sized = false;
  return PlaylistFile::readEach(
      path,
      [&](std::size_t lines, TrackInfo&& track) {
        // Only the first callback sizes the list, with the line count the reader reports.
        if (!sized) into.expectMore(lines);
        sized = true;
        TrackToAdd entry;
        // Marks the track's text as coming from the playlist, not from the file's tags.
        entry.fromPlaylistFile = true;
        entry.track = std::move(track);
        into.add(std::move(entry));
      },
      &into.refusedLines);
}

ExpandedInput InputExpansion::expand(const std::vector<std::string>& inputs, std::function<void(TrackToAdd&&)> take,
                                     std::function<void(std::size_t)> expect, bool plainFiles) {
  ExpandedInput out;
  out.take = std::move(take);
  out.expect = std::move(expect);
  for (const std::string& input : inputs) {
    // Every check below works on the absolute path.
    const std::string path = playlistpaths::absolute(input);
    struct stat st {};
    // With plainFiles no stat is made, and a folder would fall through to the type checks by name.
    if (!plainFiles && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      const std::size_t before = out.added;
      addFolder(path, out);
      // Compares the running count, so a folder that yielded only cue sheets still counts as
      // non-empty.
      if (out.added == before) out.emptyFolders.push_back(path);
    } else if (playlistpaths::isPlaylistPath(path)) {
      if (!readPlaylist(path, out)) out.unreadablePlaylists.push_back(path);
    } else if (playlistpaths::isAudioPath(path) || playlistpaths::isCuePath(path)) {
      TrackToAdd entry;
      entry.track.path = path;
      out.add(std::move(entry));
    } else {
      // The input is reported as given, not as its absolute path.
      out.notPlayable.push_back(input);
    }
  }
  return out;
}
