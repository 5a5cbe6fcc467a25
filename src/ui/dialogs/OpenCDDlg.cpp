// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/OpenCDDlg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/WindowEvent.h"

namespace ui {

// owner_ is kept apart from the parent so finish has a target to post the outcome to; the
// empty-list label starts hidden and only resetSelection shows it.
OpenCDDlg::OpenCDDlg(QWidget* owner)
    : QDialog(owner),
      owner_(owner),
      drives_(new QComboBox(this)),
      noDrive_(new QLabel(tr("No CD drive was found."), this)),
      ok_(new QPushButton(tr("OK"), this)),
      cancel_(new QPushButton(tr("Cancel"), this)) {
  setWindowTitle(tr("Open audio CD"));
  setWindowModality(Qt::WindowModal);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  ok_->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(tr("Found CD drives"), this));
  layout->addWidget(drives_);
  layout->addWidget(noDrive_);
  noDrive_->hide();
  layout->addLayout(buttons);
  drives_->setMinimumWidth(260);
  // OK and Cancel both go through finish, which hides the dialog instead of closing it, so the
  // same instance can be filled by setDrives and shown again.
  connect(ok_, &QPushButton::clicked, this, [this] { finish(true); });
  connect(cancel_, &QPushButton::clicked, this, [this] { finish(false); });
}

void OpenCDDlg::setDrives(const QStringList& names) {
  drives_->clear();
  drives_->addItems(names);
  resetSelection();
}

void OpenCDDlg::resetSelection() {
  const bool any = drives_->count() > 0;
  // With no items the combo box keeps -1 as its current index, so selectedRow returns -1 then.
  if (any) drives_->setCurrentIndex(0);
  ok_->setEnabled(any);
  // An empty list alone reads as a fault; say why it is empty.
  drives_->setEnabled(any);
  noDrive_->setVisible(!any);
}

int OpenCDDlg::selectedRow() const { return drives_->currentIndex(); }

void OpenCDDlg::finish(bool ok) {
  hide();
  // The owner gets the outcome later from its event queue, with 1 for OK and 0 for Cancel, not
  // inside this call.
  QCoreApplication::postEvent(owner_, new WindowEvent(WindowEvent::OpenCdClosed, 0, ok ? 1 : 0));
}

void OpenCDDlg::closeEvent(QCloseEvent* event) {
  // Ignoring the close keeps the widget for reuse; the close box counts as Cancel.
  event->ignore();
  finish(false);
}

void OpenCDDlg::keyPressEvent(QKeyEvent* event) {
  // QDialog would handle Escape by rejecting, which posts nothing to the owner, so Escape is
  // routed through finish as Cancel instead.
  if (event->key() == Qt::Key_Escape) {
    finish(false);
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace ui
