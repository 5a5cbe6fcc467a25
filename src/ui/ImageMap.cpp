// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ImageMap.h"

namespace ui {

// Resource base names; load() reads each one from ":/png/<name>.png".
const char* const ImageMap::kNames[] = {
    "ic_playing", "btn_play_n",   "btn_play_d",   "btn_pause_n", "btn_pause_d",   "btn_stop_n",    "btn_stop_d",
    "btn_rew_n",  "btn_rew_d",    "btn_ff_n",     "btn_ff_d",    "btn_shuffle_n", "btn_shuffle_d", "btn_roop_n",
    "btn_roop_d", "btn_roop_1_n", "btn_roop_1_d", "bar_tab",     "bar_time_base", "bar_time"};
// The count is derived from the array's size, so adding a name needs no other change.
const int ImageMap::kNameCount = static_cast<int>(sizeof kNames / sizeof kNames[0]);

std::map<QString, QImage>& ImageMap::map() {
  static std::map<QString, QImage> images;
  return images;
}

void ImageMap::load() {
  auto& images = map();
  // A non-empty map means an earlier load decoded at least one image; if none decoded, the next
  // call tries again.
  if (!images.empty()) return;
  for (int i = 0; i < kNameCount; ++i) {
    const QString name = QString::fromLatin1(kNames[i]);
    QImage image(QStringLiteral(":/png/%1.png").arg(name), "PNG");
    // An image that fails to decode is left out, so get() returns a null image for its name.
    if (!image.isNull()) images.emplace(name, image);
  }
}

QImage ImageMap::get(const QString& name) {
  load();
  const auto& images = map();
  const auto it = images.find(name);
  return it == images.end() ? QImage() : it->second;
}

}  // namespace ui
