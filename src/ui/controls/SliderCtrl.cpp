// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/SliderCtrl.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <cmath>

#include "ui/ImageMap.h"

namespace ui {

SliderCtrl::SliderCtrl(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Values run 0 to 100 until the owner sets its own range. Page step 0 gives no paging step; the
  // keys below use their own steps.
  setRange(0, 100);
  setPageStep(0);
  // Key focus comes only from a click, so the arrow keys work once the slider has been clicked.
  setFocusPolicy(Qt::ClickFocus);
}

void SliderCtrl::setThumbRadius(int pixels) {
  thumbRadius_ = pixels;
  update();
}

int SliderCtrl::channelLeft() const { return thumbRadius_; }
// The channel is inset by the thumb radius so the thumb stays inside the widget. Right never falls
// below left: a 15-pixel width with radius 10 gives 10 and 10.
int SliderCtrl::channelRight() const { return std::max(channelLeft(), width() - thumbRadius_); }

int SliderCtrl::positionAt(int x) const {
  const int left = channelLeft();
  const int right = channelRight();
  // A channel with no width maps every x to the minimum.
  if (right <= left) return minimum();
  const int cx = std::clamp(x, left, right);
  // Width 220 and radius 10 give a channel from 10 to 210, so x = 110 in range 0 to 100 gives 50.
  // An x outside the channel is clamped to its ends.
  const double pos = double(cx - left) * (maximum() - minimum()) / (right - left) + minimum();
  return static_cast<int>(std::lround(pos));
}

void SliderCtrl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), background_);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const int left = channelLeft();
  const int right = channelRight();
  const int span = maximum() - minimum();
  // An empty range draws the thumb at the channel's left end.
  const double fraction = span > 0 ? double(value() - minimum()) / span : 0.0;
  const int thumbX = left + static_cast<int>(std::lround(fraction * (right - left)));
  const int cy = height() / 2;
  // The channel is half the thumb radius thick, at least 2 pixels; radius 10 gives 5.
  const int channelHeight = std::max(2, thumbRadius_ / 2);
  const QRect channel(left, cy - channelHeight / 2, right - left, channelHeight);
  const QImage base = ImageMap::get(QStringLiteral("bar_time_base"));
  if (!base.isNull()) p.drawImage(channel, base);
  const QImage elapsed = ImageMap::get(QStringLiteral("bar_time"));
  // The elapsed image covers only the channel left of the thumb centre.
  if (!elapsed.isNull() && thumbX > left)
    p.drawImage(QRect(left, channel.top(), thumbX - left, channelHeight), elapsed);
  // A disabled slider draws the channel without a thumb.
  if (isEnabled()) {
    const QImage tab = ImageMap::get(QStringLiteral("bar_tab"));
    if (!tab.isNull())
      p.drawImage(QRect(thumbX - thumbRadius_, cy - thumbRadius_, 2 * thumbRadius_, 2 * thumbRadius_), tab);
  }
}

void SliderCtrl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    // Other buttons are ignored so the parent can handle them.
    event->ignore();
    return;
  }
  const int pos = positionAt(static_cast<int>(event->position().x()));
  dragging_ = true;
  // setSliderDown(true) makes QSlider report the press and hold further valueChanged tracking as a
  // drag until release.
  setSliderDown(true);
  setValue(pos);
  // The value sent is read back after setValue, so it is the clamped one.
  emit scrolled(ThumbTrack, value());
  event->accept();
}

void SliderCtrl::mouseMoveEvent(QMouseEvent* event) {
  // Moves count only during a left-button drag, and send a signal only when the position changes.
  if (!dragging_) return;
  const int pos = positionAt(static_cast<int>(event->position().x()));
  if (pos != value()) {
    setValue(pos);
    emit scrolled(ThumbTrack, value());
  }
}

void SliderCtrl::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing another button does not end a left-button drag.
  if (!dragging_ || event->button() != Qt::LeftButton) return;
  dragging_ = false;
  setSliderDown(false);
  // ThumbPosition reports the position the drag ended on.
  emit scrolled(ThumbPosition, value());
}

// The wheel is accepted and ignored: the value does not change and the event does not reach the
// parent.
void SliderCtrl::wheelEvent(QWheelEvent* event) { event->accept(); }

void SliderCtrl::keyPressEvent(QKeyEvent* event) {
  const int before = value();
  int step = 0;
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down: step = -1; break;
    case Qt::Key_Right:
    case Qt::Key_Up: step = 1; break;
    // Page Up moves back 10 and Page Down forward 10; arrows move by 1.
    case Qt::Key_PageUp: step = -10; break;
    case Qt::Key_PageDown: step = 10; break;
    default: QSlider::keyPressEvent(event); return;
  }
  // setValue clamps to the range. At a limit the signal still goes out, with an unchanged value.
  setValue(before + step);
  // Arrow and page keys are both reported as PageLeft or PageRight.
  emit scrolled(step < 0 ? PageLeft : PageRight, value());
}

void SliderCtrl::keyReleaseEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      // Auto-repeat releases are skipped, so holding a key sends EndScroll once, when it is let
      // go.
      if (!event->isAutoRepeat()) emit scrolled(EndScroll, value());
      break;
    default: QSlider::keyReleaseEvent(event);
  }
}

void SliderCtrl::sliderChange(SliderChange change) {
  QSlider::sliderChange(change);
  // Any value or range change repaints, including ones set by code rather than by the user.
  update();
}

bool SliderCtrl::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && toolTipText_) {
    auto* help = static_cast<QHelpEvent*>(event);
    // The tooltip text comes from the callback with the current value; without a callback, the
    // normal tooltip handling runs.
    QToolTip::showText(help->globalPos(), toolTipText_(value()), this);
    return true;
  }
  return QSlider::event(event);
}

}  // namespace ui
