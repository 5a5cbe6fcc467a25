// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTreeWidgetItem>

namespace ui {

// One playlist row: owned by the list, deleted with its row.
class MusicItem : public QTreeWidgetItem {
 public:
  static constexpr int kType = QTreeWidgetItem::UserType + 1;

  MusicItem(QString name, QString artist, QString duration);

  // Columns: 0 the playing mark, 1 artist, 2 name, 3 duration.
  QVariant data(int column, int role) const override;

  bool playing = false;
  QString name;
  QString artist;
  QString duration;
};

}  // namespace ui
