// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QBasicTimer>
#include <QPoint>
#include <QPointer>
#include <vector>

#include "ui/controls/VersionListCtrl.h"

namespace ui {

class MusicItem;

// The playlist view. Rows are reordered by dragging them inside the list;
// audio files dropped from outside are offered to the main window at the
// row under the cursor. Both end as events posted to the notify target.
class DropableListCtrl : public VersionListCtrl {
  Q_OBJECT
 public:
  // Fits 15 rows and more in the window at its smallest.
  static constexpr int kRowHeight = 22;
  static constexpr int kScrollTimerMs = 50;

  explicit DropableListCtrl(QWidget* parent = nullptr);

  void setNotifyTarget(QObject* target) { notify_ = target; }
  // Adapts the fonts to the screen: larger on screens of 1.5 x 96 dpi and up.
  void applyFonts(double logicalDpiY);

  void insertRow(int index, MusicItem* item);
  MusicItem* musicItem(int row) const;
  // Selected rows the filter shows; a hidden row is never acted on.
  std::vector<int> selectedRows() const;
  // Shows only rows whose title, artist or album hold `text` (any case); empty shows all.
  void setFilterText(const QString& text);
  const QString& filterText() const { return filter_; }
  // Applies the filter again after rows were added or their texts changed.
  void refilter();
  int visibleRowCount() const;
  // After the entries were moved: unselected rows before the target, then the
  // selected rows (still selected), then the remaining unselected rows.
  void moveSelectedRows(int target);

  bool isDragging() const { return dragging_; }
  int targetIndex() const { return target_; }

 signals:
  void deletePressed();
  // A header click on a column's title: sort the playlist by it.
  void sortRequested(int column);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void beginDragging();
  void endDragging();
  void updateTarget(const QPoint& viewportPos);
  int rowAt(const QPoint& viewportPos) const;
  void post(int code, int arg, const QStringList& paths = {});

  QPointer<QObject> notify_;
  bool dragging_ = false;
  bool rowDrag_ = false;
  bool pressed_ = false;
  QPoint pressPos_;
  QPoint lastPos_;
  int target_ = -1;
  QBasicTimer timer_;
  QString filter_;
};

}  // namespace ui
