// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace ui {

// Sizes in tenths of a point of the four track-display fonts, from the screen's
// logical vertical DPI and height. They shrink as the DPI grows so that the
// text keeps its pixel size; tall screens get a little extra.
struct TrackFonts {
  int artist;  // weight 400
  int title;   // weight 700
  int time;    // weight 400
  int format;  // weight 400

  static TrackFonts forScreen(double logicalDpiY, int screenHeight);
};

}  // namespace ui
