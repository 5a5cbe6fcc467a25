// SPDX-License-Identifier: GPL-3.0-or-later
// Commands that browse, search and update the music library.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "library/Library.h"
#include "logic/PlaylistPaths.h"
#include "platform/file/File.h"
#include "plugins/common/art/CoverFile.h"
#include "plugins/common/art/EmbeddedPicture.h"
#include "remote/mpd/Arguments.h"
#include "remote/mpd/CommandTable.h"
#include "remote/mpd/SongFormat.h"

namespace mpd::commands {

namespace {

using library::Filter;

// Lowers each byte of a copy on its own, so only single-byte letters change case.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Newlines and carriage returns in the value become spaces, so a tag value cannot start a new
// reply field; "a\nb" is written as "a b".
void line(std::string& out, const char* key, const std::string& value) {
  out += key;
  out += ": ";
  for (const char c : value) out.push_back(c == '\n' || c == '\r' ? ' ' : c);
  out.push_back('\n');
}

// Without a library, or with an empty music folder, the answer is NoExist. Callers must check the
// Result before using `lib`.
Result database(Context& c, library::Library*& lib) {
  lib = c.service.library();
  if (lib == nullptr || c.service.music().folder().empty()) return fail(AckCode::NoExist, "No database");
  return std::nullopt;
}

// A URI as the absolute name the library keeps it under. Library names are
// only looked up, never opened from the URI, but ".." is refused all the same.
Result libraryPath(Context& c, std::string uri, std::string& path) {
  while (!uri.empty() && uri.back() == '/') uri.pop_back();
  // Trailing slashes have been stripped, so "", "/" and "///" all mean the music folder itself.
  const std::string& root = c.service.music().folder();
  if (uri.empty()) {
    path = root;
    return std::nullopt;
  }
  // Only after that check does a leading slash mean an absolute path: "/x" is refused while "/"
  // alone is the root.
  if (uri.front() == '/') return fail(AckCode::Permission, "Access denied");
  std::size_t start = 0;
  // Walks the parts between slashes; the last part ends at the string's end because npos is
  // clamped to the size. "a//b", "./a" and "Rock/../x" are all refused.
  while (start <= uri.size()) {
    const std::size_t end = std::min(uri.find('/', start), uri.size());
    const std::string_view part(uri.data() + start, end - start);
    if (part == ".." || part == "." || part.empty()) return fail(AckCode::Arg, "Malformed URI");
    start = end + 1;
  }
  // With root "/music", "Rock/Album" becomes "/music/Rock/Album".
  path = root + "/" + uri;
  return std::nullopt;
}

// The protocol's tag name for a tag word, in its usual case; empty when unknown.
std::string tagName(const std::string& word) {
  // Gives back the protocol spelling for any case of the word, so "albumartist" yields
  // "AlbumArtist"; "file" and "any" are not in this list.
  static const char* kNames[] = {"Artist", "AlbumArtist", "Album", "Title",   "Track",
                                 "Disc",   "Genre",       "Date",  "Composer"};
  for (const char* n : kNames) {
    if (lower(word) == lower(n)) return n;
  }
  return {};
}

// --- filter expressions: "(TAG == 'VALUE')", "(!EXPR)", "(EXPR AND EXPR)", "(base 'DIR')" ---
class ExpressionReader {
 public:
  // Keeps a reference to the text, so the text must outlive the reader; readQuery builds and uses
  // the reader within one statement.
  ExpressionReader(Context& c, const std::string& text, bool foldCase) : c_(c), text_(text), fold_(foldCase) {}

  // The whole argument must be exactly one expression; anything but blanks after it is an error.
  Result read(Filter& out) {
    if (auto r = expression(out)) return r;
    skipBlanks();
    if (at_ != text_.size()) return fail(AckCode::Arg, "Unparsed garbage after expression");
    return std::nullopt;
  }

