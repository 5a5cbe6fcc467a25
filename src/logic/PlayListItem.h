// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "logic/TrackInfo.h"

// One stored entry of the playlist. No virtual members: a large list holds
// many of them.
class PlayListItem {
 public:
  PlayListItem() = default;
  explicit PlayListItem(const TrackInfo& info);
  explicit PlayListItem(TrackInfo&& info);
  ~PlayListItem() = default;
  PlayListItem(const PlayListItem&) = default;
  PlayListItem& operator=(const PlayListItem&) = default;
  PlayListItem(PlayListItem&&) = default;
  PlayListItem& operator=(PlayListItem&&) = default;

  TrackInfo info;
};
