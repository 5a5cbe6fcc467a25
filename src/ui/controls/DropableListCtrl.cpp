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
#include "ui/controls/MusicItem.h"

namespace ui {

DropableListCtrl::DropableListCtrl(QWidget* parent) : VersionListCtrl(parent) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Drag-enabled so a press on a selected row keeps the selection for a drag;
  // the drag itself is ours, never a QDrag.
  setDragEnabled(true);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDropIndicatorShown(false);
  setDragDropMode(QAbstractItemView::DropOnly);
  setContextMenuPolicy(Qt::CustomContextMenu);
  rowDelegate()->setRowHeight(kRowHeight);
  rowDelegate()->setCentredColumns({MusicItem::Duration, MusicItem::Track});
  applyFonts(96.0);
  // Title takes the spare width; the others are moved, sized and clicked to sort.
  HeaderCtrl* header = headerCtrl();
  header->setStretchLastSection(false);
  header->setSectionsMovable(true);
  header->setFirstSectionMovable(false);
  header->setSectionsClickable(true);
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(headerCtrl(), &QHeaderView::sectionClicked, this, [this](int column) {
    if (column != MusicItem::Playing) emit sortRequested(column);
  });
}

void DropableListCtrl::applyFonts(double logicalDpiY) {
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

void DropableListCtrl::insertRow(int index, MusicItem* item) {
  if (index < 0 || index > topLevelItemCount()) index = topLevelItemCount();
  insertTopLevelItem(index, item);
}

MusicItem* DropableListCtrl::musicItem(int row) const {
  QTreeWidgetItem* item = topLevelItem(row);
  return item != nullptr && item->type() == MusicItem::kType ? static_cast<MusicItem*>(item) : nullptr;
}

std::vector<int> DropableListCtrl::selectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) {
    if (!isRowHidden(index.row(), QModelIndex())) rows.push_back(index.row());
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

void DropableListCtrl::setFilterText(const QString& text) {
  if (text == filter_) return;
  filter_ = text;
  refilter();
}

void DropableListCtrl::refilter() {
  const int count = topLevelItemCount();
  setUpdatesEnabled(false);
  for (int row = 0; row < count; ++row) {
    const MusicItem* item = musicItem(row);
    const bool hide = item != nullptr && !item->matches(filter_);
    if (isRowHidden(row, QModelIndex()) != hide) setRowHidden(row, QModelIndex(), hide);
  }
  setUpdatesEnabled(true);
}

int DropableListCtrl::visibleRowCount() const {
  int shown = 0;
  for (int row = 0; row < topLevelItemCount(); ++row) shown += isRowHidden(row, QModelIndex()) ? 0 : 1;
  return shown;
}

void DropableListCtrl::moveSelectedRows(int target) {
  const int count = topLevelItemCount();
  if (target >= count) return;
  const std::vector<int> selected = selectedRows();
  if (selected.empty()) return;
  std::vector<bool> moving(static_cast<std::size_t>(count), false);
  for (const int row : selected) moving[static_cast<std::size_t>(row)] = true;
  std::vector<QTreeWidgetItem*> before;
  std::vector<QTreeWidgetItem*> moved;
  std::vector<QTreeWidgetItem*> after;
  for (int row = 0; row < count; ++row) {
    QTreeWidgetItem* item = topLevelItem(row);
    if (moving[static_cast<std::size_t>(row)]) {
      moved.push_back(item);
    } else if (target >= 0 && row >= target) {
      after.push_back(item);
    } else {
      before.push_back(item);
    }
  }
  // Taking every row out and putting it back keeps the items (and their data).
  const bool blocked = selectionModel()->blockSignals(true);
  const QList<QTreeWidgetItem*> taken = invisibleRootItem()->takeChildren();
  Q_UNUSED(taken);
  QList<QTreeWidgetItem*> all;
  for (auto* list : {&before, &moved, &after}) {
    for (QTreeWidgetItem* item : *list) all.append(item);
  }
  addTopLevelItems(all);
  refilter();
  selectionModel()->blockSignals(blocked);
  clearSelection();
  for (QTreeWidgetItem* item : moved) item->setSelected(true);
  if (!moved.empty()) setCurrentItem(moved.front(), 0, QItemSelectionModel::NoUpdate);
  viewport()->update();
}

int DropableListCtrl::rowAt(const QPoint& viewportPos) const {
  const QModelIndex index = indexAt(viewportPos);
  return index.isValid() ? index.row() : -1;
}

void DropableListCtrl::post(int code, int arg, const QStringList& paths) {
  QObject* target = notify_ ? notify_.data() : window();
  auto* event = new WindowEvent(static_cast<WindowEvent::Code>(code), arg, 0);
  event->paths = paths;
  QCoreApplication::postEvent(target, event);
}

void DropableListCtrl::beginDragging() {
  dragging_ = true;
  timer_.start(kScrollTimerMs, this);
  viewport()->update();
}

void DropableListCtrl::endDragging() {
  if (rowDrag_) viewport()->releaseMouse();
  timer_.stop();
  dragging_ = false;
  rowDrag_ = false;
  viewport()->update();
}

void DropableListCtrl::updateTarget(const QPoint& viewportPos) {
  lastPos_ = viewportPos;
  const int target = rowAt(viewportPos);
  if (target != target_) {
    target_ = target;
    viewport()->update();
  }
}

void DropableListCtrl::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed_ = true;
    pressPos_ = event->position().toPoint();
  }
  VersionListCtrl::mousePressEvent(event);
}

