// SPDX-License-Identifier: GPL-3.0-or-later
// The window driving the real player logic, engine and virtual device.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "WindowHarness.h"
#include "engine/CaptureFile.h"
#include "fixtures/cd/CdImageWriter.h"
#include "fixtures/dsd/DsdFixtures.h"
#include "fixtures/wave/WaveWriter.h"
#include "logic/PlayState.h"
#include "ui/DeviceWatcher.h"
#include "ui/WindowEvent.h"
#include "ui/controls/DropableListCtrl.h"
#include "ui/controls/PNGButton.h"
#include "ui/controls/PlaylistModel.h"
#include "ui/controls/SliderCtrl.h"
#include "ui/dialogs/ErrorDlg.h"
#include "ui/dialogs/OpenCDDlg.h"
#include "ui/dialogs/PreferencesDlg.h"
#include "ui/dialogs/PropertiesDlg.h"
#include "ui/dialogs/RamModeDlg.h"

namespace {

using uitest::WindowHarness;

void clickButton(CVeltoDlg& w, int id) {
  ui::PNGButton* b = w.button(id);
  QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
}

QPoint rowCentre(ui::DropableListCtrl* list, int row) { return list->entryRect(row).center(); }

void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

QStringList names(ui::DropableListCtrl* list) {
  QStringList out;
  for (int i = 0; i < list->playlistModel()->entryCount(); ++i)
    out.append(list->playlistModel()->text(i, ui::PlaylistModel::Title));
  return out;
}

std::vector<std::string> paths(const CVeltoDlg& w) {
  std::vector<std::string> out;
  for (const TrackInfo& t : w.tracks()) out.push_back(t.path.substr(t.path.rfind('/') + 1));
  return out;
}

TEST(Window, PlayButtonPausesResumesAtThePausedSecondAndDoubleClickRestarts) {
  WindowHarness h;
  CVeltoDlg& w = h.window();
  h.window().addDroppedFiles({h.wave("a.wav", 12)}, -1);
  ASSERT_EQ(w.tracks().size(), 1u);

  clickButton(w, CVeltoDlg::IdPlay);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return h.logic().getPlayState() == PlayState::Playing; }));
  EXPECT_EQ(w.button(CVeltoDlg::IdPlay)->normalImage(), "btn_pause_n");
  ASSERT_TRUE(WindowHarness::waitFor([&] { return h.logic().getPlayTime() >= 2; }));

  clickButton(w, CVeltoDlg::IdPlay);  // pauses
  ASSERT_TRUE(WindowHarness::waitFor([&] { return h.logic().getPlayState() == PlayState::Paused; }));
  EXPECT_EQ(w.button(CVeltoDlg::IdPlay)->normalImage(), "btn_play_n");
  EXPECT_TRUE(w.action(CVeltoDlg::IdPause)->isChecked());
  const std::uint64_t pausedAt = h.logic().getPlayTime();
  const QString pausedText = w.elapsedText()->text();
  QTest::qWait(1200);
  EXPECT_EQ(w.elapsedText()->text(), pausedText);  // time stands still while paused

  clickButton(w, CVeltoDlg::IdPlay);  // resumes
  ASSERT_TRUE(WindowHarness::waitFor([&] { return h.logic().getPlayState() == PlayState::Playing; }));
  ASSERT_TRUE(WindowHarness::waitFor([&] { return w.elapsedText()->text() != pausedText; }));
  const std::uint64_t resumedAt = h.logic().getPlayTime();
  EXPECT_GE(resumedAt, pausedAt);
  EXPECT_LE(resumedAt, pausedAt + 1);

  // Pause again, then double-click the paused entry: it starts from its beginning.
  ASSERT_TRUE(WindowHarness::waitFor([&] { return h.logic().getPlayTime() >= resumedAt + 1; }));
  clickButton(w, CVeltoDlg::IdPlay);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return h.logic().getPlayState() == PlayState::Paused; }));
  ui::DropableListCtrl* list = w.list();
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rowCentre(list, 0));
  ASSERT_TRUE(WindowHarness::waitFor([&] { return h.logic().getPlayState() == PlayState::Playing; }));
  EXPECT_EQ(h.logic().getPlayTime(), 0u);
  EXPECT_EQ(list->playlistModel()->markedEntry(), 0);
}