 private:
  void skipBlanks() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])) != 0) ++at_;
  }
  bool take(char ch) {
    skipBlanks();
    if (at_ < text_.size() && text_[at_] == ch) {
      ++at_;
      return true;
    }
    return false;
  }
  // Reads a run of letters, digits and _ - = ! ~, so operators such as "==" and "!=" come back as
  // words. Returns an empty string when nothing matches.
  std::string word() {
    skipBlanks();
    const std::size_t start = at_;
    while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) != 0 || text_[at_] == '_' ||
                                  text_[at_] == '-' || text_[at_] == '=' || text_[at_] == '!' || text_[at_] == '~')) {
      ++at_;
    }
    return text_.substr(start, at_ - start);
  }
  // Accepts either quote sign. A backslash makes the next character literal, so 'It\'s' reads as
  // It's.
  Result quoted(std::string& value) {
    skipBlanks();
    if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\''))
      return fail(AckCode::Arg, "Quoted value expected");
    const char quote = text_[at_++];
    value.clear();
    while (at_ < text_.size() && text_[at_] != quote) {
      if (text_[at_] == '\\' && at_ + 1 < text_.size()) ++at_;
      value.push_back(text_[at_++]);
    }
    if (at_ >= text_.size()) return fail(AckCode::Arg, "Closing quote not found");
    ++at_;
    return std::nullopt;
  }
  // Depth is counted on entry and taken back only on success; an error ends the whole read anyway.
  // Past 64 levels, parsing stops.
  Result expression(Filter& out) {
    if (++depth_ > 64) return fail(AckCode::Arg, "Expression too deep");
    if (!take('(')) return fail(AckCode::Arg, "'(' expected");
    skipBlanks();
    if (take('!')) {
      out.kind = Filter::Kind::Not;
      out.children.resize(1);
      if (auto r = expression(out.children[0])) return r;
    } else if (at_ < text_.size() && text_[at_] == '(') {
      out.kind = Filter::Kind::And;
      out.children.emplace_back();
      if (auto r = expression(out.children.back())) return r;
      for (;;) {
        skipBlanks();
        const std::size_t mark = at_;
        if (word() != "AND") {
          at_ = mark;
          break;
        }
        out.children.emplace_back();
        if (auto r = expression(out.children.back())) return r;
      }
    } else if (auto r = condition(out)) {
      return r;
    }
    if (!take(')')) return fail(AckCode::Arg, "')' expected");
    --depth_;
    return std::nullopt;
  }
  // "base" takes only a quoted folder; every other condition is TAG OP VALUE.
  Result condition(Filter& out) {
    const std::string tag = word();
    if (tag == "base") {
      std::string value;
      if (auto r = quoted(value)) return r;
      out.kind = Filter::Kind::Base;
      return libraryPath(c_, value, out.value);
    }
    const std::string op = word();
    std::string value;
    if (auto r = quoted(value)) return r;
    Filter::Op o = Filter::Op::Equal;
    if (op == "==") {
      o = Filter::Op::Equal;
    } else if (op == "!=") {
      o = Filter::Op::NotEqual;
    } else if (op == "contains") {
      o = Filter::Op::Contains;
    } else if (op == "starts_with") {
      o = Filter::Op::StartsWith;
    } else {
      return fail(AckCode::Arg, "Unknown filter operator: " + op);
    }
    return matchFilter(c_, tag, o, value, fold_, out);
  }

 public:
  // One TAG OP VALUE condition; "file" values are URIs, "any" every tag.
  static Result matchFilter(Context& c, const std::string& tag, Filter::Op op, const std::string& value, bool fold,
                            Filter& out) {
    // The tag is compared in lower case. For ==, != and starts_with, file values become absolute
    // library paths, so 'Rock' under root "/music" becomes "/music/Rock"; contains keeps the raw
    // text. Case folding applies to files only with contains.
    const std::string key = lower(tag);
    if (key == "file") {
      std::string path = value;
      if (op == Filter::Op::Equal || op == Filter::Op::NotEqual || op == Filter::Op::StartsWith) {
        if (auto r = libraryPath(c, value, path)) return r;
      }
      out = Filter::match("file", op, path, fold && op == Filter::Op::Contains);
      return std::nullopt;
    }
    if (key == "base") {
      out.kind = Filter::Kind::Base;
      return libraryPath(c, value, out.value);
    }
    // Any tag other than "any" must be one of tagName's names; Filter::match gets the lower-case
    // key.
    if (key != "any" && tagName(tag).empty()) return fail(AckCode::Arg, "Unknown filter type: " + tag);
    out = Filter::match(key, op, value, fold);
    return std::nullopt;
  }

 private:
  Context& c_;
  const std::string& text_;
  bool fold_;
  std::size_t at_ = 0;
  int depth_ = 0;
};

