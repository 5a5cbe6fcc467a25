// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/VersionListCtrl.h"

#include "ui/controls/HeaderCtrl.h"
#include "ui/controls/ListRowDelegate.h"

namespace ui {

VersionListCtrl::VersionListCtrl(QWidget* parent)
    : QTreeWidget(parent), header_(new HeaderCtrl(this)), delegate_(new ListRowDelegate(this)) {
  applyLook(this, header_, delegate_);
}

// The method is static, so a QTreeView showing another model can take the same look.
void VersionListCtrl::applyLook(QTreeView* view, HeaderCtrl* header, ListRowDelegate* delegate) {
  // The view uses the given header in place of its default one.
  view->setHeader(header);
  view->setItemDelegate(delegate);
  view->setRootIsDecorated(false);
  // Uniform heights suit the delegate's fixed row height and let the view skip measuring each row.
  view->setUniformRowHeights(true);
  view->setAllColumnsShowFocus(true);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSortingEnabled(false);
  // Together with setRootIsDecorated(false), this leaves no branch space, so rows start at the
  // left edge.
  view->setIndentation(0);
  view->setFrameShape(QFrame::NoFrame);
  QPalette pal = view->palette();
  pal.setColor(QPalette::Base, Qt::white);
  pal.setColor(QPalette::Text, Qt::black);
  view->setPalette(pal);
}

}  // namespace ui
