// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/ListRowDelegate.h"

#include <QPainter>
#include <algorithm>

#include "ui/ImageMap.h"

namespace ui {

void ListRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  painter->save();
  const bool selected = option.state.testFlag(QStyle::State_Selected);
  painter->fillRect(option.rect, selected ? selected_ : normal_);
  // Both the mark and the text use the row rectangle inset by 10 pixels left and right.
  const QRect cell = option.rect.adjusted(10, 0, -10, 0);
  const QVariant playing = index.data(kPlayingRole);
  // A mark is drawn only in column 0 when the model answers the playing role. A valid 0 there
  // draws nothing, not even text, while other columns and models that do not answer fall through
  // to text.
  if (playing.isValid() && index.column() == 0) {
    const int mark = playing.toInt();
    // The square is 80% of the row height, centred in the cell across and in the row down; a
    // 25-pixel row gives a 20-pixel square.
    const int side = static_cast<int>(option.rect.height() * 0.8);
    const QRect square(cell.center().x() - side / 2, option.rect.center().y() - side / 2, side, side);
    if (mark == kMarkPlaying) {
      // A missing image leaves only the row background.
      const QImage image = ImageMap::get(QStringLiteral("ic_playing"));
      painter->setRenderHint(QPainter::SmoothPixmapTransform);
      if (!image.isNull()) painter->drawImage(square, image);
    } else if (mark == kMarkPaused) {
      // Two bars, so a paused entry reads differently from a playing one at a glance.
      const int bar = std::max(2, side / 4);
      // The bars sit inside the square with side/6 off each side and side/8 off top and bottom.
      // For side 20 that is 3 and 2 pixels, leaving 14 by 16, with bars 5 wide.
      const QRect inner = square.adjusted(side / 6, side / 8, -side / 6, -side / 8);
      painter->setRenderHint(QPainter::Antialiasing);
      painter->setPen(Qt::NoPen);
      painter->setBrush(QColor(60, 60, 60));
      painter->drawRoundedRect(QRect(inner.left(), inner.top(), bar, inner.height()), 1, 1);
      // QRect::right() is left + width - 1, so the + 1 puts the right bar's outer edge exactly on
      // the inner rectangle's right edge.
      painter->drawRoundedRect(QRect(inner.right() - bar + 1, inner.top(), bar, inner.height()), 1, 1);
    }
  } else {
    painter->setPen(Qt::black);
    painter->setFont(option.font);
    const QString text =
        option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, cell.width());
    // Columns listed in centredColumns_, only column 3 by default, are centred; all others are
    // left-aligned.
    const Qt::Alignment h = centredColumns_.contains(index.column()) ? Qt::AlignHCenter : Qt::AlignLeft;
    painter->drawText(cell, h | Qt::AlignVCenter | Qt::TextSingleLine, text);
  }
  painter->restore();
}

QSize ListRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  // A row height of 0 or less keeps the style's own height.
  if (rowHeight_ > 0) size.setHeight(rowHeight_);
  return size;
}

}  // namespace ui