// The conditions gathered so far, the group tags with the outermost first, and a window where -1
// means no end.
struct Query {
  Filter filter;
  bool any = false;  // a condition was given
  std::vector<std::string> groups;
  int windowStart = 0;
  int windowEnd = -1;
};

// The arguments from `first` on: one filter expression or TAG VALUE pairs,
// then "sort TAG", "window START:END" and (when allowed) "group TAG" in any order.
Result readQuery(Context& c, std::size_t first, bool contains, bool groups, Query& q) {
  const auto& a = c.args;
  std::size_t i = first;
  // Each expression or TAG VALUE pair becomes one child of this And.
  q.filter.kind = Filter::Kind::And;
  while (i < a.size()) {
    const std::string key = lower(a[i]);
    // These keywords count only when a value follows; a trailing lone "sort" falls through and
    // fails as a filter pair.
    if ((key == "sort" || key == "window" || (groups && key == "group")) && i + 1 < a.size()) {
      if (key == "window") {
        if (auto r = parseRange(a[i + 1], q.windowStart, q.windowEnd)) return r;
      } else if (key == "group") {
        const std::string name = tagName(a[i + 1]);
        if (name.empty()) return fail(AckCode::Arg, "Unknown tag type: " + a[i + 1]);
        // Inserting at the front puts later groups outside earlier ones: "group album group
        // artist" gives {Artist, Album}, and list and count treat the back as innermost.
        q.groups.insert(q.groups.begin(), name);
      }
      // Songs come in folder and track order; "sort" asks for nothing more.
      i += 2;
      continue;
    }
    if (!a[i].empty() && a[i].front() == '(') {
      Filter f;
      if (auto r = ExpressionReader(c, a[i], contains).read(f)) return r;
      q.filter.children.push_back(std::move(f));
      q.any = true;
      ++i;
      continue;
    }
    // The older TAG VALUE form: exact match for find, case-folded contains for search.
    if (i + 1 >= a.size()) return fail(AckCode::Arg, "Incorrect number of filter arguments");
    Filter f;
    const Filter::Op op = contains ? Filter::Op::Contains : Filter::Op::Equal;
    if (auto r = ExpressionReader::matchFilter(c, a[i], op, a[i + 1], contains, f)) return r;
    q.filter.children.push_back(std::move(f));
    q.any = true;
    i += 2;
  }
  return std::nullopt;
}

// Clamps the window to the result: with 10 songs, "8:20" keeps 8 and 9, and "12:" keeps nothing
// because start is pulled down to end.
std::vector<library::Song> windowed(std::vector<library::Song> songs, const Query& q) {
  const auto size = static_cast<int>(songs.size());
  const int end = q.windowEnd < 0 ? size : std::min(q.windowEnd, size);
  const int start = std::min(q.windowStart, end);
  return {std::make_move_iterator(songs.begin() + start), std::make_move_iterator(songs.begin() + end)};
}

// At least one condition is required, so a find with only sort or window is refused.
Result findSongs(Context& c, bool contains, std::vector<library::Song>& songs) {
  library::Library* lib = nullptr;
  if (auto r = database(c, lib)) return r;
  Query q;
  if (auto r = readQuery(c, 1, contains, false, q)) return r;
  if (!q.any) return fail(AckCode::Arg, "Incorrect number of filter arguments");
  songs = windowed(lib->database().find(q.filter), q);
  return std::nullopt;
}

