// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace ui {

// The album art of the playing track, fitted into the widget with its aspect
// kept and scaled smoothly for the screen's pixel ratio; an empty frame when
// the track has none.
class ArtView : public QWidget {
  Q_OBJECT
 public:
  explicit ArtView(QWidget* parent = nullptr);
  void setImage(const QImage& image);
  const QImage& image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void drawFitted(QPainter& painter, const QImage& image, QSize room, QPixmap& scaled) const;

  QImage image_;
  QPixmap scaled_;  // image_ at the last painted size and pixel ratio
  QImage mark_;     // the program's mark, shown without a picture
  QPixmap markScaled_;
};

}  // namespace ui
