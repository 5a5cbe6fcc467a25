// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/DropableListCtrl.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "ui/WindowEvent.h"
#include "ui/controls/DropTarget.h"
#include "ui/controls/HeaderCtrl.h"
#include "ui/controls/ListRowDelegate.h"
#include "ui/controls/PlaylistModel.h"
#include "ui/controls/VersionListCtrl.h"

namespace ui {

DropableListCtrl::DropableListCtrl(QWidget* parent)
    : QTreeView(parent),
      header_(new HeaderCtrl(this)),
      delegate_(new ListRowDelegate(this)),
      model_(new PlaylistModel(this)) {
  VersionListCtrl::applyLook(this, header_, delegate_);
  setModel(model_);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Drag-enabled so a press on a selected row keeps the selection for a drag;
  // the drag itself is ours, never a QDrag.
  setDragEnabled(true);
  // Drops are accepted on the viewport as well, since that is where a scroll area's drag events
  // arrive.
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDropIndicatorShown(false);
  // DropOnly lets the view take external drops without starting a drag of its own; row moves are
  // driven by the mouse handlers instead.
  setDragDropMode(QAbstractItemView::DropOnly);
  setContextMenuPolicy(Qt::CustomContextMenu);
  rowDelegate()->setRowHeight(kRowHeight);
  rowDelegate()->setCentredColumns({PlaylistModel::Duration, PlaylistModel::Track});
  // Starts with the 96 dpi sizes; applyFonts can be called again once the real screen's dpi is
  // known.
  applyFonts(96.0);
  // Title takes the spare width; the others are moved, sized and clicked to sort.
  HeaderCtrl* header = headerCtrl();
  header->setStretchLastSection(false);
  header->setSectionsMovable(true);
  header->setFirstSectionMovable(false);
  header->setSectionsClickable(true);
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(headerCtrl(), &QHeaderView::sectionClicked, this, [this](int column) {
    // A click on the Playing column's header does not sort.
    if (column != PlaylistModel::Playing) emit sortRequested(column);
  });
  // The filter rebuilds the rows: the selection is kept by entry across it.
  connect(model_, &PlaylistModel::aboutToRemap, this, [this] {
    // Records entries rather than rows, because the row numbers change when the filter rebuilds
    // the rows.
    keptSelection_ = selectedRows();
    keptCurrent_ = model_->entryAt(currentIndex().row());
  });
  connect(model_, &PlaylistModel::remapped, this, [this] {
    selectEntries(keptSelection_);
    const int row = model_->rowOf(keptCurrent_);
    // NoUpdate restores the current index without disturbing the selection that selectEntries has
    // just restored.
    if (row >= 0) selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::NoUpdate);
    keptSelection_.clear();
  });
}

void DropableListCtrl::applyFonts(double logicalDpiY) {
  // The threshold is 144 dpi. At that dpi or above, both fonts become 16 px and the row height
  // becomes 22 * 4 / 3 = 29 (integer division).
  const bool large = logicalDpiY >= 1.5 * 96.0;
  QFont headerFont = font();
  headerFont.setWeight(QFont::Bold);
  headerFont.setPixelSize(large ? 16 : 13);
  QFont rowFont = font();
  rowFont.setWeight(QFont::Normal);
  rowFont.setPixelSize(large ? 16 : 13);
  setFont(rowFont);
  headerCtrl()->setFont(headerFont);
  rowDelegate()->setRowHeight(large ? kRowHeight * 4 / 3 : kRowHeight);
}