TEST(Window, ADiscLeavingTheOpenDriveStopsAndEmptiesTheCdList) {
  WindowHarness::Setup setup;
  setup.watchDevices = true;
  WindowHarness h(setup);
  CVeltoDlg& w = h.window();
  // Two image drives; the first disc is opened and played.
  const auto first = fixtures::cd::writeDiscImage(h.dir().path(), "first", {{.sectors = 75 * 20}, {.sectors = 75}});
  const auto second = fixtures::cd::writeDiscImage(h.dir().path(), "second", {{.sectors = 75}});
  fixtures::cd::writeDiscsIni(h.dir().file("config") + "/Orvane Corporation/Quelda",
                              {{"First", first.cuePath}, {"Second", second.cuePath}});
  // Optical drives of the machine, if any, come first in the list.
  ui::OpenCDDlg* open = w.openCdDialog();
  ASSERT_TRUE(
      WindowHarness::waitFor([&] { return open->driveList()->findText(QStringLiteral("Second")) >= 0; }, 10000));
  w.onCommand(CVeltoDlg::IdOpenCD);
  ASSERT_TRUE(open->isVisible());
  open->driveList()->setCurrentIndex(open->driveList()->findText(QStringLiteral("First")));
  QTest::mouseClick(open->okButton(), Qt::LeftButton);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return w.isCdMode() && w.tracks().size() == 2; }));
  clickButton(w, CVeltoDlg::IdPlay);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return h.logic().getPlayState() == PlayState::Playing; }));

  // The other drive's disc going changes nothing.
  std::filesystem::remove(second.cuePath);
  QTest::qWait(2 * ui::DeviceWatcher::kPollMs + 200);
  EXPECT_TRUE(w.isCdMode());
  EXPECT_EQ(h.logic().getPlayState(), PlayState::Playing);
  EXPECT_EQ(w.tracks().size(), 2u);

  std::filesystem::remove(first.cuePath);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return !w.isCdMode(); }, 10000));
  EXPECT_TRUE(w.tracks().empty());
  EXPECT_EQ(w.list()->playlistModel()->entryCount(), 0);
  EXPECT_NE(h.logic().getPlayState(), PlayState::Playing);
}

// Counts the times a widget was shown.
class ShowCounter : public QObject {
 public:
  explicit ShowCounter(QWidget* w) { w->installEventFilter(this); }
  int shown = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Show) ++shown;
    return false;
  }
};

TEST(Window, ExpandToRamShowsTheLoadThenPlaysOrCancels) {
  WindowHarness::Setup setup;
  setup.config = "RamMode=1\nExpandRamSize=1000\n";
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "loaded");
    WindowHarness h(setup);
    CVeltoDlg& w = h.window();
    // The cancelled load should still be running when Cancel is pressed: 345 MB.
    const std::uint32_t seconds = 300;
    w.addDroppedFiles({h.longWave("long.wav", cancel ? 192000 : 96000, seconds)}, -1);
    ui::RamModeDlg* dialog = w.ramMode();
    ShowCounter counter(dialog);
    clickButton(w, CVeltoDlg::IdPlay);
    ASSERT_TRUE(WindowHarness::waitFor([&] { return counter.shown > 0; }, 10000));
    EXPECT_EQ(dialog->progressBar()->maximum(), static_cast<int>(seconds));
    EXPECT_EQ(dialog->fileLabel()->text(), "long.wav");
    // A machine that loads it all before we look has nothing left to cancel.
    const bool cancelled = cancel && dialog->isVisible();
    if (cancelled) QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    // Loaded: the dialog goes and the track plays. Cancelled: the dialog goes
    // and the player stops, whether or not the load had finished.
    ASSERT_TRUE(WindowHarness::waitFor([&] { return !dialog->isVisible(); }, 10000));
    if (cancelled) {
      EXPECT_TRUE(WindowHarness::waitFor([&] { return h.logic().getPlayState() == PlayState::Stopped; }));
    } else {
      EXPECT_TRUE(WindowHarness::waitFor([&] { return h.logic().getPlayTime() >= 1; }));
      EXPECT_EQ(h.logic().getPlayState(), PlayState::Playing);
    }
  }
}

TEST(Window, EnterAndEscapeDoNothing) {
  WindowHarness h;
  CVeltoDlg& w = h.window();
  w.addDroppedFiles({h.wave("a.wav", 1)}, -1);
  for (QWidget* target : {static_cast<QWidget*>(&w), static_cast<QWidget*>(w.list())}) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) QTest::keyClick(target, key);
  }
  QTest::qWait(100);
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.isClosing());
  EXPECT_NE(h.logic().getPlayState(), PlayState::Playing);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(Window, DraggingRowsBelowTheLastMovesThemToTheEnd) {
  WindowHarness h;
  CVeltoDlg& w = h.window();
  w.addDroppedFiles({h.wave("a.wav", 1), h.wave("b.wav", 1), h.wave("c.wav", 1), h.wave("d.wav", 1)}, -1);
  ui::DropableListCtrl* list = w.list();
  ASSERT_EQ(list->playlistModel()->entryCount(), 4);
  // Select a and c, then drag them below d.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(list, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(list, 2));
  ASSERT_EQ(list->selectedRows(), (std::vector<int>{0, 2}));
  QWidget* vp = list->viewport();
  sendMouse(vp, QEvent::MouseButtonPress, rowCentre(list, 2), Qt::LeftButton, Qt::LeftButton);
  sendMouse(vp, QEvent::MouseMove, rowCentre(list, 2) + QPoint(0, 30), Qt::NoButton, Qt::LeftButton);
  // The grab is on the widget the release is delivered to; one on the list
  // itself would swallow the release and hold the desktop's mouse.
  EXPECT_EQ(QWidget::mouseGrabber(), vp);
  const QPoint below(40, list->entryRect(3).bottom() + 40);
  sendMouse(vp, QEvent::MouseMove, below, Qt::NoButton, Qt::LeftButton);
  sendMouse(vp, QEvent::MouseButtonRelease, below, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  EXPECT_FALSE(list->isDragging());
  ASSERT_TRUE(WindowHarness::waitFor([&] { return paths(w).front() == "b.wav"; }, 3000));
  EXPECT_EQ(paths(w), (std::vector<std::string>{"b.wav", "d.wav", "a.wav", "c.wav"}));
  EXPECT_EQ(names(list), (QStringList{"b.wav", "d.wav", "a.wav", "c.wav"}));
  EXPECT_EQ(list->selectedRows(), (std::vector<int>{2, 3}));
}

TEST(Window, DroppingAFolderAddsThePlayableFilesUnderItInNaturalOrder) {
  WindowHarness h;
  CVeltoDlg& w = h.window();
  h.folder("album.wav/cd 2");  // a folder named like a file is still a folder
  h.folder("album.wav/cd 10");
  h.wave("album.wav/cd 10/z.wav", 0.1);
  h.wave("album.wav/cd 2/Track 10.WAV", 0.1);
  h.wave("album.wav/cd 2/Track 9.wav", 0.1);
  h.textFile("album.wav/cd 2/notes.txt");
  const QString song = h.mp3("song.mp3");
  auto* drop = new ui::WindowEvent(ui::WindowEvent::FilesDropped, -1, 0);
  drop->paths = {h.folder("album.wav"), song};
  QCoreApplication::postEvent(&w, drop);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return !w.tracks().empty(); }, 5000));
  QTest::qWait(50);
  EXPECT_EQ(paths(w), (std::vector<std::string>{"Track 9.wav", "Track 10.WAV", "z.wav", "song.mp3"}));
  EXPECT_EQ(w.list()->playlistModel()->entryCount(), 4);
  EXPECT_EQ(w.errorList(), nullptr);  // files of other types in a folder are passed over quietly
}

