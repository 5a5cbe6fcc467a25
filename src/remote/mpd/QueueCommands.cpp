// SPDX-License-Identifier: GPL-3.0-or-later
// The queue: the player's playlist, entry by entry.
#include <algorithm>
#include <filesystem>
#include <numeric>
#include <random>

#include "remote/mpd/Arguments.h"
#include "remote/mpd/CommandTable.h"
#include "remote/mpd/SongFormat.h"

namespace mpd::commands {

namespace {

// The list the logic handed back after an edit becomes the queue at once, so
// the next command of a list sees it.
void edited(Context& c, std::vector<TrackInfo>& list) { c.service.queue().update(std::move(list)); }

// "N", "+N" (after the current song), "-N" (before it) as a place to insert;
// -1 appends.
Result insertPosition(Context& c, const std::string& word, int& insertAt) {
  int value = 0;
  // For "+N" and "-N" the signed value parsed here is the offset from the current song.
  if (auto r = parseInt(word, value)) return r;
  const int size = c.service.queue().size();
  if (word[0] == '+' || word[0] == '-') {
    const int current = c.logic.getCurrentIndex();
    if (current < 0) return fail(AckCode::Arg, "No current song");
    // With the current song at 2, "+0" gives 3 (right after it) and "-1" gives 1; a plain "4"
    // stays 4.
    value = word[0] == '+' ? current + 1 + value : current + value;
  }
  if (value < 0 || value > size) return fail(AckCode::Arg, "Bad song index");
  // A place equal to the size means "at the end", which the logic takes as -1. With 5 entries, "5"
  // becomes -1.
  insertAt = value == size ? -1 : value;
  return std::nullopt;
}

Result addResolved(Context& c, const std::vector<std::string>& paths, const std::string& named, int insertAt,
                   int& firstId) {
  QueueModel& queue = c.service.queue();
  const int before = queue.size();
  int count = 0;
  // Here `count` is taken as the list's length after the add, so the difference from `before` is
  // how many entries came in. A folder or playlist can add many.
  if (!c.logic.addFilesCounted(paths, insertAt, count)) return fail(AckCode::NoExist, "Cannot add " + named);
  const int added = count - before;
  if (added <= 0) return fail(AckCode::NoExist, "Nothing playable in " + named);
  // Only the new entries are read back: adding one by one to a long queue stays linear.
  const int at = insertAt < 0 ? before : insertAt;
  std::vector<TrackInfo> tracks;
  c.logic.getPlaylistRange(at, added, tracks);
  queue.inserted(at, std::move(tracks));
  // `firstId` is the song id of the first new entry. `inserted` has just given it, so it must come
  // after that call.
  firstId = queue.idAt(at);
  return std::nullopt;
}

Result addPath(Context& c, const std::string& uri, int insertAt, int& firstId) {
  std::string path;
  if (auto r = c.service.music().resolve(uri, c.client.trustedLocal, path)) return r;
  return addResolved(c, {path}, uri, insertAt, firstId);
}

Result rangeIn(Context& c, const std::string& word, int& start, int& end, bool allowEmptyQueueEnd = false) {
  if (auto r = parseRange(word, start, end)) return r;
  const int size = c.service.queue().size();
  // An end below zero or past the queue is taken as the queue's end. With 4 entries, an end of 9
  // becomes 4.
  if (end < 0 || end > size) end = size;
  // A start equal to the size is an empty range at the end; only callers that pass
  // allowEmptyQueueEnd accept it.
  if (start > size || (start == size && !allowEmptyQueueEnd) || start > end)
    return fail(AckCode::Arg, "Bad song index");
  return std::nullopt;
}

Result removeRange(Context& c, int start, int end) {
  // The indexes start, start+1, …, end-1 are removed in one call; an empty range changes nothing.
  std::vector<int> indexes(static_cast<std::size_t>(end - start));
  std::iota(indexes.begin(), indexes.end(), start);
  if (indexes.empty()) return std::nullopt;
  std::vector<TrackInfo> list;
  if (!c.logic.removeTracks(list, indexes)) return fail(AckCode::System, "cannot remove");
  edited(c, list);
  return std::nullopt;
}

// Moves [start, end) so that it begins at `to` in the list that results.
Result moveRange(Context& c, int start, int end, int to) {
  const int size = c.service.queue().size();
  const int count = end - start;
  // `to` is a place in the list after the move, so the whole range must still fit. With 5 entries
  // and 2 moving, `to` may be 0 to 3.
  if (to < 0 || to + count > size) return fail(AckCode::Arg, "Bad song index");
  if (to == start || count == 0) return std::nullopt;
  std::vector<int> moving(static_cast<std::size_t>(count));
  std::iota(moving.begin(), moving.end(), start);
  // The entry the range goes before, named by its index in the list as it is.
  int before = -1;
  int kept = 0;
  // This finds the entry that ends up right after the range: the `to`-th entry not being moved.
  // Moving [1,3) to 2 in 5 entries leaves 0,3,4 behind; the third of these is 4, so the range goes
  // before entry 4, giving 0,3,1,2,4.
  for (int i = 0; i < size; ++i) {
    if (i >= start && i < end) continue;
    if (kept++ == to) {
      before = i;
      break;
    }
  }
  std::vector<TrackInfo> list;
  if (!c.logic.moveTracks(list, moving, before)) return fail(AckCode::System, "cannot move");
  edited(c, list);
  return std::nullopt;
}

// Puts the whole list in the given order (old indexes, new places).
Result reorder(Context& c, const std::vector<int>& order) {
  std::vector<TrackInfo> list;
  // `order` lists every old index in its new place. With no entry to go before (-1), the moved
  // entries are simply laid out in that order.
  if (!c.logic.moveTracks(list, order, -1)) return fail(AckCode::System, "cannot move");
  edited(c, list);
  return std::nullopt;
}

void listSongs(Context& c, int start, int end) {
  // The caller must keep [start, end) within the queue; the songs are read without checks.
  const auto& songs = c.service.queue().songs();
  for (int i = start; i < end; ++i)
    writeSong(c.out, c.service.music(), songs[static_cast<std::size_t>(i)], i, c.client.tagMask);
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return s;
}

// The entry's value for a tag name clients use; false for a name we do not know.
bool tagValue(const Context& c, const TrackInfo& t, const std::string& tag, std::vector<std::string>& out) {
  const std::string name = lower(tag);
  out.clear();
  // "any" collects all five values, so a match on any one of them counts.
  if (name == "artist" || name == "any") out.push_back(t.artist);
  if (name == "album" || name == "any") out.push_back(t.album);
  if (name == "title" || name == "any") out.push_back(t.title);
  if (name == "track" || name == "any") out.push_back(t.trackNumber > 0 ? std::to_string(t.trackNumber) : "");
  if (name == "file" || name == "any") out.push_back(c.service.music().uriOf(t.path));
  // An unknown tag name leaves `out` empty, and that is what reports it.
  return !out.empty();
}

Result find(Context& c, bool exact) {
  // The arguments are the command name followed by tag/value pairs, so their count must be odd.
  if (c.args.size() % 2 != 1) return fail(AckCode::Arg, "wrong number of arguments for \"" + c.args[0] + "\"");
  if (!c.args[1].empty() && c.args[1][0] == '(') return fail(AckCode::Arg, "filter expressions are not supported");
  const auto& songs = c.service.queue().songs();
  std::vector<std::string> values;
  for (std::size_t i = 0; i < songs.size(); ++i) {
    bool all = true;
    for (std::size_t a = 1; all && a + 1 < c.args.size(); a += 2) {
      // An unknown tag fails the whole command at the first song checked.
      if (!tagValue(c, songs[i].track, c.args[a], values)) return fail(AckCode::Arg, "Unknown tag type: " + c.args[a]);
      // An exact search compares the value as given. Otherwise the search is a case-insensitive
      // substring test, with both sides lowered.
      const std::string needle = exact ? c.args[a + 1] : lower(c.args[a + 1]);
      // Every pair must match (`all`); within one pair, any of the tag's values may match.
      all = std::any_of(values.begin(), values.end(), [&](const std::string& v) {
        return exact ? v == needle : lower(v).find(needle) != std::string::npos;
      });
    }
    if (all) writeSong(c.out, c.service.music(), songs[i], static_cast<int>(i), c.client.tagMask);
  }
  return std::nullopt;
}

}  // namespace

Result songPosition(Context& c, const std::string& word, int& position) {
  int id = 0;
  if (auto r = parseInt(word, id)) return r;
  // The id is a song id from QueueModel, not a position; an id no entry has gives -1 and the
  // NoExist answer.
  position = c.service.queue().positionOfId(id);
  if (position < 0) return fail(AckCode::NoExist, "No such song");
  return std::nullopt;
}

std::size_t addRun(MpdService& service, const Request& request, std::size_t first, const ClientState& client,
                   std::string& out) {
  // A run of plain appends of single files, each known to become one entry.
  std::vector<std::string> paths;
  MusicFolder::FolderCache folders;
  std::size_t end = first;
  for (; end < request.commands.size(); ++end) {
    const Command& command = request.commands[end];
    if (!command.tokenizeError.empty() || command.words.size() != 2) break;
    if (command.name() != "add" && command.name() != "addid") break;
    if ((client.permissions & permission::Add) == 0) break;
    std::string path;
    bool regular = false;
    // A non-empty result from resolveFile is a failure; that command and everything after it are
    // left to the normal path.
    if (service.music().resolveFile(command.words[1], client.trustedLocal, folders, path, regular)) break;
    const std::string extension = std::filesystem::path(path).extension().string();
    if (!regular || extension == ".cue" || extension == ".m3u" || extension == ".m3u8" || extension == ".ppl") break;
    paths.push_back(std::move(path));
  }
  // Fewer than two files gain nothing from batching; 0 tells the caller to run the commands one by
  // one.
  if (paths.size() < 2) return 0;
  QueueModel& queue = service.queue();
  const int before = queue.size();
  int count = 0;
  // The player must take exactly one entry per path. Otherwise the whole queue is read again,
  // since the new entries can no longer be mapped to the commands.
  if (!service.logic().appendPlainFiles(paths, count) || count - before != static_cast<int>(paths.size())) {
    // Refused by the player after all: what it took is read back, and the run is answered as one failure.
    service.refresh(true);
    // The failure is reported against the run's first command, by its index in the request.
    out += formatAck({AckCode::NoExist, "Cannot add " + request.commands[first].words[1]}, static_cast<int>(first),
                     request.commands[first].name());
    // npos marks the run as answered with an error, which ends the request.
    return std::string::npos;
  }
  std::vector<TrackInfo> tracks;
  // One read-back covers the whole run, however many commands it has.
  service.logic().getPlaylistRange(before, count - before, tracks);
  queue.inserted(before, std::move(tracks));
  for (std::size_t i = first; i < end; ++i) {
    if (request.commands[i].name() == "addid")
      out += "Id: " + std::to_string(queue.idAt(before + static_cast<int>(i - first))) + "\n";
    if (request.mode == Request::Mode::ListOk) out += "list_OK\n";
  }
  return end - first;
}

Result addPaths(Context& c, const std::vector<std::string>& paths, int insertAt, int& firstId) {
  // The name only appears in error messages: the path for one file, otherwise "3 files" and the
  // like.
  return addResolved(c, paths, paths.size() == 1 ? paths.front() : std::to_string(paths.size()) + " files", insertAt,
                     firstId);
}

Result add(Context& c) {
  int insertAt = -1;
  // The optional third word is an insert place in insertPosition's forms; without it the file is
  // appended.
  if (c.args.size() > 2) {
    if (auto r = insertPosition(c, c.args[2], insertAt)) return r;
  }
  int id = 0;
  return addPath(c, c.args[1], insertAt, id);
}

Result addId(Context& c) {
  int insertAt = -1;
  if (c.args.size() > 2) {
    if (auto r = insertPosition(c, c.args[2], insertAt)) return r;
  }
  int id = 0;
  if (auto r = addPath(c, c.args[1], insertAt, id)) return r;
  c.out += "Id: " + std::to_string(id) + "\n";
  return std::nullopt;
}

Result deletePos(Context& c) {
  int start = 0;
  int end = 0;
  // With no allowance for an empty range at the end, a start equal to the size fails rather than
  // deleting nothing.
  if (auto r = rangeIn(c, c.args[1], start, end)) return r;
  return removeRange(c, start, end);
}

Result deleteId(Context& c) {
  int position = 0;
  if (auto r = songPosition(c, c.args[1], position)) return r;
  return removeRange(c, position, position + 1);
}

Result move(Context& c) {
  int start = 0;
  int end = 0;
  int to = 0;
  if (auto r = rangeIn(c, c.args[1], start, end)) return r;
  if (auto r = parseInt(c.args[2], to)) return r;
  return moveRange(c, start, end, to);
}

Result moveId(Context& c) {
  int position = 0;
  int to = 0;
  if (auto r = songPosition(c, c.args[1], position)) return r;
  if (auto r = parseInt(c.args[2], to)) return r;
  // The song's current position becomes a one-entry range, moved like any other.
  return moveRange(c, position, position + 1, to);
}

namespace {

Result swapPositions(Context& c, int a, int b) {
  const int size = c.service.queue().size();
  // Plain positions are checked here because `swap` takes them unchecked from the client.
  if (a < 0 || b < 0 || a >= size || b >= size) return fail(AckCode::Arg, "Bad song index");
  if (a == b) return std::nullopt;
  // The identity order with two entries exchanged; everything else stays where it is.
  std::vector<int> order(static_cast<std::size_t>(size));
  std::iota(order.begin(), order.end(), 0);
  std::swap(order[static_cast<std::size_t>(a)], order[static_cast<std::size_t>(b)]);
  return reorder(c, order);
}

}  // namespace

Result swap(Context& c) {
  int a = 0;
  int b = 0;
  if (auto r = parseInt(c.args[1], a)) return r;
  if (auto r = parseInt(c.args[2], b)) return r;
  return swapPositions(c, a, b);
}

Result swapId(Context& c) {
  int a = 0;
  int b = 0;
  if (auto r = songPosition(c, c.args[1], a)) return r;
  if (auto r = songPosition(c, c.args[2], b)) return r;
  return swapPositions(c, a, b);
}

Result clear(Context& c) {
  // Playback is stopped before the list is replaced, then the emptied list is read back whole to
  // become the queue.
  c.logic.stop();
  c.logic.newPlaylist();
  std::vector<TrackInfo> list;
  c.logic.getPlaylist(list);
  edited(c, list);
  return std::nullopt;
}

Result shuffle(Context& c) {
  int start = 0;
  int end = c.service.queue().size();
  if (c.args.size() > 1) {
    if (auto r = rangeIn(c, c.args[1], start, end)) return r;
  }
  // A range of fewer than two entries has nothing to shuffle, so the queue is left untouched and
  // its version stays the same.
  if (end - start < 2) return std::nullopt;
  std::vector<int> order(static_cast<std::size_t>(c.service.queue().size()));
  std::iota(order.begin(), order.end(), 0);
  // Seeded once per process and shared by every later shuffle.
  static std::mt19937 generator{std::random_device{}()};
  // Only the positions in [start, end) are shuffled; the entries outside keep their places in
  // `order`.
  std::shuffle(order.begin() + start, order.begin() + end, generator);
  return reorder(c, order);
}

Result playlistInfo(Context& c) {
  int start = 0;
  int end = c.service.queue().size();
  if (c.args.size() > 1) {
    // Only a range form ("N:M") may start at the queue's end and so list nothing. A bare index at
    // the end is still a bad index.
    if (auto r = rangeIn(c, c.args[1], start, end, c.args[1].find(':') != std::string::npos)) return r;
  }
  listSongs(c, start, end);
  return std::nullopt;
}

Result playlistId(Context& c) {
  if (c.args.size() == 1) {
    listSongs(c, 0, c.service.queue().size());
    return std::nullopt;
  }
  int position = 0;
  if (auto r = songPosition(c, c.args[1], position)) return r;
  listSongs(c, position, position + 1);
  return std::nullopt;
}

namespace {

template <class Write>
Result changes(Context& c, Write write) {
  int version = 0;
  // The version is the one the client last saw from QueueModel.
  if (auto r = parseInt(c.args[1], version)) return r;
  int start = 0;
  int end = c.service.queue().size();
  if (c.args.size() > 2) {
    // Here a range starting at the queue's end is fine and just lists nothing.
    if (auto r = rangeIn(c, c.args[2], start, end, true)) return r;
  }
  const auto& songs = c.service.queue().songs();
  for (int i = start; i < end; ++i) {
    const auto& song = songs[static_cast<std::size_t>(i)];
    // A negative version lists everything. Otherwise the entries changed after it are listed:
    // after version 7, an entry with changedAt 8 is listed and one with 7 is not.
    if (version < 0 || song.changedAt > static_cast<std::uint32_t>(version)) write(song, i);
  }
  return std::nullopt;
}

}  // namespace

Result plChanges(Context& c) {
  return changes(
      c, [&](const QueueModel::Song& song, int i) { writeSong(c.out, c.service.music(), song, i, c.client.tagMask); });
}

Result plChangesPosId(Context& c) {
  return changes(c, [&](const QueueModel::Song& song, int i) {
    c.out += "cpos: " + std::to_string(i) + "\nId: " + std::to_string(song.id) + "\n";
  });
}

Result playlistFind(Context& c) { return find(c, true); }
Result playlistSearch(Context& c) { return find(c, false); }

}  // namespace mpd::commands
