// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QSlider>
#include <functional>

namespace ui {

// The position slider, in seconds. A left press anywhere along the channel
// jumps the thumb there and starts a drag; the parent hears every step through
// scrolled() the way a track bar reports to its owner.
class SliderCtrl : public QSlider {
  Q_OBJECT
 public:
  enum ScrollCode { PageLeft, PageRight, ThumbTrack, ThumbPosition, EndScroll };

  explicit SliderCtrl(QWidget* parent = nullptr);

  void setThumbRadius(int pixels);
  // Horizontal extent the thumb centre can take.
  int channelLeft() const;
  int channelRight() const;
  int positionAt(int x) const;
  void setToolTipText(std::function<QString(int)> text) { toolTipText_ = std::move(text); }

 signals:
  void scrolled(int code, int position);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void sliderChange(SliderChange change) override;
  bool event(QEvent* event) override;

 private:
  int thumbRadius_ = 10;
  bool dragging_ = false;
  QColor background_{25, 25, 25};
  std::function<QString(int)> toolTipText_;
};

}  // namespace ui
