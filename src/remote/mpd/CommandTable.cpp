// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/mpd/CommandTable.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "remote/mpd/Permissions.h"

namespace mpd {

namespace {

using namespace permission;
namespace c = commands;

// The server answers these itself (idle, noidle, password), never inside a command list.
Result serverOnly(Context&) { return fail(AckCode::Arg, "not allowed in a command list"); }

// Sorted by name: "commands" lists them in this order and lookups bisect it.
constexpr std::array kCommands = {
    CommandInfo{"add", Add, 1, 2, c::add},
    CommandInfo{"addid", Add, 1, 2, c::addId},
    CommandInfo{"albumart", Read, 2, 2, c::albumArt},
    CommandInfo{"binarylimit", None, 1, 1, c::binaryLimit},
    CommandInfo{"clear", Control, 0, 0, c::clear},
    CommandInfo{"clearerror", Control, 0, 0, c::clearError},
    CommandInfo{"close", None, 0, -1, c::close},
    CommandInfo{"commands", None, 0, 0, c::commands},
    CommandInfo{"consume", Control, 1, 1, c::consume},
    CommandInfo{"count", Read, 1, -1, c::count},
    CommandInfo{"currentsong", Read, 0, 0, c::currentSong},
    CommandInfo{"decoders", Read, 0, 0, c::decoders},
    CommandInfo{"delete", Control, 1, 1, c::deletePos},
    CommandInfo{"deleteid", Control, 1, 1, c::deleteId},
    CommandInfo{"disableoutput", Admin, 1, 1, c::disableOutput},
    CommandInfo{"enableoutput", Admin, 1, 1, c::enableOutput},
    CommandInfo{"find", Read, 1, -1, c::find},
    CommandInfo{"findadd", Add, 1, -1, c::findAdd},
    CommandInfo{"getvol", Read, 0, 0, c::getVol},
    CommandInfo{"idle", Read, 0, -1, serverOnly},
    CommandInfo{"list", Read, 1, -1, c::list},
    CommandInfo{"listall", Read, 0, 1, c::listAllFiles},
    CommandInfo{"listallinfo", Read, 0, 1, c::listAllInfo},
    CommandInfo{"listplaylist", Read, 1, 1, c::listPlaylist},
    CommandInfo{"listplaylistinfo", Read, 1, 1, c::listPlaylistInfo},
    CommandInfo{"listplaylists", Read, 0, 0, c::listPlaylists},
    CommandInfo{"load", Add, 1, 3, c::load},
    CommandInfo{"lsinfo", Read, 0, 1, c::lsInfo},
    CommandInfo{"move", Control, 2, 2, c::move},
    CommandInfo{"moveid", Control, 2, 2, c::moveId},
    CommandInfo{"next", Control, 0, 0, c::next},
    CommandInfo{"noidle", Read, 0, 0, serverOnly},
    CommandInfo{"notcommands", None, 0, 0, c::notCommands},
    CommandInfo{"outputs", Read, 0, 0, c::outputs},
    CommandInfo{"password", None, 1, 1, serverOnly},
    CommandInfo{"pause", Control, 0, 1, c::pause},
    CommandInfo{"ping", None, 0, 0, c::ping},
    CommandInfo{"play", Control, 0, 1, c::play},
    CommandInfo{"playid", Control, 0, 1, c::playId},
    CommandInfo{"playlistadd", Control, 2, 3, c::playlistAdd},
    CommandInfo{"playlistclear", Control, 1, 1, c::playlistClear},
    CommandInfo{"playlistdelete", Control, 2, 2, c::playlistDelete},
    CommandInfo{"playlistfind", Read, 2, -1, c::playlistFind},
    CommandInfo{"playlistid", Read, 0, 1, c::playlistId},
    CommandInfo{"playlistinfo", Read, 0, 1, c::playlistInfo},
    CommandInfo{"playlistmove", Control, 3, 3, c::playlistMove},
    CommandInfo{"playlistsearch", Read, 2, -1, c::playlistSearch},
    CommandInfo{"plchanges", Read, 1, 2, c::plChanges},
    CommandInfo{"plchangesposid", Read, 1, 2, c::plChangesPosId},
    CommandInfo{"previous", Control, 0, 0, c::previous},
    CommandInfo{"random", Control, 1, 1, c::random},
    CommandInfo{"readpicture", Read, 2, 2, c::readPicture},
    CommandInfo{"rename", Control, 2, 2, c::rename},
    CommandInfo{"repeat", Control, 1, 1, c::repeat},
    CommandInfo{"rescan", Control, 0, 1, c::rescan},
    CommandInfo{"rm", Control, 1, 1, c::rm},
    CommandInfo{"save", Control, 1, 2, c::save},
    CommandInfo{"search", Read, 1, -1, c::search},
    CommandInfo{"searchadd", Add, 1, -1, c::searchAdd},
    CommandInfo{"seek", Control, 2, 2, c::seek},
    CommandInfo{"seekcur", Control, 1, 1, c::seekCur},
    CommandInfo{"seekid", Control, 2, 2, c::seekId},
    CommandInfo{"setvol", Control, 1, 1, c::setVol},
    CommandInfo{"shuffle", Control, 0, 1, c::shuffle},
    CommandInfo{"single", Control, 1, 1, c::single},
    CommandInfo{"stats", Read, 0, 0, c::stats},
    CommandInfo{"status", Read, 0, 0, c::status},
    CommandInfo{"stop", Control, 0, 0, c::stop},
    CommandInfo{"swap", Control, 2, 2, c::swap},
    CommandInfo{"swapid", Control, 2, 2, c::swapId},
    CommandInfo{"tagtypes", None, 0, -1, c::tagTypes},
    CommandInfo{"toggleoutput", Admin, 1, 1, c::toggleOutput},
    CommandInfo{"update", Control, 0, 1, c::update},
    CommandInfo{"urlhandlers", Read, 0, 0, c::urlHandlers},
    CommandInfo{"volume", Control, 1, 1, c::volume},
};

}  // namespace

// Hands out the static array itself, so the span stays valid for the whole run and shows the
// entries in their stored order; "commands" and "notcommands" print them in exactly this order. A
// new command needs a row in its sorted place here and a handler declared in CommandTable.h.
std::span<const CommandInfo> commandTable() { return kCommands; }

// Finds a command by binary search, so it relies on kCommands being sorted by byte order of name:
// a row out of place can make lookups miss it or its neighbours even though the row exists.
// Matching is case-sensitive, so "Play" finds nothing, and an unknown name gives nullptr.
const CommandInfo* findCommand(std::string_view name) {
  // The comparator turns the stored const char* name into a string_view, so names are compared by
  // content, not by pointer. lower_bound stops at the first entry not less than the name searched
  // for: for "pla" that is "play", which is not a match.
  const auto it = std::lower_bound(kCommands.begin(), kCommands.end(), name,
                                   [](const CommandInfo& info, std::string_view n) { return info.name < n; });
  // The end check covers names sorting after "volume", such as "zzz". The equality check turns a
  // mere insertion point, like "play" for "pla", into nullptr.
  return it != kCommands.end() && it->name == name ? &*it : nullptr;
}

}  // namespace mpd
