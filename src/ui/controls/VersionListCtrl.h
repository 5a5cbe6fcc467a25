// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTreeWidget>

namespace ui {

class HeaderCtrl;
class ListRowDelegate;

// A flat report list: white rows, light-grey selection, black text, full-row
// selection and the custom header.
class VersionListCtrl : public QTreeWidget {
  Q_OBJECT
 public:
  explicit VersionListCtrl(QWidget* parent = nullptr);

  // The look and selection behaviour of every report list, for views that are no QTreeWidget.
  static void applyLook(QTreeView* view, HeaderCtrl* header, ListRowDelegate* delegate);

  HeaderCtrl* headerCtrl() const { return header_; }
  ListRowDelegate* rowDelegate() const { return delegate_; }

 private:
  HeaderCtrl* header_;
  ListRowDelegate* delegate_;
};

}  // namespace ui