TEST(Window, ContextMenuOffersOnlyRemoveForSeveralRows) {
  WindowHarness h;
  CVeltoDlg& w = h.window();
  w.addDroppedFiles({h.wave("a.wav", 1), h.wave("b.wav", 1)}, -1);
  ui::DropableListCtrl* list = w.list();
  const auto texts = [](const std::unique_ptr<QMenu>& menu) {
    QStringList out;
    for (QAction* a : menu->actions()) out.append(a->text());
    return out;
  };
  list->setEntrySelected(0, true);
  auto one = w.contextMenuAt(rowCentre(list, 0));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(texts(one), (QStringList{"Play", "Remove", "Properties"}));
  list->setEntrySelected(1, true);
  auto several = w.contextMenuAt(rowCentre(list, 1));
  ASSERT_NE(several, nullptr);
  EXPECT_EQ(texts(several), QStringList{"Remove"});
  const QPoint empty(40, list->entryRect(1).bottom() + 60);
  EXPECT_EQ(w.contextMenuAt(empty), nullptr);
}

// The playlist keeps only title and artist per entry; Properties reads the
// rest of the tags when it opens.
TEST(Window, PropertiesShowsTheStreamAndEveryTag) {
  WindowHarness h;
  CVeltoDlg& w = h.window();
  const auto text = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  using fixtures::wave::Chunk;
  const std::string path = h.dir().file("tagged.wav");
  fixtures::writeFile(path, fixtures::wave::riff({Chunk("fmt ", fixtures::wave::fmt(1, 2, 48000, 24)),
                                                  Chunk("LIST", fixtures::wave::infoList({{"INAM", text("Song")},
                                                                                          {"IART", text("Singer")},
                                                                                          {"IPRD", text("Record")},
                                                                                          {"ITRK", text("4/9")},
                                                                                          {"ICRD", text("2001")},
                                                                                          {"IGNR", text("Jazz")},
                                                                                          {"IMUS", text("Writer")}})),
                                                  Chunk("data", std::vector<std::uint8_t>(48000 * 6 * 2))}));
  w.addDroppedFiles({QString::fromStdString(path)}, -1);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return !w.tracks().empty(); }, 5000));
  w.list()->setEntrySelected(0, true);
  w.onCommand(CVeltoDlg::IdContextProperties);
  ui::PropertiesDlg* p = w.properties();
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->isVisible());
  const std::pair<const char*, QString> rows[] = {
      {"Filename", "tagged.wav"},
      {"Path", QString::fromStdString(path)},
      {"Format", "WAV"},
      {"Sample rate", QLocale().toString(48000) + " Hz"},
      {"Bits", "24"},
      {"Channels", "2"},
      {"Length", "0:02"},
      {"Size", QLocale().toString(static_cast<qlonglong>(std::filesystem::file_size(path))) + " bytes"},
      {"Title", "Song"},
      {"Artist", "Singer"},
      {"Album", "Record"},
      {"Album artist", ""},
      {"Track", "4/9"},
      {"Disc", ""},
      {"Date", "2001"},
      {"Genre", "Jazz"},
      {"Composer", "Writer"},
  };
  for (const auto& [label, expected] : rows) EXPECT_EQ(p->fieldText(label), expected) << label;
}

TEST(Window, PreferencesWithoutAKnownDeviceDisablesListRadiosAndOk) {
  WindowHarness::Setup setup;
  setup.noKnownDevices = true;
  WindowHarness h(setup);
  CVeltoDlg& w = h.window();
  w.onCommand(CVeltoDlg::IdPreferences);
  ui::PreferencesDlg* p = w.preferences();
  ASSERT_TRUE(p->isVisible());
  EXPECT_EQ(p->deviceList()->count(), 0);
  EXPECT_FALSE(p->deviceList()->isEnabled());
  EXPECT_FALSE(p->dopRadio()->isEnabled());
  EXPECT_FALSE(p->nativeRadio()->isEnabled());
  EXPECT_FALSE(p->okButton()->isEnabled());
  p->cancelButton()->click();
  EXPECT_FALSE(p->isVisible());
}

