// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QBasicTimer>
#include <QPoint>
#include <QPointer>
#include <QTreeView>
#include <vector>

namespace ui {

class HeaderCtrl;
class ListRowDelegate;
class PlaylistModel;

// The playlist view over its own PlaylistModel. Rows are reordered by
// dragging them inside the list; audio files dropped from outside are offered
// to the main window at the row under the cursor. Both end as events posted
// to the notify target. Rows are named by entry (the index in the whole
// playlist), whatever the filter hides.
class DropableListCtrl : public QTreeView {
  Q_OBJECT
 public:
  // Fits 15 rows and more in the window at its smallest.
  static constexpr int kRowHeight = 22;
  static constexpr int kScrollTimerMs = 50;

  explicit DropableListCtrl(QWidget* parent = nullptr);

  HeaderCtrl* headerCtrl() const { return header_; }
  ListRowDelegate* rowDelegate() const { return delegate_; }
  PlaylistModel* playlistModel() const { return model_; }

  void setNotifyTarget(QObject* target) { notify_ = target; }
  // Adapts the fonts to the screen: larger on screens of 1.5 x 96 dpi and up.
  void applyFonts(double logicalDpiY);

  // Selected entries the filter shows, in order; a hidden entry is never acted on.
  std::vector<int> selectedRows() const;
  void setEntrySelected(int entry, bool selected);
  // Makes the entry current (without selecting) and scrolls it into view.
  void showEntry(int entry);
  // The entry's row across the whole viewport; empty when the filter hides it.
  QRect entryRect(int entry) const;
  bool isEntryHidden(int entry) const;
  // Shows only rows whose title, artist or album hold `text` (any case); empty shows all.
  void setFilterText(const QString& text);
  const QString& filterText() const;
  int visibleRowCount() const;
  // After the logic moved `moved` (the selection) before `target` (-1: the
  // end) and the list was replaced: the moved entries, now together, are
  // selected again.
  void entriesMoved(const std::vector<int>& moved, int target);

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
  // The entry at a viewport position; -1 below the last row.
  int entryAt(const QPoint& viewportPos) const;
  void selectEntries(const std::vector<int>& entries);
  void post(int code, int arg, const QStringList& paths = {});

  HeaderCtrl* header_;
  ListRowDelegate* delegate_;
  PlaylistModel* model_;
  QPointer<QObject> notify_;
  bool dragging_ = false;
  bool rowDrag_ = false;
  bool pressed_ = false;
  QPoint pressPos_;
  QPoint lastPos_;
  int target_ = -1;
  QBasicTimer timer_;
  std::vector<int> keptSelection_;  // across a change of the filter
  int keptCurrent_ = -1;
};

}  // namespace ui
