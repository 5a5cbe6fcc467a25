// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/art/ArtView.h"

#include <QIcon>
#include <QPainter>

namespace ui {

ArtView::ArtView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent, false); }

void ArtView::setImage(const QImage& image) {
  image_ = image;
  scaled_ = {};
  update();
}

void ArtView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect box = rect();
  if (image_.isNull()) {
    painter.setPen(QColor(70, 70, 70));
    painter.setBrush(QColor(38, 38, 38));
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    // The program's mark, faint, so an empty frame does not look broken.
    const QIcon mark(QStringLiteral(":/png/quelda.png"));
    const int side = box.width() / 2;
    painter.setOpacity(0.3);
    mark.paint(&painter, QRect(box.center() - QPoint(side / 2, side / 2), QSize(side, side)));
    return;
  }
  // Scaled once per size and pixel ratio, to device pixels, so a 150 % screen
  // gets a sharp picture rather than a stretched 100 % one.
  const qreal ratio = devicePixelRatioF();
  const QSize device = (QSizeF(box.size()) * ratio).toSize();
  const QSize wanted = image_.size().scaled(device, Qt::KeepAspectRatio);
  if (scaled_.isNull() || scaled_.size() != wanted) {
    scaled_ = QPixmap::fromImage(image_.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  }
  scaled_.setDevicePixelRatio(ratio);
  const QSizeF shown = QSizeF(scaled_.size()) / ratio;
  const QPointF at((box.width() - shown.width()) / 2.0, (box.height() - shown.height()) / 2.0);
  painter.drawPixmap(at, scaled_);
}

}  // namespace ui
