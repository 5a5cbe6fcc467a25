// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;

namespace ui {

// Picks one of the CD drives; the outcome goes to the owner as a posted event.
class OpenCDDlg : public QDialog {
  Q_OBJECT
 public:
  explicit OpenCDDlg(QWidget* owner);

  void setDrives(const QStringList& names);
  // Reselects the first drive, OK only when there is one.
  void resetSelection();
  int selectedRow() const;

  QComboBox* driveList() const { return drives_; }
  QLabel* noDriveLabel() const { return noDrive_; }
  QPushButton* okButton() const { return ok_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void finish(bool ok);

  QWidget* owner_;
  QComboBox* drives_;
  QLabel* noDrive_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace ui