TEST(Window, PreferencesListTheVirtualDeviceAndOkWritesTheSettings) {
  WindowHarness h;
  CVeltoDlg& w = h.window();
  w.onCommand(CVeltoDlg::IdPreferences);
  ui::PreferencesDlg* p = w.preferences();
  ASSERT_TRUE(p->isVisible());
  ASSERT_EQ(p->deviceList()->count(), 1);
  EXPECT_EQ(p->deviceList()->currentText(), "Quelda Virtual Driver");
  EXPECT_TRUE(p->okButton()->isEnabled());
  EXPECT_TRUE(p->dopRadio()->isChecked());
  p->nativeRadio()->setChecked(true);
  p->ramRadio()->setChecked(true);
  p->ramSizeEdit()->setText("1200");
  p->okButton()->click();
  QCoreApplication::sendPostedEvents(&w);
  Settings saved;
  ASSERT_TRUE(saved.read(h.dir().file("config/Orvane Corporation/Quelda/config.ini")));
  EXPECT_EQ(saved.decodeMode, 1);
  EXPECT_EQ(saved.ramMode, 1);
  EXPECT_EQ(saved.expandRamSize, 1200u);
  EXPECT_EQ(saved.device, "Quelda Virtual Driver");
}

// A save that fails is told, not passed over. A folder standing where
// config.ini belongs makes the rename into place fail, for root as well.
TEST(Window, ASettingsSaveThatFailsIsShown) {
  WindowHarness h;
  CVeltoDlg& w = h.window();
  const std::string path = h.dir().file("config/Orvane Corporation/Quelda/config.ini");
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  w.onCommand(CVeltoDlg::IdPreferences);
  w.preferences()->okButton()->click();
  QCoreApplication::sendPostedEvents(&w);
  ASSERT_NE(w.errorList(), nullptr);
  EXPECT_TRUE(w.errorList()->isVisible());
  EXPECT_EQ(w.errorList()->text(), QStringLiteral("Can't save: %1 — the settings could not be written; the file keeps "
                                                  "the earlier ones (error code = 01010201)\n")
                                       .arg(QString::fromStdString(path)));
}

TEST(Window, FirstStartWithoutAConverterOpensPreferencesAtPlayThenPlays) {
  WindowHarness::Setup setup;
  setup.freshConfig = true;
  WindowHarness h(setup);
  CVeltoDlg& w = h.window();
  w.addDroppedFiles({h.wave("a.wav", 3)}, -1);
  ASSERT_EQ(w.tracks().size(), 1u);

  clickButton(w, CVeltoDlg::IdPlay);
  ui::PreferencesDlg* p = w.preferences();
  ASSERT_TRUE(WindowHarness::waitFor([&] { return p->isVisible(); }));
  EXPECT_EQ(w.errorList(), nullptr);  // no error box
  EXPECT_EQ(h.logic().getPlayState(), PlayState::None);
  EXPECT_TRUE(w.button(CVeltoDlg::IdPlay)->isEnabled());
  ASSERT_EQ(p->deviceList()->count(), 1);
  EXPECT_EQ(p->deviceList()->currentText(), "Quelda Virtual Driver");

  p->okButton()->click();
  QCoreApplication::sendPostedEvents(&w);
  clickButton(w, CVeltoDlg::IdPlay);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return h.logic().getPlayState() == PlayState::Playing; }));
  EXPECT_EQ(w.errorList(), nullptr);
  Settings saved;
  ASSERT_TRUE(saved.read(h.dir().file("config/Orvane Corporation/Quelda/config.ini")));
  EXPECT_EQ(saved.device, "Quelda Virtual Driver");
}

TEST(Window, TwoErrorsGiveTwoLinesAndClosingTheListEmptiesIt) {
  WindowHarness h;
  CVeltoDlg& w = h.window();
  const QString a = h.textFile("a.txt");
  const QString b = h.textFile("b.txt");
  w.addDroppedFiles({a, b}, -1);
  ASSERT_TRUE(
      WindowHarness::waitFor([&] { return w.errorList() != nullptr && w.errorList()->text().count('\n') == 2; }));
  ui::ErrorDlg* errors = w.errorList();
  EXPECT_TRUE(errors->isVisible());
  // Each line names its own file, not the entry playing.
  EXPECT_EQ(errors->text(), QStringLiteral("Not playable: %1 — no decoder for this type (error code = 01020100)\n"
                                           "Not playable: %2 — no decoder for this type (error code = 01020100)\n")
                                .arg(a, b));
  errors->closeButton()->click();
  EXPECT_FALSE(errors->isVisible());
  EXPECT_TRUE(errors->text().isEmpty());
}

