// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/PlaylistFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <filesystem>

#include "logic/PlaylistTokenizer.h"
#include "logic/TrackIdSequence.h"
#include "platform/file/File.h"
#include "platform/random/RandomId.h"

namespace {

// Each quote in text is doubled and the whole is wrapped in quotes, which is how PlaylistTokenizer
// reads it back: a"b becomes "a""b".
std::string quoted(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

// A save killed before its rename leaves "<name>.XXXXXX" behind. One older
// than any save takes is removed; a younger one may be another save's.
void removeStaleTemporaries(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  const std::string prefix = target.filename().string() + ".";
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // A temporary written within the last ten minutes is left alone.
  const auto staleBefore = fs::file_time_type::clock::now() - std::chrono::minutes(10);
  std::error_code ec;
  // On an unreadable folder ec is set and the loop runs zero times; every other error here only
  // skips that entry.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    // Only "<name>." followed by exactly six ASCII letters or digits matches, the length mkstemp
    // fills in; "list.ppl.old" is passed over.
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    bool temporary = true;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(name[i]);
      temporary = temporary && std::isalnum(c) != 0;
    }
    std::error_code statError;
    if (!temporary || !entry.is_regular_file(statError)) continue;
    const auto written = entry.last_write_time(statError);
    if (!statError && written < staleBefore) fs::remove(entry.path(), statError);
  }
}

bool writeAll(int fd, const std::string& data) {
  std::size_t done = 0;
  // write may take fewer bytes than asked, so each call continues from where the last one stopped;
  // any negative return fails the whole write.
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads to the end into text after its first `done` bytes; false on an error.
bool readRest(int fd, std::string& text, std::size_t done) {
  char more[65536];
  for (;;) {
    // While done is inside the size taken at open, reads go straight into text; past it, they go
    // into more and are appended. Example: size 100 taken but the file is now 80 long: reading
    // stops at 80 and resize cuts to 80. If it is now 120 long, the last 20 bytes come through
    // more.
    const bool inPlace = done < text.size();
    const ssize_t n = inPlace ? ::read(fd, text.data() + done, text.size() - done) : ::read(fd, more, sizeof more);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!inPlace) text.append(more, static_cast<std::size_t>(n));  // grew since its size was taken
    done += static_cast<std::size_t>(n);
  }
  text.resize(done);
  return true;
}

// The file in one allocation of its size (it is read once, then dropped).
bool readWhole(const std::string& path, std::string& text) {
  std::uint64_t size = 0;
  const int fd = platform::openRegularFile(path, &size);
  if (fd < 0) return false;
  text.resize(static_cast<std::size_t>(size));
  const bool ok = readRest(fd, text, 0);
  ::close(fd);
  return ok;
}

// Digits only, the whole field.
bool wholeNumber(const std::string& text, std::uint64_t& value) {
  // from_chars takes no sign or blank, so "+5", " 5", "5x" and "" fail, and a number past 64 bits
  // gives result_out_of_range and fails too.
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool PlaylistFile::isPlaylistPath(const std::string& path) { return playlistpaths::isPplPath(path); }

std::string PlaylistFile::formatLine(const TrackInfo& track) {
  char number[64];
  // Fixed with six decimals: 215.5 seconds is written 215.500000; if to_chars failed, the seconds
  // field would be empty.
  const auto result = std::to_chars(number, number + sizeof number, track.duration, std::chars_format::fixed, 6);
  const std::string seconds(number, result.ec == std::errc() ? result.ptr : number);
  std::string line = quoted(track.path) + "," + quoted(track.title) + "," + quoted(track.artist) + "," + seconds;
  // Only a nonzero endFrame adds the pair, as ...,215.500000,0,9000 CR LF; after tokenizing, this
  // comma layout is what gives parseFields its 8 fields.
  if (track.endFrame != 0) line += "," + std::to_string(track.firstFrame) + "," + std::to_string(track.endFrame);
  return line + "\r\n";
}

bool PlaylistFile::parseLine(std::string line, TrackInfo& out, const std::string& folder, std::string* reason,
                             TrackIdSequence* ids) {
  std::vector<std::string> fields;
  return parseFields(line, fields, out, folder, reason, ids);
}

bool PlaylistFile::parseFields(std::string& line, std::vector<std::string>& fields, TrackInfo& out,
                               const std::string& folder, std::string* reason, TrackIdSequence* ids) {
  // The CR of a CR LF pair is part of the line end, as text mode reads it.
  if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n') line.erase(line.size() - 2, 1);
  // 4 fields for an entry without a frame range, 8 with one; any other count, such as 3 with the
  // seconds missing, refuses the line.
  if (!PlaylistTokenizer::split(line, fields) || (fields.size() != 4 && fields.size() != 8)) {
    if (reason != nullptr) *reason = "not a playlist entry (\"path\",\"title\",\"artist\",seconds)";
    return false;
  }
  // A bare number leaves the comma after it as an empty field of its own, so
  // ",first,end" after the seconds comes as "", first, "", end.
  std::uint64_t first = 0;
  std::uint64_t end = 0;
  if (fields.size() == 8 && (!fields[4].empty() || !fields[6].empty() || !wholeNumber(fields[5], first) ||
                             !wholeNumber(fields[7], end) || end <= first)) {
    if (reason != nullptr) *reason = "a damaged frame range";
    return false;
  }
  std::string path = playlistpaths::fromPlaylist(folder, fields[0]);
  if (std::string problem = playlistpaths::entryProblem(path); !problem.empty()) {
    if (reason != nullptr) *reason = std::move(problem);
    return false;
  }
  // out is reset only once the line has passed every check, so a refused line leaves out as the
  // caller had it.
  out = TrackInfo{};
  out.id = ids != nullptr ? ids->next() : platform::newTrackId();
  out.path = std::move(path);
  out.title = std::move(fields[1]);
  out.artist = std::move(fields[2]);
  out.firstFrame = first;
  out.endFrame = end;
  double seconds = 0.0;
  const std::string& text = fields[3];
  // A field that from_chars cannot read leaves seconds at 0.0; from "1.2.3", which the tokenizer
  // allows, only 1.2 is read.
  std::from_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed);
  out.duration = seconds;
  return true;
}

