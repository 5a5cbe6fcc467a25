// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the window and its dialogs for review, one set per language and
// scale (the test is registered once per combination).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <algorithm>

#include "WindowHarness.h"
#include "logic/PlayState.h"
#include "ui/art/AlbumArt.h"
#include "ui/art/ArtView.h"
#include "ui/controls/DropableListCtrl.h"
#include "ui/controls/HeaderCtrl.h"
#include "ui/controls/PlaylistModel.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/OpenCDDlg.h"
#include "ui/dialogs/PreferencesDlg.h"
#include "ui/dialogs/RamModeDlg.h"

namespace {

using uitest::WindowHarness;

// Reads the folder from QUELDA_SCREENSHOT_DIR and falls back to a relative "screenshots" folder;
// mkpath also succeeds when the folder already exists, so calling this once per picture is
// harmless.
QString outputFolder() {
  const QString folder = qEnvironmentVariable("QUELDA_SCREENSHOT_DIR", QStringLiteral("screenshots"));
  QDir().mkpath(folder);
  return folder;
}

// Pending events are processed first so that layout and repaints queued by the calls just before
// land in the grab. Each picture is written as "<name>.png" in the output folder, so a name that
// repeats overwrites the earlier file. A failed ASSERT here ends only this helper, not the test
// that called it.
void save(QWidget* widget, const QString& name) {
  QCoreApplication::processEvents();
  const QPixmap picture = widget->grab();
  ASSERT_FALSE(picture.isNull());
  const QString path = QDir(outputFolder()).filePath(name + QStringLiteral(".png"));
  ASSERT_TRUE(picture.save(path)) << path.toStdString();
  // The picture has the device pixels of the scale under test.
  const double scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
  // Compares device pixels with logical width times the scale: an 800-wide window at
  // QT_SCALE_FACTOR=1.5 must give 1199 to 1201 pixels, and the slack of one absorbs rounding at
  // fractional scales.
  EXPECT_NEAR(picture.width(), widget->width() * scale, 1.0);
}

// The main installs translations from the same system locale, so the expected texts follow it; any
// language other than Japanese expects the English strings.
bool japanese() { return QLocale::system().language() == QLocale::Japanese; }

// Steps run in a fixed order: an empty stopped window, the list playing, then stopped again before
// each dialog, so the dialogs are grabbed in their stopped form.
TEST(Screenshots, MainWindowAndDialogs) {
  WindowHarness h;
  CVeltoDlg& w = h.window();
  // The menus speak the locale's language.
  EXPECT_EQ(w.menuBar()->actions().front()->text(), japanese() ? QStringLiteral("ファイル") : QStringLiteral("File"));
  save(&w, QStringLiteral("main-stopped"));

  QStringList files;
  // Each of the six tracks is one second longer than the one before (20 to 25 s), so the duration
  // column shows different values in every row.
  for (int i = 0; i < 6; ++i) files.append(h.wave("track" + std::to_string(i + 1) + ".wav", 20.0 + i));
  files.append(h.longWave("long.wav", 96000, 3725));
  w.addDroppedFiles(files, -1);
  w.onCommand(CVeltoDlg::IdPlay);
  // Waiting for one second of playback makes the picture show a running time rather than 0:00.
  ASSERT_TRUE(WindowHarness::waitFor([&] { return h.logic().getPlayTime() >= 1; }));
  save(&w, QStringLiteral("main-playing"));
  w.onCommand(CVeltoDlg::IdStop);
  // Preferences shows a note while playing, so playback must be Stopped before this grab.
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

// The list with every column shown, the paused state, Preferences while
// playing, and the filter in use.
TEST(Screenshots, PlaylistColumnsPausedPreferencesAndFilter) {
  WindowHarness h;
  CVeltoDlg& w = h.window();
  // The extra width gives room for every column once Album and Track are shown as well.
  w.resize(1100, 640);
  QStringList files;
  for (int i = 0; i < 8; ++i) {
    // Eight titles, "Movement 1" to "Movement 8"; the first four are on "Early Works" and the rest
    // on "Late Works", and the track numbers run 1 to 4 on each album.
    files.append(h.taggedMp3("t" + std::to_string(i) + ".mp3", "Movement " + std::to_string(i + 1), "The Quartet",
                             i < 4 ? "Early Works" : "Late Works", i % 4 + 1));
  }
  files.append(h.wave("hires.wav", 30, 96000));
  w.addDroppedFiles(files, -1);
  // The tag columns are empty until every file has been read, so the grab waits for all of them.
  ASSERT_TRUE(WindowHarness::waitFor(
      [&] { return std::all_of(w.tracks().begin(), w.tracks().end(), [](const TrackInfo& t) { return t.parsed; }); }));
  w.list()->headerCtrl()->showSection(ui::PlaylistModel::Album);
  w.list()->headerCtrl()->showSection(ui::PlaylistModel::Track);
  save(&w, QStringLiteral("list-columns"));

  // Row 8 is hires.wav, the ninth and last entry.
  w.list()->setEntrySelected(8, true);
  w.onCommand(CVeltoDlg::IdPlaySelected);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return h.logic().getPlayTime() >= 1; }));
  w.onCommand(CVeltoDlg::IdPause);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return w.shownState() == PlayState::Paused; }));
  EXPECT_TRUE(w.windowTitle().startsWith(japanese() ? QStringLiteral("一時停止中") : QStringLiteral("Paused")));
  save(&w, QStringLiteral("paused"));

  // A second pause resumes playback, so the next Preferences picture is the playing form with its
  // note.
  w.onCommand(CVeltoDlg::IdPause);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return w.shownState() == PlayState::Playing; }));
  w.onCommand(CVeltoDlg::IdPreferences);
  ASSERT_TRUE(w.preferences()->isVisible());
  save(w.preferences(), QStringLiteral("preferences-playing"));
  w.preferences()->hide();
  w.onCommand(CVeltoDlg::IdStop);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return w.shownState() == PlayState::Stopped; }));

  // Matching ignores case, so "late" shows the four "Late Works" rows.
  w.filterBox()->setText(QStringLiteral("late"));
  EXPECT_EQ(w.list()->visibleRowCount(), 4);
  save(&w, QStringLiteral("filter"));
}

