// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QStringList>
#include <QTranslator>
#include <memory>

class CVeltoDlg;
class VeltoLogic;

namespace ui {
class InstanceServer;
}
namespace mpris {
class MprisService;
}

// The application: one window per user, texts in the system's language, the
// player logic for the window's lifetime.
class CVeltoApp : public QApplication {
  Q_OBJECT
 public:
  CVeltoApp(int& argc, char** argv);
  ~CVeltoApp() override;

  // Runs until the window closes; a second start hands its files to the first
  // window and returns at once.
  int run();

  // Chooses the translations for a locale name such as "ja_JP" (the system's
  // by default); English needs none.
  void installTranslations(const QString& localeName);
  // Audio files named on the command line, as absolute paths.
  static QStringList filesFromArguments(const QStringList& arguments);

 private:
  // SIGTERM, SIGINT and SIGHUP close the window as a quit does, from the event loop.
  void closeOnSignals();

  QTranslator appTranslator_;
  QTranslator qtTranslator_;
  std::unique_ptr<ui::InstanceServer> instance_;
  std::unique_ptr<VeltoLogic> logic_;
  std::unique_ptr<CVeltoDlg> window_;
  mpris::MprisService* mpris_ = nullptr;  // a child of the window
};