Result listSongs(Context& c, bool contains) {
  std::vector<library::Song> songs;
  if (auto r = findSongs(c, contains, songs)) return r;
  for (const auto& s : songs) writeLibrarySong(c.out, c.service.music(), s, c.client.tagMask);
  return std::nullopt;
}

// Adds the songs to the queue: cue sheet tracks by their sheet (each once),
// since the queue takes files.
Result addSongs(Context& c, const std::vector<library::Song>& songs) {
  std::vector<std::string> paths;
  std::set<std::string> added;
  for (const auto& s : songs) {
    if (added.insert(s.source).second) paths.push_back(s.source);
  }
  if (paths.empty()) return std::nullopt;
  int firstId = 0;
  return addPaths(c, paths, -1, firstId);
}

Result findAndAdd(Context& c, bool contains) {
  std::vector<library::Song> songs;
  if (auto r = findSongs(c, contains, songs)) return r;
  return addSongs(c, songs);
}

std::string relative(Context& c, const std::string& path) { return c.service.music().uriOf(path); }

void writeFolder(Context& c, const std::string& path, std::int64_t mtime) {
  line(c.out, "directory", relative(c, path));
  line(c.out, "Last-Modified", isoTime(mtime));
}

// A path with no folders under it may still name one song, which is then listed alone; otherwise
// it is NoExist.
Result listAll(Context& c, bool info) {
  library::Library* lib = nullptr;
  if (auto r = database(c, lib)) return r;
  std::string path;
  if (auto r = libraryPath(c, c.args.size() > 1 ? c.args[1] : std::string(), path)) return r;
  library::LibraryDatabase& db = lib->database();
  auto folders = db.foldersUnder(path);
  if (folders.empty()) {
    if (const auto song = db.song(path)) {
      if (info) {
        writeLibrarySong(c.out, c.service.music(), *song, c.client.tagMask);
      } else {
        line(c.out, "file", relative(c, song->file));
      }
      return std::nullopt;
    }
    return fail(AckCode::NoExist, "No such directory");
  }
  // Sorting by path puts each folder before its subfolders, since its path is a prefix of theirs.
  std::sort(folders.begin(), folders.end());
  std::map<std::string, std::vector<library::Song>> songsByFolder;
  // Songs are moved into buckets by folder. The requested folder prints no "directory" line of its
  // own, but its songs are listed.
  for (auto& s : db.songsUnder(path)) songsByFolder[s.folder].push_back(std::move(s));
  for (const auto& [folder, mtime] : folders) {
    if (folder != path) {
      if (info) {
        writeFolder(c, folder, mtime);
      } else {
        line(c.out, "directory", relative(c, folder));
      }
    }
    const auto it = songsByFolder.find(folder);
    if (it == songsByFolder.end()) continue;
    for (const auto& s : it->second) {
      if (info) {
        writeLibrarySong(c.out, c.service.music(), s, c.client.tagMask);
      } else {
        line(c.out, "file", relative(c, s.file));
      }
    }
  }
  return std::nullopt;
}

// The picture bytes [offset, offset + limit) as "size:", "binary:" and the bytes.
Result sendBinary(Context& c, const std::string& type, const std::vector<std::uint8_t>& data,
                  const std::string& offsetWord) {
  int offset = 0;
  if (auto r = parseInt(offsetWord, offset)) return r;
  if (offset < 0 || static_cast<std::size_t>(offset) > data.size()) return fail(AckCode::Arg, "Bad file offset");
  const std::size_t length = std::min(c.client.binaryLimit, data.size() - static_cast<std::size_t>(offset));
  line(c.out, "size", std::to_string(data.size()));
  if (!type.empty()) line(c.out, "type", type);
  line(c.out, "binary", std::to_string(length));
  c.out.append(reinterpret_cast<const char*>(data.data()) + offset, length);
  c.out.push_back('\n');
  return std::nullopt;
}