// A FLAC cut in half (a copy that never finished): what it holds plays, and
// the error names the file and how much audio is missing, as quelda-play says.
// The status row follows every change of the list: adding (lengths come with
// the background read), removing, clearing.
TEST(Window, TheStatusRowCountsTheEntriesAndTheirTotalTime) {
  WindowHarness h;
  CVeltoDlg& w = h.window();
  EXPECT_TRUE(w.listSummary()->text().isEmpty());
  w.addDroppedFiles({h.wave("a.wav", 25)}, -1);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return w.listSummary()->text() == "1 track, 0:25"; }))
      << w.listSummary()->text().toStdString();
  w.addDroppedFiles({h.wave("b.wav", 40), h.longWave("c.wav", 44100, 3600)}, -1);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return w.listSummary()->text() == "3 tracks, 1:01:05"; }))
      << w.listSummary()->text().toStdString();
  // A filter hides rows, not entries.
  w.filterBox()->setText(QStringLiteral("b"));
  EXPECT_EQ(w.listSummary()->text(), "3 tracks, 1:01:05");
  w.filterBox()->clear();
  w.list()->setEntrySelected(2, true);
  w.onCommand(CVeltoDlg::IdRemoveFiles);
  QCoreApplication::sendPostedEvents(&w);
  EXPECT_EQ(w.listSummary()->text(), "2 tracks, 1:05");
  w.onCommand(CVeltoDlg::IdNewPlaylist);
  QCoreApplication::sendPostedEvents(&w);
  EXPECT_TRUE(w.listSummary()->text().isEmpty()) << w.listSummary()->text().toStdString();
}

TEST(Window, AFileCutShortSaysHowMuchAudioIsMissing) {
  WindowHarness h;
  CVeltoDlg& w = h.window();
  const std::string wav = h.dir().file("whole.wav");
  const std::string flac = h.dir().file("cut.flac");
  ASSERT_EQ(std::system(("sox -R -n -r 44100 -b 16 -c 2 '" + wav + "' synth 4 sine 440 vol 0.5 && flac -s -f -o '" +
                         flac + "' '" + wav + "'")
                            .c_str()),
            0);
  std::filesystem::resize_file(flac, std::filesystem::file_size(flac) / 2);
  w.addDroppedFiles({QString::fromStdString(flac)}, -1);
  clickButton(w, CVeltoDlg::IdPlay);
  ASSERT_TRUE(WindowHarness::waitFor(
      [&] { return w.errorList() != nullptr && w.errorList()->text().contains(QLatin1String("of audio missing")); },
      20000));
  const QStringList lines = w.errorList()->text().split('\n', Qt::SkipEmptyParts);
  const auto line = std::find_if(lines.begin(), lines.end(), [](const QString& l) { return l.contains("missing"); });
  ASSERT_NE(line, lines.end());
  EXPECT_TRUE(line->contains(QString::fromStdString(flac))) << line->toStdString();
  // "... (error code = 84030b00) - 2.235 s of audio missing": about half of the four seconds.
  const QString tail = QStringLiteral(" s of audio missing");
  ASSERT_TRUE(line->endsWith(tail)) << line->toStdString();
  const QString number = line->chopped(tail.size()).section(' ', -1);
  EXPECT_NEAR(number.toDouble(), 2.0, 0.5) << line->toStdString();
  EXPECT_TRUE(number.contains(QRegularExpression(QStringLiteral("^\\d+\\.\\d{3}$")))) << line->toStdString();
}

TEST(Window, ErrorsWhileClosingBecomeMessageBoxesAndCancelKeepsTheWindowOpen) {
  WindowHarness h;
  CVeltoDlg& w = h.window();
  // A playlist file of the user's, edited: closing asks about it.
  const std::string list = h.dir().file("mine.ppl");
  const std::string text = "\"" + h.wave("a.wav", 1).toStdString() + "\",\"A\",\"\",1\r\n";
  fixtures::writeFile(list, std::vector<std::uint8_t>(text.begin(), text.end()));
  ASSERT_TRUE(w.loadPlaylist(QString::fromStdString(list)));
  w.addDroppedFiles({h.wave("b.wav", 1)}, -1);
  QCoreApplication::sendPostedEvents(&w);

  h.answerModals({QMessageBox::Cancel}, 1);
  w.close();
  ASSERT_EQ(h.modals.size(), 1u);
  EXPECT_EQ(h.modals[0].text, "Playlist has been changed. Do you want to save?");
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.isClosing());

  // Still open: an error goes to the error list.
  w.addDroppedFiles({h.textFile("x.txt")}, -1);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return w.errorList() != nullptr && w.errorList()->isVisible(); }));
  w.errorList()->closeButton()->click();

  // An error still queued while the window closes is shown in a message box.
  h.modals.clear();
  const QString y = h.textFile("y.txt");
  w.addDroppedFiles({y}, -1);
  h.answerModals({QMessageBox::No, QMessageBox::Ok}, 2);
  w.close();
  QCoreApplication::sendPostedEvents(&w);
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(w.isClosing());
  ASSERT_EQ(h.modals.size(), 2u);
  const auto error = std::find_if(h.modals.begin(), h.modals.end(), [](const auto& m) { return m.title == "Error"; });
  ASSERT_NE(error, h.modals.end());
  EXPECT_EQ(error->text, QStringLiteral("Not playable: %1 — no decoder for this type (error code = 01020100)").arg(y));
  EXPECT_FALSE(w.errorList()->isVisible());
}

