// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/MusicItem.h"

#include "ui/controls/ListRowDelegate.h"

namespace ui {

// kType lets code that holds a QTreeWidgetItem tell these rows apart by type().
MusicItem::MusicItem(QString nameText, QString artistText, QString durationText)
    : QTreeWidgetItem(kType),
      name(std::move(nameText)),
      artist(std::move(artistText)),
      duration(std::move(durationText)) {}

// The Playing column and any number outside the enum give an empty string.
QString MusicItem::columnText(int column) const {
  switch (column) {
    case Artist: return artist;
    case Title: return name;
    case Duration: return duration;
    case Album: return album;
    case Track: return track;
    case Format: return format;
    default: return {};
  }
}

// An empty filter matches every item. The search ignores case, so the text does not need to be
// lower case.
bool MusicItem::matches(const QString& lowerText) const {
  if (lowerText.isEmpty()) return true;
  // Duration, track number and format are never searched.
  for (const QString* text : {&name, &artist, &album}) {
    if (text->contains(lowerText, Qt::CaseInsensitive)) return true;
  }
  return false;
}

QVariant MusicItem::data(int column, int role) const {
  if (role == ListRowDelegate::kPlayingRole) {
    if (column != Playing) return {};
    // Gives 0 when not current, otherwise the paused mark if paused, otherwise the playing mark.
    return QVariant(!playing ? 0 : paused ? ListRowDelegate::kMarkPaused : ListRowDelegate::kMarkPlaying);
  }
  // The tooltip repeats the cell text, so an elided cell shows in full on hover.
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return columnText(column);
  return QTreeWidgetItem::data(column, role);
}

}  // namespace ui