// Looks up the song named by the first argument as a library path; an unknown one is NoExist.
Result songFor(Context& c, library::Song& song) {
  library::Library* lib = nullptr;
  if (auto r = database(c, lib)) return r;
  std::string path;
  if (auto r = libraryPath(c, c.args[1], path)) return r;
  auto found = lib->database().song(path);
  if (!found) return fail(AckCode::NoExist, "No such song");
  song = std::move(*found);
  return std::nullopt;
}

}  // namespace

// Lists direct subfolders, songs and playlist files. When a non-root path has none of these and no
// folders under it, it is tried as a single song; a known but empty folder gives an empty listing.
Result lsInfo(Context& c) {
  library::Library* lib = nullptr;
  if (auto r = database(c, lib)) return r;
  std::string path;
  if (auto r = libraryPath(c, c.args.size() > 1 ? c.args[1] : std::string(), path)) return r;
  library::LibraryDatabase& db = lib->database();
  const auto subfolders = db.subfolders(path);
  auto songs = db.songsIn(path);
  const auto playlists = db.playlistsIn(path);
  if (subfolders.empty() && songs.empty() && playlists.empty() && path != c.service.music().folder()) {
    if (db.foldersUnder(path).empty()) {
      const auto song = db.song(path);
      if (!song) return fail(AckCode::NoExist, "No such directory");
      writeLibrarySong(c.out, c.service.music(), *song, c.client.tagMask);
      return std::nullopt;
    }
  }
  for (const auto& [folder, mtime] : subfolders) writeFolder(c, folder, mtime);
  for (const auto& s : songs) writeLibrarySong(c.out, c.service.music(), s, c.client.tagMask);
  for (const auto& p : playlists) line(c.out, "playlist", relative(c, p));
  // The root also lists the stored playlists: older clients look for them there. A folder that cannot be read
  // leaves them out; "listplaylists" says why.
  if (path == c.service.music().folder()) {
    // Writes into a separate buffer so a failing listplaylists leaves no partial lines; the text
    // is appended only when it succeeds, which is an empty Result.
    std::string stored;
    Context inner{c.service, c.logic, c.args, stored, c.client};
    if (!listPlaylists(inner)) c.out += stored;
  }
  return std::nullopt;
}

Result listAllFiles(Context& c) { return listAll(c, false); }
Result listAllInfo(Context& c) { return listAll(c, true); }
Result find(Context& c) { return listSongs(c, false); }
Result search(Context& c) { return listSongs(c, true); }
Result findAdd(Context& c) { return findAndAdd(c, false); }
Result searchAdd(Context& c) { return findAndAdd(c, true); }

// The first argument is a tag or "file". The old form is exactly three arguments with "album" and
// a third that is not an expression; it filters on artist equality.
Result list(Context& c) {
  library::Library* lib = nullptr;
  if (auto r = database(c, lib)) return r;
  const std::string tag = tagName(c.args[1]);
  const bool isFile = lower(c.args[1]) == "file";
  if (tag.empty() && !isFile) return fail(AckCode::Arg, "Unknown tag type: " + c.args[1]);
  Query q;
  // The old "list album ARTIST" form.
  if (c.args.size() == 3 && lower(c.args[1]) == "album" && (c.args[2].empty() || c.args[2].front() != '(')) {
    q.filter.children.push_back(Filter::match("artist", Filter::Op::Equal, c.args[2], false));
  } else if (auto r = readQuery(c, 2, false, true, q)) {
    return r;
  }
  std::vector<std::vector<std::string>> rows;
  // With no conditions, a null filter lets the database list over every song.
  const Filter* filter = q.filter.children.empty() ? nullptr : &q.filter;
  if (!lib->database().list(isFile ? "file" : tag, q.groups, filter, rows))
    return fail(AckCode::Arg, "cannot list " + c.args[1]);
  std::vector<std::string> shown(q.groups.size());
  bool first = true;
  for (const auto& row : rows) {
    // A new outer group starts its inner ones again.
    bool outerChanged = first;
    for (std::size_t g = 0; g < q.groups.size(); ++g) {
      if (outerChanged || row[g] != shown[g]) {
        line(c.out, q.groups[g].c_str(), row[g]);
        shown[g] = row[g];
        outerChanged = true;
      }
    }
    first = false;
    const std::string& value = row.back();
    if (isFile) {
      line(c.out, "file", relative(c, value));
    } else if (!value.empty() || !q.groups.empty()) {
      line(c.out, tag.c_str(), value);
    }
  }
  return std::nullopt;
}