// A playlist just opened is the file as saved: closing asks nothing. An edit
// after it does.
TEST(Window, AnOpenedPlaylistIsUnchangedUntilEdited) {
  WindowHarness h;
  CVeltoDlg& w = h.window();
  const std::string list = h.dir().file("two.ppl");
  const std::string text = "\"" + h.wave("a.wav", 1).toStdString() + "\",\"A\",\"\",1\r\n\"" +
                           h.wave("b.wav", 1).toStdString() + "\",\"B\",\"\",1\r\n";
  fixtures::writeFile(list, std::vector<std::uint8_t>(text.begin(), text.end()));
  ASSERT_TRUE(w.loadPlaylist(QString::fromStdString(list)));
  ASSERT_EQ(w.tracks().size(), 2u);
  EXPECT_TRUE(h.logic().isPlaylistSaved());

  w.list()->setEntrySelected(0, true);
  w.onCommand(CVeltoDlg::IdRemoveFiles);
  ASSERT_EQ(w.tracks().size(), 1u);
  h.answerModals({QMessageBox::Cancel}, 1);
  w.close();
  ASSERT_EQ(h.modals.size(), 1u);
  EXPECT_EQ(h.modals[0].text, "Playlist has been changed. Do you want to save?");
  EXPECT_TRUE(w.isVisible());
}

// The list is kept for the next start as it is edited, not only at exit,
// and never marks the list as saved by the user.
TEST(Window, TheKeptListFollowsEdits) {
  WindowHarness h;
  CVeltoDlg& w = h.window();
  const std::string kept = w.lastPlaylistPath();
  ASSERT_FALSE(kept.empty());
  const auto keptLines = [&] {
    const std::vector<std::uint8_t> bytes =
        std::filesystem::exists(kept) ? fixtures::readFile(kept) : std::vector<std::uint8_t>{};
    std::vector<std::string> lines;
    std::string text(bytes.begin(), bytes.end());
    for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
      lines.push_back(text.substr(at, end - at));
    return lines;
  };
  const QString a = h.wave("a.wav", 1);
  const QString b = h.wave("b.wav", 1);
  w.addDroppedFiles({a, b, h.wave("c.wav", 1)}, -1);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return keptLines().size() == 3; }));
  EXPECT_FALSE(h.logic().isPlaylistSaved());

  w.list()->setEntrySelected(0, true);
  w.onCommand(CVeltoDlg::IdRemoveFiles);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return keptLines().size() == 2; }));
  EXPECT_EQ(keptLines().front().rfind("\"" + b.toStdString() + "\"", 0), 0u) << keptLines().front();

  // Files alone are no playlist file of the user's: New asks nothing.
  w.onCommand(CVeltoDlg::IdNewPlaylist);
  EXPECT_TRUE(h.modals.empty());
  EXPECT_TRUE(WindowHarness::waitFor([&] { return keptLines().empty() && std::filesystem::exists(kept); }));
}

// Saving and replacing the list work while a track plays; replacing it stops the track first.
TEST(Window, PlaylistCommandsWorkWhilePlaying) {
  WindowHarness h;
  CVeltoDlg& w = h.window();
  w.addDroppedFiles({h.longWave("a.wav", 44100, 30), h.wave("b.wav", 1)}, -1);
  w.onCommand(CVeltoDlg::IdPlay);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return h.logic().getPlayState() == PlayState::Playing; }));
  QCoreApplication::sendPostedEvents(&w);
  for (const int id :
       {CVeltoDlg::IdOpen, CVeltoDlg::IdNewPlaylist, CVeltoDlg::IdLoadPlaylist, CVeltoDlg::IdSavePlaylist}) {
    EXPECT_TRUE(w.action(id)->isEnabled()) << id;
  }
  EXPECT_FALSE(w.action(CVeltoDlg::IdOpenCD)->isEnabled());
  w.onCommand(CVeltoDlg::IdNewPlaylist);
  EXPECT_TRUE(h.modals.empty());
  EXPECT_TRUE(w.tracks().empty());
  EXPECT_TRUE(WindowHarness::waitFor([&] { return h.logic().getPlayState() != PlayState::Playing; }));
}

// Relative lines follow the playlist; a line naming a missing file is listed
// from its name (found missing when read, shown when playback reaches it,
// which the logic and quelda-play tests cover), so loading shows no error.
TEST(Window, AnM3u8ListsAMissingFileWithoutAnErrorAtLoad) {
  WindowHarness h;
  CVeltoDlg& w = h.window();
  h.folder("lists/sub");
  h.wave("lists/sub/b.wav", 1);
  h.wave("lists/A.WAV", 1);
  const std::string list = h.dir().file("lists/mix.m3u8");
  const std::string text = "#EXTM3U\r\n#EXTINF:1,Someone - First\r\nA.WAV\r\ngone.wav\r\nsub/b.wav\r\n";
  fixtures::writeFile(list, std::vector<std::uint8_t>(text.begin(), text.end()));
  ASSERT_TRUE(w.loadPlaylist(QString::fromStdString(list)));
  EXPECT_EQ(paths(w), (std::vector<std::string>{"A.WAV", "gone.wav", "b.wav"}));
  EXPECT_EQ(w.tracks()[0].title, "First");
  EXPECT_EQ(w.tracks()[0].artist, "Someone");
  QCoreApplication::sendPostedEvents(&w);
  EXPECT_EQ(w.errorList(), nullptr);
}

