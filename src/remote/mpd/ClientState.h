// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

namespace mpd {

// What the server knows of one client, handed to each command it runs.
struct ClientState {
  unsigned permissions = 0;
  // A Unix-socket peer running as our own user: may name files by absolute path.
  bool trustedLocal = false;
  std::uint32_t tagMask = ~0U;     // tag types the client wants in song listings
  std::size_t binaryLimit = 8192;  // largest binary chunk a reply carries ("binarylimit")
};

// Idle subsystems, as bits.
namespace idle {
inline constexpr unsigned Player = 1;
inline constexpr unsigned Mixer = 2;
inline constexpr unsigned Options = 4;
inline constexpr unsigned Playlist = 8;
inline constexpr unsigned Output = 16;
inline constexpr unsigned Database = 32;
inline constexpr unsigned Update = 64;
inline constexpr unsigned StoredPlaylist = 128;
inline constexpr unsigned All = Player | Mixer | Options | Playlist | Output | Database | Update | StoredPlaylist;
// "player" ... by bit; nullptr past the last.
const char* name(unsigned bit);
}  // namespace idle

}  // namespace mpd