std::vector<int> DropableListCtrl::selectedRows() const {
  std::vector<int> entries;
  // Rows the filter hides are not among the selected rows, and rows with no entry (below 0) are
  // skipped. Sorting makes the result follow playlist order, not the order of selection.
  for (const QModelIndex& index : selectionModel()->selectedRows()) {
    const int entry = model_->entryAt(index.row());
    if (entry >= 0) entries.push_back(entry);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

void DropableListCtrl::selectEntries(const std::vector<int>& entries) {
  // Runs of neighbouring rows become one range each: selecting all of a large
  // list stays one range, not one per row.
  QItemSelection selection;
  int first = -1;
  int last = -1;
  const auto flush = [&] {
    // Each run is selected across every column, from column 0 to the last one.
    if (first >= 0) selection.select(model_->index(first, 0), model_->index(last, PlaylistModel::ColumnCount - 1));
  };
  for (const int entry : entries) {
    const int row = model_->rowOf(entry);
    // Entries the filter hides are skipped, and they do not break a run of neighbouring rows.
    if (row < 0) continue;
    // For example, entries at rows 3, 4, 5 and 9 give two ranges: 3 to 5 and 9 to 9.
    if (first >= 0 && row == last + 1) {
      last = row;
      continue;
    }
    flush();
    first = last = row;
  }
  flush();
  // ClearAndSelect replaces the whole selection, so an empty vector clears it.
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void DropableListCtrl::setEntrySelected(int entry, bool selected) {
  const int row = model_->rowOf(entry);
  // An entry the filter hides is left as it is.
  if (row < 0) return;
  selectionModel()->select(
      model_->index(row, 0),
      (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
}

void DropableListCtrl::showEntry(int entry) {
  const int row = model_->rowOf(entry);
  if (row < 0) return;
  const QModelIndex index = model_->index(row, 0);
  // NoUpdate moves the current index without touching the selection.
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  scrollTo(index);
}

QRect DropableListCtrl::entryRect(int entry) const {
  const int row = model_->rowOf(entry);
  if (row < 0) return {};
  const QRect cell = visualRect(model_->index(row, 0));
  // Spans the whole viewport width from x 0, not just column 0.
  return {0, cell.top(), viewport()->width(), cell.height()};
}

bool DropableListCtrl::isEntryHidden(int entry) const { return model_->rowOf(entry) < 0; }

void DropableListCtrl::setFilterText(const QString& text) { model_->setFilterText(text); }

const QString& DropableListCtrl::filterText() const { return model_->filterText(); }

int DropableListCtrl::visibleRowCount() const { return model_->rowCount(); }

void DropableListCtrl::entriesMoved(const std::vector<int>& moved, int target) {
  model_->entriesReplaced();
  const int count = model_->entryCount();
  const int k = static_cast<int>(moved.size());
  // With no moved entries, or more than the list now holds, nothing is reselected, although the
  // model has already been refreshed.
  if (k == 0 || k > count) return;
  // The unmoved entries before the target stay before the moved ones.
  const int first =
      target < 0
          ? count - k
          : target - static_cast<int>(std::count_if(moved.begin(), moved.end(), [&](int e) { return e < target; }));
  // For example, with 10 entries, moved {2,5,7} and target 6, two moved entries lie before the
  // target, so first = 4 and {4,5,6} are selected. A target of -1 gives {7,8,9}.
  std::vector<int> now(static_cast<std::size_t>(k));
  for (int i = 0; i < k; ++i) now[static_cast<std::size_t>(i)] = first + i;
  selectEntries(now);
  const int row = model_->rowOf(first);
  if (row >= 0) selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::NoUpdate);
  viewport()->update();
}

int DropableListCtrl::entryAt(const QPoint& viewportPos) const {
  const QModelIndex index = indexAt(viewportPos);
  return index.isValid() ? model_->entryAt(index.row()) : -1;
}

void DropableListCtrl::post(int code, int arg, const QStringList& paths) {
  // notify_ is a QPointer, so once the target is destroyed events go to the top-level window
  // instead. The value is always 0, and arg carries the entry.
  QObject* target = notify_ ? notify_.data() : window();
  auto* event = new WindowEvent(static_cast<WindowEvent::Code>(code), arg, 0);
  event->paths = paths;
  QCoreApplication::postEvent(target, event);
}

void DropableListCtrl::beginDragging() {
  dragging_ = true;
  // The timer drives edge autoscrolling every 50 ms for as long as the drag lasts.
  timer_.start(kScrollTimerMs, this);
  viewport()->update();
}

void DropableListCtrl::endDragging() {
  // The mouse is released only when a row drag grabbed it; external file drags never take a grab.
  if (rowDrag_) viewport()->releaseMouse();
  timer_.stop();
  dragging_ = false;
  rowDrag_ = false;
  viewport()->update();
}

void DropableListCtrl::updateTarget(const QPoint& viewportPos) {
  lastPos_ = viewportPos;
  const int target = entryAt(viewportPos);
  // Repaints only when the entry under the cursor changes, so moving within one row does not
  // redraw.
  if (target != target_) {
    target_ = target;
    viewport()->update();
  }
}

void DropableListCtrl::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed_ = true;
    // Kept in viewport coordinates so that mouseMoveEvent can measure the drag distance.
    pressPos_ = event->position().toPoint();
  }
  QTreeView::mousePressEvent(event);
}

void DropableListCtrl::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // If the left button is no longer held during a row drag, the drag is abandoned without posting
  // a move.
  if (rowDrag_ && !event->buttons().testFlag(Qt::LeftButton)) {
    // The release went elsewhere (the grab was taken from us): no move.
    pressed_ = false;
    endDragging();
    return;
  }
  if (rowDrag_) {
    updateTarget(pos);
    return;
  }
  if (pressed_ && event->buttons().testFlag(Qt::LeftButton)) {
    // A row drag starts only after the cursor has moved the platform's drag distance, and only
    // when at least one selected row is shown.
    if ((pos - pressPos_).manhattanLength() >= QApplication::startDragDistance() && !selectedRows().empty()) {
      rowDrag_ = true;
      // The viewport, not the list: mouse events reach this handler through
      // the viewport, and a grab on the list would keep the release from it.
      viewport()->grabMouse();
      // -2 matches no entry, so the following updateTarget always sees a change and repaints, even
      // when the cursor is below the last row (-1).
      target_ = -2;
      beginDragging();
      updateTarget(pos);
    }
    return;  // no rubber-band selection: a pressed move is a row drag
  }
  QTreeView::mouseMoveEvent(event);
}

void DropableListCtrl::mouseReleaseEvent(QMouseEvent* event) {
  pressed_ = false;
  if (rowDrag_ && event->button() == Qt::LeftButton) {
    setState(QAbstractItemView::NoState);
    updateTarget(event->position().toPoint());
    // The target entry becomes MoveRows' arg, where -1 means below the last row.
    const int target = target_;
    endDragging();
    post(WindowEvent::MoveRows, target);
    return;
  }
  QTreeView::mouseReleaseEvent(event);
}

void DropableListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeView::mouseDoubleClickEvent(event);
  // The base handling runs first, and playing starts only when the double-click hit a row, not the
  // empty space below the rows.
  if (event->button() == Qt::LeftButton && entryAt(event->position().toPoint()) >= 0)
    post(WindowEvent::PlaySelected, 0);
}

