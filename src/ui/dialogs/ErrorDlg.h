// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace ui {

// The error list: one line per error until the user closes it, which empties it.
class ErrorDlg : public QDialog {
  Q_OBJECT
 public:
  explicit ErrorDlg(QWidget* owner);

  void addMessage(const QString& message);
  QString text() const;
  QPushButton* closeButton() const { return close_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void dismiss();

  QPlainTextEdit* edit_;
  QPushButton* close_;
};

}  // namespace ui
