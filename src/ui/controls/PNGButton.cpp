// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/PNGButton.h"

#include <QPainter>

#include "ui/ImageMap.h"

namespace ui {

PNGButton::PNGButton(QWidget* parent) : QAbstractButton(parent) {
  // paintEvent fills the whole rectangle before drawing the image, so Qt does not need to erase
  // the widget first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
}

void PNGButton::setImages(const QString& normal, const QString& pressed) {
  normal_ = normal;
  pressed_ = pressed;
  update();
}

void PNGButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), background_);
  // The pressed image is shown only while the button is held down; a missing image leaves only the
  // background.
  const QImage image = ImageMap::get(isDown() ? pressed_ : normal_);
  if (image.isNull()) return;
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // The image is stretched over the whole rectangle; its aspect ratio is not kept.
  p.drawImage(rect(), image);
}

bool PNGButton::hitButton(const QPoint& pos) const {
  const QPointF centre = QRectF(rect()).center();
  // Adding 0.5 measures from the pixel's centre, so the circle is symmetric about the widget's
  // centre.
  const double dx = pos.x() + 0.5 - centre.x();
  const double dy = pos.y() + 0.5 - centre.y();
  // The radius follows the width alone; at the 60-pixel hint it is 22.8, so a press 23 pixels
  // right of centre is not a click.
  const double r = kHitRadiusRatio * width();
  return dx * dx + dy * dy <= r * r;
}

}  // namespace ui
