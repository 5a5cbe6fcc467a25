// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QLineEdit;

namespace ui {

// File name, title and artist of one playlist entry, read-only.
class PropertiesDlg : public QDialog {
  Q_OBJECT
 public:
  explicit PropertiesDlg(QWidget* owner);

  void setEntry(const QString& fileName, const QString& title, const QString& artist);

 private:
  QLineEdit* fileName_;
  QLineEdit* title_;
  QLineEdit* artist_;
};

}  // namespace ui