TEST(Window, TrackTextsOfALongHiResFile) {
  WindowHarness h;
  CVeltoDlg& w = h.window();
  w.addDroppedFiles({h.longWave("long.wav", 96000, 3725)}, -1);
  ASSERT_EQ(w.tracks().size(), 1u);
  // Listed at once; the length comes with the background read.
  ASSERT_TRUE(WindowHarness::waitFor(
      [&] { return !w.list()->playlistModel()->text(0, ui::PlaylistModel::Duration).isEmpty(); }));
  EXPECT_EQ(w.list()->playlistModel()->text(0, ui::PlaylistModel::Duration), "1:02:05");
  EXPECT_DOUBLE_EQ(w.tracks()[0].duration, 3725.0);
  EXPECT_EQ(w.list()->playlistModel()->text(0, ui::PlaylistModel::Title), "long.wav");  // no title tag: the file name

  w.onCommand(CVeltoDlg::IdPlay);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return w.formatText()->text() == "WAV 96.0kHz 24bit"; }));
  EXPECT_EQ(w.totalText()->text(), "62:05");
  EXPECT_EQ(w.titleText()->text(), "long.wav");
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("long.wav \u2014 Quelda"));
  EXPECT_TRUE(w.slider()->isEnabled());
  EXPECT_EQ(w.slider()->maximum(), 3725);

  // Seeking with the slider: release at a point seeks there.
  ASSERT_TRUE(WindowHarness::waitFor([&] { return h.logic().getPlayTime() >= 1; }));
  w.slider()->setValue(1800);
  emit w.slider()->scrolled(ui::SliderCtrl::ThumbTrack, 1800);
  emit w.slider()->scrolled(ui::SliderCtrl::ThumbPosition, 1800);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return h.logic().getPlayTime() >= 1800; }));
  EXPECT_LE(h.logic().getPlayTime(), 1802u);

  w.onCommand(CVeltoDlg::IdStop);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return w.windowTitle() == "Quelda"; }));
  EXPECT_TRUE(w.titleText()->text().isEmpty());
  EXPECT_TRUE(w.formatText()->text().isEmpty());
  EXPECT_FALSE(w.slider()->isEnabled());
}

// No double spaces in any menu text, and a title too long for the top panel
// is cut with an ellipsis, whole in its tooltip.
TEST(Window, MenuTextsAndALongTitle) {
  WindowHarness h;
  CVeltoDlg& w = h.window();
  std::vector<QAction*> actions;
  for (QAction* top : w.menuBar()->actions()) {
    actions.push_back(top);
    for (QAction* a : top->menu()->actions()) {
      actions.push_back(a);
      if (a->menu() == nullptr) continue;
      const QList<QAction*> sub = a->menu()->actions();
      actions.insert(actions.end(), sub.begin(), sub.end());
    }
  }
  EXPECT_GT(actions.size(), 15u);
  for (QAction* a : actions) EXPECT_FALSE(a->text().contains(QStringLiteral("  "))) << a->text().toStdString();
  EXPECT_EQ(w.action(CVeltoDlg::IdRemoveFiles)->text().toStdString(), "Remove files");

  const std::string name = "A very long title of a recording that runs far past the edge of the window panel.wav";
  w.addDroppedFiles({h.wave(name, 5)}, -1);
  const QString full = QString::fromStdString(name);
  w.onCommand(CVeltoDlg::IdPlay);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return !w.titleText()->text().isEmpty(); }));
  const QString shown = w.titleText()->text();
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(full.startsWith(shown.chopped(1)));
  EXPECT_LE(w.titleText()->fontMetrics().horizontalAdvance(shown), w.titleText()->width());
  EXPECT_EQ(w.titleText()->toolTip(), full);
  // Wider, the whole title fits.
  w.resize(1900, 600);
  EXPECT_TRUE(WindowHarness::waitFor([&] { return w.titleText()->text() == full; }));
}

// The bottom line names the device session; a narrow window cuts it and the
// tooltip keeps all of it.
TEST(Window, BottomLineShowsTheSignalPathOfTheSession) {
  WindowHarness h;
  CVeltoDlg& w = h.window();
  w.addDroppedFiles({h.longWave("hires.wav", 96000, 60)}, -1);
  w.resize(1400, 600);
  w.show();
  const QString full = "WAV 96 kHz 24-bit → Quelda Virtual Driver: 96 kHz Int32LSB, bit-perfect, padded to 32-bit";
  EXPECT_TRUE(w.signalPathLabel()->text().isEmpty());

  w.onCommand(CVeltoDlg::IdPlay);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return w.signalPathLabel()->text() == full; }))
      << w.signalPathLabel()->text().toStdString();
  EXPECT_EQ(w.signalPathText(), full);
  EXPECT_TRUE(w.signalPathLabel()->isVisible());
  EXPECT_TRUE(w.signalPathLabel()->toolTip().startsWith(full + "\n2 channels, period 512 frames"));
  // Its own row under the format text, clear of the list.
  EXPECT_GE(w.signalPathLabel()->geometry().top(), w.formatText()->geometry().bottom());
  EXPECT_GE(w.signalPathLabel()->geometry().top(), w.list()->geometry().bottom());

  // Narrower than a person can make it, so the line must be cut.
  w.setMinimumSize(0, 0);
  w.resize(400, 600);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return w.signalPathLabel()->text() != full; }));
  EXPECT_TRUE(w.signalPathLabel()->text().endsWith(QChar(0x2026)));
  EXPECT_TRUE(full.startsWith(w.signalPathLabel()->text().chopped(1)));

  w.onCommand(CVeltoDlg::IdStop);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return w.signalPathLabel()->text().isEmpty(); }));
  EXPECT_TRUE(w.signalPathText().isEmpty());
}