bool PlaylistFile::readEach(const std::string& path, const std::function<void(std::size_t, TrackInfo&&)>& take,
                            std::vector<playlistpaths::LineRefusal>* refused) {
  std::string text;
  if (!readWhole(path, text)) return false;
  playlistpaths::dropByteOrderMark(text);
  const std::string folder = playlistpaths::folderOf(path);
  // One more than the newline count bounds the entries: "a\nb\n" gives 3 for two lines.
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  TrackIdSequence ids;
  // Reused from line to line: no allocation per line for either.
  std::string buffer;
  std::vector<std::string> fields;
  // Lines are taken whole, however long: a long path is not split into
  // pieces that then fail one by one.
  std::size_t start = 0;
  std::size_t number = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    // end includes the newline, so each line keeps its line end; the last line may have none.
    end = end == std::string::npos ? text.size() : end + 1;
    ++number;
    std::string_view line(text.data() + start, end - start);
    start = end;
    // A blank line still counts toward number, so refusals give the line as it is numbered in the
    // file.
    if (line.find_first_not_of(" \t\r\n") == std::string_view::npos) continue;
    TrackInfo track;
    std::string reason;
    // Copied into buffer because parseFields erases the CR and moves fields out; buffer and fields
    // keep their capacity from line to line.
    buffer.assign(line);
    if (parseFields(buffer, fields, track, folder, &reason, &ids)) {
      take(lines, std::move(track));
    } else if (refused != nullptr) {
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
      refused->push_back({path, number, std::move(reason), std::string(line)});
    }
  }
  return true;
}

bool PlaylistFile::read(const std::string& path, std::vector<TrackInfo>& out,
                        std::vector<playlistpaths::LineRefusal>* refused) {
  out.clear();
  return readEach(
      path,
      [&out](std::size_t lines, TrackInfo&& track) {
        // Reserve only on the first entry, with the line count as the upper bound.
        if (out.empty()) out.reserve(lines);
        out.push_back(std::move(track));
      },
      refused);
}

bool PlaylistFile::write(const std::string& path, const std::vector<PlayListItem>& items) {
  return write(path, items.size(), [&items](std::size_t i) { return items[i].info; });
}

bool PlaylistFile::write(const std::string& path, std::size_t count, const EntryAt& at) {
  std::string text;
  // The whole file is built in memory, then written by one replacement.
  for (std::size_t i = 0; i < count; ++i) text += formatLine(at(i));
  return replaceFile(path, text);
}

bool PlaylistFile::replaceFile(const std::string& path, const std::string& text) {
  // A NUL would cut short the name that c_str hands to the system calls.
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  removeStaleTemporaries(path);
  // The temporary sits beside the target, so rename replaces it within one file system, and
  // readers see either the old file or the new one, never part of one.
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  struct stat st {};
  // A replaced file keeps its permission bits and a new one gets 0644; mkstemp makes its file
  // 0600, so fchmod is needed either way.
  const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  // fsync comes before the rename, so the content is on disk before the name points to it.
  const bool written = writeAll(fd, text) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  // On any failure the temporary is removed and the target is left as it was.
  if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}
