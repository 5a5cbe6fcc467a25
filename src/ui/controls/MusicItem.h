// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTreeWidgetItem>

namespace ui {

// One playlist row: owned by the list, deleted with its row.
class MusicItem : public QTreeWidgetItem {
 public:
  static constexpr int kType = QTreeWidgetItem::UserType + 1;

  // Logical columns. The first four keep the places older settings files know;
  // the header shows them in its own order.
  enum Column : int { Playing, Artist, Title, Duration, Album, Track, Format, ColumnCount };

  MusicItem(QString name, QString artist, QString duration);

  QVariant data(int column, int role) const override;
  QString columnText(int column) const;
  // Whether the filter text occurs in title, artist or album, in any case.
  bool matches(const QString& lowerText) const;

  bool playing = false;  // the current entry, playing or paused
  bool paused = false;
  QString name;
  QString artist;
  QString duration;
  QString album;
  QString track;
  QString format;
};

}  // namespace ui