// A converter without native DSD and without an answer yet: nothing goes out
// until the user says whether it takes DoP; the answer is kept for the
// device, and "Convert to PCM" sends PCM, never DoP.
TEST(Window, DsdToAConverterNotKnownToTakeDopAsksFirst) {
  for (const bool takesDop : {false, true}) {
    SCOPED_TRACE(takesDop ? "yes" : "convert");
    fixtures::TempDir captures;
    WindowHarness::Setup setup;
    setup.device = "Plain DAC";
    setup.devices = "[Devices]\nQuelda Virtual Audio = Plain DAC\n";
    setup.drivers =
        "[Plain DAC]\nbackend = virtual\ndsd = no\naskDop = yes\nclock = fast\ncapture = " + captures.path() + "\n";
    WindowHarness h(setup);
    CVeltoDlg& w = h.window();
    const std::string dsf = h.dir().file("a.dsf");
    fixtures::writeFile(dsf, fixtures::dsd::dsf({}).file);
    w.addDroppedFiles({QString::fromStdString(dsf)}, -1);
    ASSERT_EQ(w.tracks().size(), 1u);

    h.answerModals({takesDop ? QMessageBox::Yes : QMessageBox::No}, 1);
    w.onCommand(CVeltoDlg::IdPlay);
    ASSERT_TRUE(WindowHarness::waitFor([&] { return h.modals.size() == 1; }));
    EXPECT_EQ(h.modals[0].text,
              "Does Plain DAC take DoP (DSD over PCM)? A converter that does not plays it as loud noise.");
    Settings saved;
    ASSERT_TRUE(saved.read(h.dir().file("config/Orvane Corporation/Quelda/config.ini")));
    EXPECT_EQ(saved.dopDevices, (std::map<std::string, bool>{{"Plain DAC", takesDop}}));

    ASSERT_TRUE(WindowHarness::waitFor([&] { return enginetest::captures(captures.path()).size() == 1; }, 20000));
    // The capture is complete once the device has stopped.
    w.onCommand(CVeltoDlg::IdStop);
    ASSERT_TRUE(WindowHarness::waitFor([&] { return h.logic().getPlayState() != PlayState::Playing; }));
    const enginetest::Capture c = enginetest::readCapture(enginetest::captures(captures.path())[0]);
    EXPECT_FALSE(c.dsd);
    // DoP of DSD64 runs at 176.4 kHz; the conversion gives 352.8 kHz PCM.
    EXPECT_EQ(c.rate, takesDop ? 176400u : 352800u);
    // Answered once: playing again asks nothing.
    h.modals.clear();
    w.onCommand(CVeltoDlg::IdPlay);
    ASSERT_TRUE(WindowHarness::waitFor([&] { return enginetest::captures(captures.path()).size() == 2; }, 20000));
    EXPECT_TRUE(h.modals.empty());
    w.onCommand(CVeltoDlg::IdStop);
    ASSERT_TRUE(WindowHarness::waitFor([&] { return h.logic().getPlayState() != PlayState::Playing; }));
  }
}

// The volume slider is there only for a converter with a control of its own,
// and moves that control.
TEST(Window, VolumeSliderOnlyForADeviceWithItsOwnControl) {
  {
    WindowHarness h;
    h.window().show();
    EXPECT_FALSE(h.window().volumeSlider()->isVisible());
  }
  WindowHarness::Setup setup;
  setup.drivers = "[Quelda Virtual Driver]\nvolumeControl = yes\n";
  WindowHarness h(setup);
  CVeltoDlg& w = h.window();
  w.resize(1000, 600);
  w.show();
  QSlider* slider = w.volumeSlider();
  ASSERT_TRUE(slider->isVisible());
  EXPECT_EQ(slider->value(), slider->maximum());
  slider->setValue(250);
  double db = 0;
  double low = 0;
  double high = 0;
  ASSERT_TRUE(h.logic().getVolume(db, low, high));
  EXPECT_EQ(db, -75.0);
  // A level set elsewhere (the remote) shows on the slider.
  w.setHardwareVolume(0.5);
  EXPECT_EQ(slider->value(), 500);
  EXPECT_EQ(slider->toolTip(), "Volume -50.0 dB (the converter's own control)");

  // Ctrl+Up and Ctrl+Down and the media volume keys step it in dB, within its range.
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  w.list()->setFocus();
  const auto level = [&] {
    h.logic().getVolume(db, low, high);
    return db;
  };
  QTest::keyClick(w.list(), Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(level(), -48.0);
  QTest::keyClick(w.list(), Qt::Key_Down, Qt::ControlModifier);
  QTest::keyClick(w.list(), Qt::Key_VolumeDown);
  EXPECT_EQ(level(), -52.0);
  EXPECT_EQ(slider->toolTip(), "Volume -52.0 dB (the converter's own control)");
  w.setHardwareVolume(1.0);
  QTest::keyClick(w.list(), Qt::Key_VolumeUp);
  EXPECT_EQ(level(), high);
  // A notch of the mouse wheel moves it three dB.
  const QPointF middle = QPointF(slider->rect().center());
  QWheelEvent notch(middle, slider->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(slider, &notch);
  EXPECT_EQ(level(), high - 3.0);
}

}  // namespace
