// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/HeaderCtrl.h"

#include <QPainter>

namespace ui {

// The header only shows labels: sections cannot be moved or clicked, so the header gives no sort
// indicator and no section highlight, and the last section stretches to the view's right edge.
HeaderCtrl::HeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setStretchLastSection(true);
  setSectionsMovable(false);
  setSectionsClickable(false);
  setHighlightSections(false);
  setDefaultAlignment(Qt::AlignCenter);
}

QSize HeaderCtrl::sizeHint() const {
  QSize size = QHeaderView::sizeHint();
  // A font with a set pixel size uses that size; a point-sized font reports -1 there and falls
  // back to the metrics' line height.
  const int fontHeight = font().pixelSize() > 0 ? font().pixelSize() : fontMetrics().height();
  // The height is 19 pixels of padding above the text height, so a 13-pixel font gives a 32-pixel
  // header; the width stays as the base class computed it.
  size.setHeight(fontHeight + 19);
  return size;
}

void HeaderCtrl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  painter->save();
  painter->fillRect(rect, fill_);
  painter->setPen(line_);
  // The divider goes by visual position, so the leftmost section drawn never gets a left line,
  // whichever logical column it is.
  if (visualIndex(logicalIndex) > 0) painter->drawLine(rect.topLeft(), rect.bottomLeft());
  // The bottom rule stops 8 pixels short of each section edge.
  painter->drawLine(rect.left() + 8, rect.bottom(), rect.right() - 8, rect.bottom());
  const QString text = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
  painter->setPen(Qt::black);
  painter->setFont(font());
  const QString elided = fontMetrics().elidedText(text, Qt::ElideRight, rect.width());
  painter->drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, elided);
  painter->restore();
}

}  // namespace ui
