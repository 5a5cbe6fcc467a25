// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>

namespace ui {

// Where the controls of the window's top panel go for a given width: the
// logo (only where the track texts keep room enough), the transport buttons,
// the album art, then the track texts with the position slider under them.
struct TopPanelLayout {
  static constexpr int kHeight = 144;  // the playlist starts below this
  static constexpr int kArtSide = 120;

  bool showLogo = false;
  QRect logo;
  QRect previous, stop, play, next, repeat, shuffle;
  QRect art;
  QRect title, artist, elapsed, total, slider;
  QRect volume;  // empty without a hardware volume control

  static TopPanelLayout forWidth(int width, bool withVolume = false);
};

}  // namespace ui
