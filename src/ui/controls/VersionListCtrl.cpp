// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/VersionListCtrl.h"

#include "ui/controls/HeaderCtrl.h"
#include "ui/controls/ListRowDelegate.h"

namespace ui {

VersionListCtrl::VersionListCtrl(QWidget* parent)
    : QTreeWidget(parent), header_(new HeaderCtrl(this)), delegate_(new ListRowDelegate(this)) {
  setHeader(header_);
  setItemDelegate(delegate_);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSortingEnabled(false);
  setIndentation(0);
  setFrameShape(QFrame::NoFrame);
  QPalette pal = palette();
  pal.setColor(QPalette::Base, Qt::white);
  pal.setColor(QPalette::Text, Qt::black);
  setPalette(pal);
}

}  // namespace ui
