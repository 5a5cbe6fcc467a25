// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QList>
#include <QStyledItemDelegate>

namespace ui {

// Draws the rows of the report lists: flat background, 10-pixel cell insets,
// one-line elided text, the "now playing" image in a playlist's first column.
class ListRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit ListRowDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

  void setRowHeight(int height) { rowHeight_ = height; }
  int rowHeight() const { return rowHeight_; }
  void setCentredColumns(QList<int> columns) { centredColumns_ = std::move(columns); }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // The first column's mark: 0 none, then playing or paused.
  static constexpr int kPlayingRole = Qt::UserRole + 1;
  static constexpr int kMarkPlaying = 1;
  static constexpr int kMarkPaused = 2;

 private:
  int rowHeight_ = 0;
  QList<int> centredColumns_{3};
  QColor normal_{255, 255, 255};
  QColor selected_{230, 230, 230};
};

}  // namespace ui
