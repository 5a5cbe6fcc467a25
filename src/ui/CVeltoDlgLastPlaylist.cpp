// SPDX-License-Identifier: GPL-3.0-or-later
#include <QFileInfo>
#include <QTimer>

#include "ui/CVeltoDlg.h"
#include "ui/CVeltoDlgShared.h"
#include "ui/LastPlaylist.h"
#include "ui/art/AlbumArt.h"

// The list kept between runs, and the art URL remote control reads.

using veltodlg::debug;
using veltodlg::fromUtf8;

std::string CVeltoDlg::lastPlaylistPath() const {
  return settingsPath_.empty() ? std::string() : ui::lastplaylist::pathFor(settingsPath_);
}

void CVeltoDlg::reopenLastPlaylist() {
  const std::string path = lastPlaylistPath();
  if (path.empty() || !QFileInfo::exists(fromUtf8(path))) return;
  std::vector<TrackInfo> out;
  if (!logic_->openPlaylist(out, path.c_str())) return;
  tracks_ = std::move(out);
  rebuildList();
  lastPlaylistTimer_->stop();  // nothing new to write
  debug("last playlist reopened\n");
}

void CVeltoDlg::scheduleLastPlaylistSave() {
  if (ready_ && lastPlaylistTimer_ != nullptr) lastPlaylistTimer_->start();
}

// A disc's tracks name no files; the list from before the disc stays kept.
void CVeltoDlg::saveLastPlaylist() {
  if (!ready_ || cdMode_) return;
  const std::string path = lastPlaylistPath();
  if (path.empty()) return;
  if (!ui::lastplaylist::save(path, tracks_)) debug("last playlist not saved\n");
}

QString CVeltoDlg::artUrl() const { return albumArt_ != nullptr ? albumArt_->url() : QString(); }