void DropableListCtrl::keyPressEvent(QKeyEvent* event) {
  // Delete only emits a signal; removing the rows is up to its receivers.
  if (event->key() == Qt::Key_Delete) {
    emit deletePressed();
    return;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    selectAll();
    return;
  }
  // Return and Enter play the selection instead of getting the base view's handling.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    post(WindowEvent::PlaySelected, 0);
    return;
  }
  // Escape is accepted and swallowed, so it does not propagate to the parent widget.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QTreeView::keyPressEvent(event);
}

void DropableListCtrl::timerEvent(QTimerEvent* event) {
  // Timer events other than the autoscroll timer go to the base class, which runs timers of its
  // own.
  if (event->timerId() != timer_.timerId()) {
    QTreeView::timerEvent(event);
    return;
  }
  const int count = model_->rowCount();
  if (count > 0) {
    const QModelIndex hit = indexAt(lastPos_);
    const int under = hit.isValid() ? hit.row() : -1;
    const int height = viewport()->height();
    // Within 40 px of the bottom, the view scrolls one row past the row under the cursor. Over
    // empty space, the row at the viewport's bottom edge is used instead.
    if (lastPos_.y() > height - 40) {
      const int anchor = under >= 0 ? under : indexAt(QPoint(1, height - 1)).row();
      const int row = std::min(count - 1, anchor + 1);
      if (row >= 0) scrollTo(model_->index(row, 0));
    } else if (lastPos_.y() < 60) {
      const int anchor = under >= 0 ? under : 0;
      scrollTo(model_->index(std::max(0, anchor - 2), 0));
    }
  }
  // The target is updated after scrolling, because the same cursor position now lies over a
  // different row.
  updateTarget(lastPos_);
}

void DropableListCtrl::paintEvent(QPaintEvent* event) {
  QTreeView::paintEvent(event);
  // An empty list says how to fill it; one the filter empties says so.
  const QString hint = model_->entryCount() == 0
                           ? tr("Drop music files or folders here,\nor choose File > Open or File > Add folder.")
                       : model_->shownCount() == 0 ? tr("No entry matches the filter.")
                                                   : QString();
  // The hint is not drawn during a drag, so it never covers the drop line.
  if (!hint.isEmpty() && !dragging_) {
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    p.drawText(viewport()->rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, hint);
  }
  if (!dragging_) return;
  QPainter p(viewport());
  int y = 0;
  const int count = model_->rowCount();
  // The line goes at the target row's top edge. When the target has no row, it goes just under the
  // last row; when the list is empty, it goes at y 0.
  const int targetRow = model_->rowOf(target_);
  if (targetRow >= 0) {
    y = visualRect(model_->index(targetRow, 0)).top();
  } else if (count > 0) {
    y = visualRect(model_->index(count - 1, 0)).bottom() + 1;
  }
  p.fillRect(QRect(0, y, viewport()->width(), 2), Qt::black);
}

void DropableListCtrl::dragEnterEvent(QDragEnterEvent* event) {
  // Drags with no acceptable local path are ignored, so the view does not offer a drop for them.
  if (!DropTarget::hasAcceptable(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // The target starts at -1 (below the last row) until the first move.
  target_ = -1;
  lastPos_ = event->position().toPoint();
  beginDragging();
}

void DropableListCtrl::dragMoveEvent(QDragMoveEvent* event) {
  if (!DropTarget::hasAcceptable(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  updateTarget(event->position().toPoint());
}

void DropableListCtrl::dragLeaveEvent(QDragLeaveEvent*) { endDragging(); }

void DropableListCtrl::dropEvent(QDropEvent* event) {
  const QStringList paths = DropTarget::localPaths(event->mimeData());
  // Every local path is passed on here, not only the acceptable ones; enter and move already
  // required at least one acceptable path.
  if (paths.isEmpty()) {
    event->ignore();
    endDragging();
    return;
  }
  event->acceptProposedAction();
  updateTarget(event->position().toPoint());
  // The entry under the drop becomes FilesDropped's arg, where -1 means after the last row.
  const int target = target_;
  endDragging();
  post(WindowEvent::FilesDropped, target, paths);
}

}  // namespace ui
