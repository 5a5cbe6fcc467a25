// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TrackFonts.h"

#include <algorithm>

namespace ui {

namespace {
// Below a scale of 1.5, the size is the smaller of big and small-plus-extra, divided by the scale.
// For example, artist at s=1 and e=0 gives min(160, 130) = 130.
int size(double s, int e, int big, int small) {
  if (s >= 1.5) return static_cast<int>(big / s);
  return static_cast<int>(std::min(big / s, (e + small) / s));
}
}  // namespace

TrackFonts TrackFonts::forScreen(double logicalDpiY, int screenHeight) {
  const double s = logicalDpiY > 0 ? logicalDpiY / 96.0 : 1.0;
  // For example, a 2160-pixel screen gives e = 16; screens up to 1080 pixels get 0.
  const int e = screenHeight > 1080 ? static_cast<int>(screenHeight / 1080.0 * 8) : 0;
  return {size(s, e, 160, 130), size(s, e, 170, 140), size(s, e, 140, 110), size(s, e, 170, 130)};
}

}  // namespace ui