void DropableListCtrl::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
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
    if ((pos - pressPos_).manhattanLength() >= QApplication::startDragDistance() && !selectedRows().empty()) {
      rowDrag_ = true;
      // The viewport, not the list: mouse events reach this handler through
      // the viewport, and a grab on the list would keep the release from it.
      viewport()->grabMouse();
      target_ = -2;
      beginDragging();
      updateTarget(pos);
    }
    return;  // no rubber-band selection: a pressed move is a row drag
  }
  VersionListCtrl::mouseMoveEvent(event);
}

void DropableListCtrl::mouseReleaseEvent(QMouseEvent* event) {
  pressed_ = false;
  if (rowDrag_ && event->button() == Qt::LeftButton) {
    setState(QAbstractItemView::NoState);
    updateTarget(event->position().toPoint());
    const int target = target_;
    endDragging();
    post(WindowEvent::MoveRows, target);
    return;
  }
  VersionListCtrl::mouseReleaseEvent(event);
}

void DropableListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  VersionListCtrl::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton && rowAt(event->position().toPoint()) >= 0) post(WindowEvent::PlaySelected, 0);
}

void DropableListCtrl::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete) {
    emit deletePressed();
    return;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    selectAll();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    post(WindowEvent::PlaySelected, 0);
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  VersionListCtrl::keyPressEvent(event);
}

void DropableListCtrl::timerEvent(QTimerEvent* event) {
  if (event->timerId() != timer_.timerId()) {
    VersionListCtrl::timerEvent(event);
    return;
  }
  const int count = topLevelItemCount();
  if (count > 0) {
    const int under = rowAt(lastPos_);
    const int height = viewport()->height();
    if (lastPos_.y() > height - 40) {
      const int anchor = under >= 0 ? under : indexAt(QPoint(1, height - 1)).row();
      const int row = std::min(count - 1, anchor + 1);
      if (row >= 0) scrollToItem(topLevelItem(row));
    } else if (lastPos_.y() < 60) {
      const int anchor = under >= 0 ? under : 0;
      scrollToItem(topLevelItem(std::max(0, anchor - 2)));
    }
  }
  updateTarget(lastPos_);
}

void DropableListCtrl::paintEvent(QPaintEvent* event) {
  VersionListCtrl::paintEvent(event);
  if (!dragging_) return;
  QPainter p(viewport());
  int y = 0;
  const int count = topLevelItemCount();
  if (target_ >= 0 && target_ < count) {
    y = visualItemRect(topLevelItem(target_)).top();
  } else if (count > 0) {
    y = visualItemRect(topLevelItem(count - 1)).bottom() + 1;
  }
  p.fillRect(QRect(0, y, viewport()->width(), 2), Qt::black);
}

void DropableListCtrl::dragEnterEvent(QDragEnterEvent* event) {
  if (!DropTarget::hasAcceptable(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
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
  if (paths.isEmpty()) {
    event->ignore();
    endDragging();
    return;
  }
  event->acceptProposedAction();
  updateTarget(event->position().toPoint());
  const int target = target_;
  endDragging();
  post(WindowEvent::FilesDropped, target, paths);
}

}  // namespace ui
