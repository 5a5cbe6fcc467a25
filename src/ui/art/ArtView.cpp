// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/art/ArtView.h"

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
    // Kept scaled here: a QIcon made per paint left one scaled copy per
    // track change in Qt's pixmap cache (about 14 KB each).
    if (mark_.isNull()) mark_.load(QStringLiteral(":/png/quelda.png"));
    painter.setOpacity(0.3);
    drawFitted(painter, mark_, QSize(box.width() / 2, box.width() / 2), markScaled_);
    return;
  }
  drawFitted(painter, image_, box.size(), scaled_);
}

// Scaled once per size and pixel ratio, to device pixels, so a 150 % screen
// gets a sharp picture rather than a stretched 100 % one; centred.
void ArtView::drawFitted(QPainter& painter, const QImage& image, QSize room, QPixmap& scaled) const {
  if (image.isNull()) return;
  const qreal ratio = devicePixelRatioF();
  const QSize device = (QSizeF(room) * ratio).toSize();
  const QSize wanted = image.size().scaled(device, Qt::KeepAspectRatio);
  if (scaled.isNull() || scaled.size() != wanted) {
    scaled = QPixmap::fromImage(image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  }
  scaled.setDevicePixelRatio(ratio);
  const QSizeF shown = QSizeF(scaled.size()) / ratio;
  const QPointF at((width() - shown.width()) / 2.0, (height() - shown.height()) / 2.0);
  painter.drawPixmap(at, scaled);
}

}  // namespace ui
