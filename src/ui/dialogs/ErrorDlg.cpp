// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/ErrorDlg.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSizeGrip>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace ui {

ErrorDlg::ErrorDlg(QWidget* owner)
    : QDialog(owner), edit_(new QPlainTextEdit(this)), close_(new QPushButton(tr("Close"), this)) {
  setWindowTitle(tr("Quelda Error"));
  setSizeGripEnabled(true);
  edit_->setReadOnly(true);
  // Long paths wrap; a scroll bar comes only once the list outgrows its bound.
  edit_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  edit_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(close_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(edit_);
  layout->addLayout(buttons);
  resize(kWidth, 120);
  connect(close_, &QPushButton::clicked, this, &ErrorDlg::dismiss);
}

void ErrorDlg::addMessage(const QString& message) {
  // Lines are joined, not ended, so no empty last line takes room.
  edit_->moveCursor(QTextCursor::End);
  edit_->insertPlainText(edit_->document()->isEmpty() ? message : QLatin1Char('\n') + message);
  fitToText();
  edit_->moveCursor(QTextCursor::End);
  edit_->ensureCursorVisible();
  edit_->verticalScrollBar()->setValue(edit_->verticalScrollBar()->maximum());
  activateWindow();
  close_->setFocus();
}

// As tall as the messages need, up to half the screen; never narrower than
// it is, so a dialog the user widened stays so.
void ErrorDlg::fitToText() {
  const QRect area = screen() != nullptr ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
  const int width = std::max(this->width(), std::min(kWidth, area.width() * 9 / 10));
  // The edit lays its text out in lines, not pixels: measure a copy at the width it will have.
  QTextDocument measure;
  measure.setDefaultFont(edit_->font());
  measure.setDocumentMargin(edit_->document()->documentMargin());
  QTextOption wrap;
  wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  measure.setDefaultTextOption(wrap);
  measure.setPlainText(edit_->toPlainText());
  measure.setTextWidth(edit_->viewport()->width() + width - this->width());
  const int chrome = height() - edit_->viewport()->height();
  // A line to spare: the edit lays out a little differently from the copy.
  const int wanted = static_cast<int>(std::ceil(measure.size().height())) + chrome + edit_->fontMetrics().lineSpacing();
  resize(width,
         std::clamp(wanted, minimumSizeHint().height(), std::max(minimumSizeHint().height(), area.height() / 2)));
}

QString ErrorDlg::text() const {
  const QString shown = edit_->toPlainText();
  return shown.isEmpty() ? shown : shown + QLatin1Char('\n');
}

void ErrorDlg::dismiss() {
  edit_->clear();
  hide();
}

void ErrorDlg::closeEvent(QCloseEvent* event) {
  event->ignore();
  dismiss();
}

}  // namespace ui
