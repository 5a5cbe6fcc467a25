// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QString>
#include <map>

namespace ui {

// The button and slider images by name, decoded once from the resources.
// A name without an image maps to a null image, which draws nothing.
class ImageMap {
 public:
  static const char* const kNames[];
  static const int kNameCount;

  static void load();
  static QImage get(const QString& name);

 private:
  static std::map<QString, QImage>& map();
};

}  // namespace ui