// The top panel with a cover beside the texts at the default size, at the
// smallest the window allows and on a wide screen.
TEST(Screenshots, TopPanelWithArt) {
  WindowHarness h;
  CVeltoDlg& w = h.window();
  // A cover.jpg beside the tracks, drawn here.
  QImage cover(600, 600, QImage::Format_RGB32);
  {
    QPainter p(&cover);
    QLinearGradient g(0, 0, 600, 600);
    g.setColorAt(0, QColor(30, 60, 140));
    g.setColorAt(1, QColor(220, 120, 40));
    p.fillRect(cover.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(250, 250, 250), 18));
    p.drawEllipse(QPoint(300, 300), 200, 200);
  }
  ASSERT_TRUE(cover.save(QString::fromStdString(h.dir().file("cover.jpg")), "JPEG", 90));
  w.addDroppedFiles({h.wave("Album track.wav", 30.0)}, -1);
  w.onCommand(CVeltoDlg::IdPlay);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return !w.artView()->image().isNull(); }));
  save(&w, QStringLiteral("art-default"));

  // Asking for less than the minimum leaves the window at 640x400.
  w.resize(300, 200);  // below the minimum: held at it
  QCoreApplication::processEvents();
  EXPECT_EQ(w.size(), QSize(640, 400));
  save(&w, QStringLiteral("art-minimum"));
  w.resize(1366, 700);
  save(&w, QStringLiteral("art-wide"));
  // At 1366 pixels the panel has room for the logo beside the texts.
  EXPECT_TRUE(w.logo()->isVisible());
  w.onCommand(CVeltoDlg::IdStop);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return h.logic().getPlayState() == PlayState::Stopped; }));
  // Stopping clears the art, so the next test starts without a shown cover.
  ASSERT_TRUE(WindowHarness::waitFor([&] { return w.artView()->image().isNull(); }));
}

