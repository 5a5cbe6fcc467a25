// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/PlayListItem.h"

#include <utility>

// A new item starts without a recorded failure, whatever the record carried.
PlayListItem::PlayListItem(const TrackInfo& track) : info(track) {
  info.pendingError = false;
  info.errorCode = 0;
}

PlayListItem::PlayListItem(TrackInfo&& track) : info(std::move(track)) {
  info.pendingError = false;
  info.errorCode = 0;
}
