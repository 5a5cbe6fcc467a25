// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

class QMimeData;

namespace ui {

// Which dropped paths the playlist takes: folders, and files whose extension
// (from the last dot, any case) is a playable type or a playlist.
class DropTarget {
 public:
  static bool isAcceptable(const QString& path);
  // Local file paths of the drag data, in order; empty when it has none.
  static QStringList localPaths(const QMimeData* data);
  static bool hasAcceptable(const QMimeData* data);

  // Longest path taken from a drop, in UTF-16 units; longer ones are refused.
  static constexpr int kMaxPath = 259;
};

}  // namespace ui
