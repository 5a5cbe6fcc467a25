// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace ui {

// Shows how far a track has been loaded into memory; Cancel stops playback.
class RamModeDlg : public QDialog {
  Q_OBJECT
 public:
  explicit RamModeDlg(QWidget* owner);

  void setProgress(int maximum, int value);
  void setFileName(const QString& name);
  QLabel* fileLabel() const { return file_; }
  QProgressBar* progressBar() const { return progress_; }
  QPushButton* cancelButton() const { return cancel_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void cancel();

  QWidget* owner_;
  QLabel* file_;
  QProgressBar* progress_;
  QPushButton* cancel_;
};

}  // namespace ui
