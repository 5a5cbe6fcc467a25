// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TopPanelLayout.h"

#include <algorithm>

namespace ui {
namespace {

constexpr int kMargin = 5;
constexpr int kLogoRight = 224;  // where the buttons start when the logo is shown
constexpr int kButtonsWidth = 286;
constexpr int kGap = 12;
// Below this the texts would be cut too short for the logo to be worth its room.
constexpr int kTextWithLogo = 360;

}  // namespace

TopPanelLayout TopPanelLayout::forWidth(int width, bool withVolume) {
  TopPanelLayout l;
  const int textWithLogo = kLogoRight + kButtonsWidth + kGap + kArtSide + kGap;
  l.showLogo = width - textWithLogo - kMargin >= kTextWithLogo;
  const int buttons = l.showLogo ? kLogoRight : 8;
  if (l.showLogo) l.logo = QRect(29, 24, 170, 45);
  l.previous = QRect(buttons, 26, 60, 60);
  l.stop = QRect(buttons + 68, 26, 60, 60);
  l.play = QRect(buttons + 133, 11, 90, 90);
  l.next = QRect(buttons + 226, 26, 60, 60);
  l.repeat = QRect(buttons + 111, 96, 40, 40);
  l.shuffle = QRect(buttons + 203, 96, 40, 40);

  const int artLeft = buttons + kButtonsWidth + kGap;
  l.art = QRect(artLeft, (kHeight - kArtSide) / 2, kArtSide, kArtSide);

  const int text = artLeft + kArtSide + kGap;
  const int textWidth = std::max(0, width - text - kMargin);
  l.title = QRect(text, 19, textWidth, 23);
  l.artist = QRect(text, 44, textWidth, 22);
  // The slider's thumb overhangs its groove; it starts just clear of the art.
  const int sliderLeft = text - 4;
  int sliderRight = std::max(sliderLeft, width - 13);
  if (withVolume) {
    // The volume slider takes the right end of the position slider's row.
    constexpr int kVolumeWidth = 110;
    const int volumeLeft = std::max(sliderLeft, sliderRight - kVolumeWidth);
    l.volume = QRect(volumeLeft, 105, sliderRight - volumeLeft, 22);
    sliderRight = std::max(sliderLeft, volumeLeft - 8);
  }
  l.slider = QRect(sliderLeft, 91, sliderRight - sliderLeft, 48);
  l.elapsed = QRect(text, 73, 100, 18);
  l.total = QRect(std::max(text + 100, sliderRight - 120), 73, 100, 18);
  return l;
}

}  // namespace ui
