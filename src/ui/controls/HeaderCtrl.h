// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QHeaderView>

namespace ui {

// Flat white list header with thin grey dividers; the last column stretches
// and its right edge cannot be dragged.
class HeaderCtrl : public QHeaderView {
  Q_OBJECT
 public:
  explicit HeaderCtrl(QWidget* parent = nullptr);

  QSize sizeHint() const override;

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

 private:
  QColor fill_{255, 255, 255};
  QColor line_{200, 200, 200};
};

}  // namespace ui
