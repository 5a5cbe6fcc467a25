// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the window and its dialogs for review, one set per language and
// scale (the test is registered once per combination).
#include <gtest/gtest.h>

#include <QDir>
#include <QLocale>
#include <QMenuBar>
#include <QTest>

#include "WindowHarness.h"
#include "logic/PlayState.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/PreferencesDlg.h"

namespace {

using uitest::WindowHarness;

QString outputFolder() {
  const QString folder = qEnvironmentVariable("QUELDA_SCREENSHOT_DIR", QStringLiteral("screenshots"));
  QDir().mkpath(folder);
  return folder;
}

void save(QWidget* widget, const QString& name) {
  QCoreApplication::processEvents();
  const QPixmap picture = widget->grab();
  ASSERT_FALSE(picture.isNull());
  const QString path = QDir(outputFolder()).filePath(name + QStringLiteral(".png"));
  ASSERT_TRUE(picture.save(path)) << path.toStdString();
  // The picture has the device pixels of the scale under test.
  const double scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
  EXPECT_NEAR(picture.width(), widget->width() * scale, 1.0);
}

bool japanese() { return QLocale::system().language() == QLocale::Japanese; }

TEST(Screenshots, MainWindowAndDialogs) {
  WindowHarness h;
  CVeltoDlg& w = h.window();
  // The menus speak the locale's language.
  EXPECT_EQ(w.menuBar()->actions().front()->text(), japanese() ? QStringLiteral("ファイル") : QStringLiteral("File"));
  save(&w, QStringLiteral("main-stopped"));

  QStringList files;
  for (int i = 0; i < 6; ++i) files.append(h.wave("track" + std::to_string(i + 1) + ".wav", 20.0 + i));
  files.append(h.longWave("long.wav", 96000, 3725));
  w.addDroppedFiles(files, -1);
  w.onCommand(CVeltoDlg::IdPlay);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return h.logic().getPlayTime() >= 1; }));
  save(&w, QStringLiteral("main-playing"));
  w.onCommand(CVeltoDlg::IdStop);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return h.logic().getPlayState() == PlayState::Stopped; }));

  w.onCommand(CVeltoDlg::IdPreferences);
  ASSERT_TRUE(w.preferences()->isVisible());
  EXPECT_EQ(w.preferences()->windowTitle(), japanese() ? QStringLiteral("環境設定") : QStringLiteral("Preferences"));
  save(w.preferences(), QStringLiteral("preferences"));
  w.preferences()->hide();

  w.onCommand(CVeltoDlg::IdAbout);
  ASSERT_TRUE(w.about()->isVisible());
  save(w.about(), QStringLiteral("about"));
  w.about()->hide();
}

}  // namespace
