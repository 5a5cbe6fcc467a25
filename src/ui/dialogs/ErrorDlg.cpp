// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/ErrorDlg.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSizeGrip>
#include <QVBoxLayout>

namespace ui {

ErrorDlg::ErrorDlg(QWidget* owner)
    : QDialog(owner), edit_(new QPlainTextEdit(this)), close_(new QPushButton(tr("Close"), this)) {
  setWindowTitle(tr("Quelda Error"));
  setSizeGripEnabled(true);
  edit_->setReadOnly(true);
  edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(close_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(edit_);
  layout->addLayout(buttons);
  resize(460, 220);
  connect(close_, &QPushButton::clicked, this, &ErrorDlg::dismiss);
}

void ErrorDlg::addMessage(const QString& message) {
  edit_->moveCursor(QTextCursor::End);
  edit_->insertPlainText(message + QLatin1Char('\n'));
  edit_->moveCursor(QTextCursor::End);
  edit_->ensureCursorVisible();
  edit_->verticalScrollBar()->setValue(edit_->verticalScrollBar()->maximum());
  activateWindow();
  close_->setFocus();
}

QString ErrorDlg::text() const { return edit_->toPlainText(); }

void ErrorDlg::dismiss() {
  edit_->clear();
  hide();
}

void ErrorDlg::closeEvent(QCloseEvent* event) {
  event->ignore();
  dismiss();
}

}  // namespace ui