Result count(Context& c) {
  library::Library* lib = nullptr;
  if (auto r = database(c, lib)) return r;
  Query q;
  if (auto r = readQuery(c, 1, false, true, q)) return r;
  // With no conditions, the filter is null and every song counts. Playtime is cut to whole
  // seconds.
  const Filter* filter = q.any ? &q.filter : nullptr;
  if (q.groups.empty()) {
    std::int64_t songs = 0;
    double seconds = 0;
    if (!lib->database().count(filter, songs, seconds)) return fail(AckCode::Arg, "cannot count");
    line(c.out, "songs", std::to_string(songs));
    line(c.out, "playtime", std::to_string(static_cast<long long>(seconds)));
    return std::nullopt;
  }
  // Grouped: per value of the (innermost) group tag.
  const std::string group = q.groups.back();
  std::vector<std::vector<std::string>> values;
  if (!lib->database().list(group, {}, filter, values)) return fail(AckCode::Arg, "cannot count");
  for (const auto& v : values) {
    Filter one;
    one.kind = Filter::Kind::And;
    if (filter != nullptr) one.children.push_back(*filter);
    one.children.push_back(Filter::match(group, Filter::Op::Equal, v.back(), false));
    std::int64_t songs = 0;
    double seconds = 0;
    lib->database().count(&one, songs, seconds);
    line(c.out, group.c_str(), v.back());
    line(c.out, "songs", std::to_string(songs));
    line(c.out, "playtime", std::to_string(static_cast<long long>(seconds)));
  }
  return std::nullopt;
}

namespace {

Result startUpdate(Context& c, bool full) {
  library::Library* lib = nullptr;
  if (auto r = database(c, lib)) return r;
  if (c.args.size() > 1) {
    std::string path;
    if (auto r = libraryPath(c, c.args[1], path)) return r;
  }
  // The whole library is brought up to date: only what changed is read.
  const unsigned job = c.service.startLibraryUpdate(full);
  if (job == 0) return fail(AckCode::System, "cannot update the database");
  line(c.out, "updating_db", std::to_string(job));
  return std::nullopt;
}

}  // namespace

Result update(Context& c) { return startUpdate(c, false); }
Result rescan(Context& c) { return startUpdate(c, true); }

// Uses the song's own cover file, else searches next to the audio file. A missing file or one over
// kMaxPictureBytes is NoExist, and no type line is sent.
Result albumArt(Context& c) {
  library::Song song;
  if (auto r = songFor(c, song)) return r;
  const std::string cover = song.cover.empty() ? art::findCoverFile(song.audio) : song.cover;
  const auto bytes = cover.empty() ? std::nullopt : platform::readRegularFile(cover);
  if (!bytes || bytes->size() > art::kMaxPictureBytes) return fail(AckCode::NoExist, "No file exists");
  return sendBinary(c, {}, std::vector<std::uint8_t>(bytes->begin(), bytes->end()), c.args[2]);
}

// Sends the picture embedded in the audio file with its MIME type as "type".
Result readPicture(Context& c) {
  library::Song song;
  if (auto r = songFor(c, song)) return r;
  const art::Picture picture = art::readEmbeddedPicture(song.audio);
  // No picture is an empty answer, not an error.
  if (picture.empty()) return std::nullopt;
  return sendBinary(c, picture.mimeType, picture.data, c.args[2]);
}

// parseInt rejects words that are not numbers, and values under 64 are refused. The limit holds
// for this client only.
Result binaryLimit(Context& c) {
  int limit = 0;
  if (auto r = parseInt(c.args[1], limit)) return r;
  if (limit < 64) return fail(AckCode::Arg, "Value too small");
  c.client.binaryLimit = static_cast<std::size_t>(limit);
  return std::nullopt;
}

}  // namespace mpd::commands
