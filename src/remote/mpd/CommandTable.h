// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string_view>

#include "remote/mpd/MpdService.h"
#include "remote/mpd/Permissions.h"

namespace mpd {

using Handler = Result (*)(Context&);

struct CommandInfo {
  const char* name;
  unsigned permission;  // bits the client needs
  int minArgs;          // not counting the name
  int maxArgs;          // -1: any number
  Handler handler;
};

// Every command this server answers, sorted by name.
std::span<const CommandInfo> commandTable();
const CommandInfo* findCommand(std::string_view name);

// The handlers, by group.
namespace commands {
// Answers the run of add/addid commands of a command list starting at
// `first` with one call to the player, when there is such a run of two or
// more single files; returns how many commands it answered (0: none, npos:
// it failed and its ACK is in `out`).
std::size_t addRun(MpdService& service, const Request& request, std::size_t first, const ClientState& client,
                   std::string& out);
// Adds the files (absolute paths) at insertAt (-1: the end), as "add" does a resolved URI.
Result addPaths(Context& c, const std::vector<std::string>& paths, int insertAt, int& firstId);
// The queue position of the song id in `word`; NoExist for an id no entry has.
Result songPosition(Context& c, const std::string& word, int& position);
// status, currentsong, stats, ping, commands, tagtypes, decoders ...
Result status(Context& c);
Result currentSong(Context& c);
Result stats(Context& c);
Result ping(Context& c);
Result close(Context& c);
Result clearError(Context& c);
Result commands(Context& c);
Result notCommands(Context& c);
Result tagTypes(Context& c);
Result urlHandlers(Context& c);
Result decoders(Context& c);
// playback
Result play(Context& c);
Result playId(Context& c);
Result pause(Context& c);
Result stop(Context& c);
Result next(Context& c);
Result previous(Context& c);
Result seek(Context& c);
Result seekId(Context& c);
Result seekCur(Context& c);
Result setVol(Context& c);
Result getVol(Context& c);
Result volume(Context& c);
Result repeat(Context& c);
Result random(Context& c);
Result single(Context& c);
Result consume(Context& c);
// queue
Result add(Context& c);
Result addId(Context& c);
Result deletePos(Context& c);
Result deleteId(Context& c);
Result move(Context& c);
Result moveId(Context& c);
Result swap(Context& c);
Result swapId(Context& c);
Result clear(Context& c);
Result shuffle(Context& c);
Result playlistInfo(Context& c);
Result playlistId(Context& c);
Result plChanges(Context& c);
Result plChangesPosId(Context& c);
Result playlistFind(Context& c);
Result playlistSearch(Context& c);
// the music library
Result lsInfo(Context& c);
Result listAllFiles(Context& c);
Result listAllInfo(Context& c);
Result find(Context& c);
Result search(Context& c);
Result findAdd(Context& c);
Result searchAdd(Context& c);
Result list(Context& c);
Result count(Context& c);
Result update(Context& c);
Result rescan(Context& c);
Result albumArt(Context& c);
Result readPicture(Context& c);
Result binaryLimit(Context& c);
// stored playlists
Result listPlaylists(Context& c);
Result listPlaylist(Context& c);
Result listPlaylistInfo(Context& c);
Result load(Context& c);
Result save(Context& c);
Result rm(Context& c);
Result rename(Context& c);
Result playlistAdd(Context& c);
Result playlistDelete(Context& c);
Result playlistMove(Context& c);
Result playlistClear(Context& c);
// outputs
Result outputs(Context& c);
Result enableOutput(Context& c);
Result disableOutput(Context& c);
Result toggleOutput(Context& c);
}  // namespace commands

}  // namespace mpd
