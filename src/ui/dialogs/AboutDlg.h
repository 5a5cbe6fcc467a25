// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <vector>

#include "contract/PluginVersionInfo.h"

class QLabel;
class QPushButton;

namespace ui {

class VersionListCtrl;

// Program version and the decoder plug-ins the engine found.
class AboutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit AboutDlg(QWidget* owner);

  void setPlugins(const std::vector<_tagPluginVersionInfo>& plugins);
  static QString versionText();

 signals:
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void finish();

  QLabel* version_;
  VersionListCtrl* plugins_;
  QPushButton* ok_;
};

}  // namespace ui
