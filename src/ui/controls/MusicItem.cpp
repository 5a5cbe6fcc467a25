// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/MusicItem.h"

#include "ui/controls/ListRowDelegate.h"

namespace ui {

MusicItem::MusicItem(QString nameText, QString artistText, QString durationText)
    : QTreeWidgetItem(kType),
      name(std::move(nameText)),
      artist(std::move(artistText)),
      duration(std::move(durationText)) {}

QVariant MusicItem::data(int column, int role) const {
  if (role == ListRowDelegate::kPlayingRole) return column == 0 ? QVariant(playing) : QVariant();
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    switch (column) {
      case 1: return artist;
      case 2: return name;
      case 3: return duration;
      default: return QString();
    }
  }
  return QTreeWidgetItem::data(column, role);
}

}  // namespace ui
