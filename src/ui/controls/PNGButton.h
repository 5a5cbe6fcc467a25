// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

namespace ui {

// A round image button: the image fills the rectangle, and only presses inside
// the circle of 0.38 x width around the centre count as clicks.
class PNGButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr double kHitRadiusRatio = 0.38;

  explicit PNGButton(QWidget* parent = nullptr);

  void setImages(const QString& normal, const QString& pressed);
  const QString& normalImage() const { return normal_; }

  QSize sizeHint() const override { return {60, 60}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  QString normal_;
  QString pressed_;
  QColor background_{25, 25, 25};
};

}  // namespace ui