// sendEvent delivers synchronously, so the list has handled each event before this returns.
// "button" is the button that changes and "buttons" is the set held afterwards: moves pass
// NoButton with LeftButton held, and the release passes LeftButton with none held.
void mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// A row dragged and dropped, a title too long for the panel, the RAM load
// with its file and percentage, and the CD dialog without a drive.
TEST(Screenshots, DragTitleRamLoadAndNoDrive) {
  // These config lines make playback load the file into memory first, which brings up the load
  // dialog grabbed below.
  WindowHarness::Setup setup;
  setup.config = "RamMode=1\nExpandRamSize=1000\n";
  WindowHarness h(setup);
  CVeltoDlg& w = h.window();
  QStringList files;
  files.append(h.wave("A recording whose title is far too long for the panel at the top of the window.wav", 20));
  for (int i = 0; i < 3; ++i) files.append(h.wave("track" + std::to_string(i + 1) + ".wav", 20.0 + i));
  w.addDroppedFiles(files, -1);

  ui::DropableListCtrl* list = w.list();
  QWidget* vp = list->viewport();
  const auto centre = [&](int row) { return list->entryRect(row).center(); };
  list->setEntrySelected(0, true);
  // Press on row 0, a short move away from it, then a move onto row 3's centre; the list must
  // report a drag before the drop line is grabbed.
  mouse(vp, QEvent::MouseButtonPress, centre(0), Qt::LeftButton, Qt::LeftButton);
  mouse(vp, QEvent::MouseMove, centre(0) + QPoint(0, 30), Qt::NoButton, Qt::LeftButton);
  mouse(vp, QEvent::MouseMove, centre(3), Qt::NoButton, Qt::LeftButton);
  ASSERT_TRUE(list->isDragging());
  save(&w, QStringLiteral("drag-line"));
  mouse(vp, QEvent::MouseButtonRelease, centre(3), Qt::LeftButton, Qt::NoButton);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return w.tracks().back().path.find("long") == std::string::npos; }));
  save(&w, QStringLiteral("drag-dropped"));

  // The long title plays from memory: the load dialog, then the cut title.
  list->clearSelection();
  // After the drop the long recording is the entry expected at row 2.
  list->setEntrySelected(2, true);
  w.onCommand(CVeltoDlg::IdContextPlay);
  // Loading can finish before the poll sees the dialog, so either the dialog or running playback
  // ends the wait.
  ASSERT_TRUE(WindowHarness::waitFor([&] { return w.ramMode()->isVisible() || h.logic().getPlayTime() >= 1; }));
  ui::RamModeDlg* ram = w.ramMode();
  if (!ram->isVisible()) {
    // Loaded before we looked: show the dialog as it stood half way.
    ram->setFileName(files.front().section(QLatin1Char('/'), -1));
    ram->setProgress(20, 10);
    ram->show();
  }
  EXPECT_FALSE(ram->fileLabel()->text().isEmpty());
  save(ram, QStringLiteral("ram-mode"));
  ASSERT_TRUE(WindowHarness::waitFor([&] { return h.logic().getPlayTime() >= 1; }));
  ram->hide();
  // The title ends with an ellipsis (U+2026) once the panel has cut it to fit.
  ASSERT_TRUE(WindowHarness::waitFor([&] { return w.titleText()->text().endsWith(QChar(0x2026)); }));
  save(&w, QStringLiteral("title-elided"));
  w.onCommand(CVeltoDlg::IdStop);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return h.logic().getPlayState() == PlayState::Stopped; }));

  ui::OpenCDDlg* open = w.openCdDialog();
  // An empty drive list gives the dialog its no-drive form.
  open->setDrives({});
  open->show();
  save(open, QStringLiteral("open-cd-no-drive"));
  open->hide();
}

}  // namespace
