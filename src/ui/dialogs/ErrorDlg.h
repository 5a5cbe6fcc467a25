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
  QString text() const;  // one line per message, each ended
  QPlainTextEdit* textBox() const { return edit_; }
  QPushButton* closeButton() const { return close_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  static constexpr int kWidth = 520;
  void dismiss();
  void fitToText();

  QPlainTextEdit* edit_;
  QPushButton* close_;
};

}  // namespace ui
