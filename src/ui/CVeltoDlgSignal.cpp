// SPDX-License-Identifier: GPL-3.0-or-later
#include <QFontMetrics>
#include <QLabel>

#include "logic/PlayState.h"
#include "ui/CVeltoDlg.h"

// The bottom line of the window: what reaches the device in this session.

void CVeltoDlg::showSignalPath() {
  if (signal_ == nullptr) return;
  const int state = logic_ != nullptr ? logic_->getPlayState() : PlayState::None;
  signalPath_t path{};
  if ((state != PlayState::Playing && state != PlayState::Paused) || !logic_->getSignalPath(path)) {
    signalSession_ = 0;
    signalText_.clear();
    signal_->clear();
    signal_->setToolTip({});
    return;
  }
  if (path.session == signalSession_) return;
  signalSession_ = path.session;
  signalText_ = QString::fromUtf8(path.text);
  QString details = tr("%1 channels, period %2 frames").arg(path.deviceChannels).arg(path.periodFrames);
  if (path.ringFrames != 0) details += tr(", buffer %1 frames").arg(path.ringFrames);
  signal_->setToolTip(signalText_ + QLatin1Char('\n') + details);
  fitSignalPath();
}

// Title and artist run to the window's right edge: cut there, whole in the tooltip.
void CVeltoDlg::fitTrackTexts() {
  if (title_ == nullptr) return;
  for (auto [label, text] : {std::pair{title_, &titleFull_}, std::pair{artist_, &artistFull_}}) {
    const QString shown = QFontMetrics(label->font()).elidedText(*text, Qt::ElideRight, label->width());
    label->setText(shown);
    label->setToolTip(shown == *text ? QString() : *text);
  }
}

void CVeltoDlg::fitSignalPath() {
  if (signal_ == nullptr) return;
  // Cut at the right edge rather than run under the format text.
  signal_->setText(QFontMetrics(signal_->font()).elidedText(signalText_, Qt::ElideRight, signal_->width()));
}
