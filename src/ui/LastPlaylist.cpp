// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LastPlaylist.h"

#include <filesystem>

#include "logic/PlaylistFile.h"

namespace ui::lastplaylist {

// For example, "/cfg/settings.ini" gives "/cfg/last.ppl".
std::string pathFor(const std::string& settingsPath) {
  return (std::filesystem::path(settingsPath).parent_path() / "last.ppl").string();
}

bool save(const std::string& path, const std::vector<TrackInfo>& tracks) {
  std::string text;
  for (const TrackInfo& track : tracks) {
    // A cdTrack of 0 or more marks a disc track; entries without a path are skipped as well.
    if (track.cdTrack >= 0 || track.path.empty()) continue;
    text += PlaylistFile::formatLine(track);
  }
  std::error_code ec;
  // A failure to create the folder is not checked here; replaceFile's result decides the outcome.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  return PlaylistFile::replaceFile(path, text);
}

}  // namespace ui::lastplaylist
