// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/RamModeDlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/WindowEvent.h"

namespace ui {

RamModeDlg::RamModeDlg(QWidget* owner)
    : QDialog(owner),
      owner_(owner),
      file_(new QLabel(this)),
      progress_(new QProgressBar(this)),
      cancel_(new QPushButton(tr("Cancel"), this)) {
  setWindowTitle(tr("RAM Mode"));
  setWindowModality(Qt::WindowModal);
  file_->setTextFormat(Qt::PlainText);
  progress_->setTextVisible(true);
  progress_->setFormat(QStringLiteral("%p%"));
  progress_->setMinimumWidth(300);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(file_);
  layout->addWidget(progress_);
  layout->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, &RamModeDlg::cancel);
}

void RamModeDlg::setProgress(int maximum, int value) {
  // A negative maximum becomes 0 and the value is held within range: setProgress(-5, 3) gives
  // range 0..0 with value 0, and setProgress(100, 150) shows 100.
  progress_->setRange(0, std::max(0, maximum));
  progress_->setValue(std::clamp(value, 0, std::max(0, maximum)));
}

void RamModeDlg::setFileName(const QString& name) {
  // A long name is cut in the middle, where it is least telling.
  file_->setToolTip(name);
  // Elided to the progress bar's minimum width so a long name does not widen the label past it;
  // the tooltip keeps the full name.
  file_->setText(file_->fontMetrics().elidedText(name, Qt::ElideMiddle, progress_->minimumWidth()));
}

// Cancel does not hide the dialog; it only posts RamModeCancel to the owner.
void RamModeDlg::cancel() { QCoreApplication::postEvent(owner_, new WindowEvent(WindowEvent::RamModeCancel, 0, 0)); }

// The dialog goes away when loading ends or stops, not by its close box.
void RamModeDlg::closeEvent(QCloseEvent* event) { event->ignore(); }

void RamModeDlg::keyPressEvent(QKeyEvent* event) {
  // Escape is dropped, since QDialog would otherwise reject and hide the dialog.
  if (event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(event);
}

}  // namespace ui
