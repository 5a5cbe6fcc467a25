// SPDX-License-Identifier: GPL-3.0-or-later
// The playlist as the user reads and drives it: its columns, sorting by a
// header click, the filter box, the player keys and the paused state.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <algorithm>

#include "WindowHarness.h"
#include "logic/PlayState.h"
#include "ui/TrackText.h"
#include "ui/controls/DropableListCtrl.h"
#include "ui/controls/HeaderCtrl.h"
#include "ui/controls/ListRowDelegate.h"
#include "ui/controls/PNGButton.h"
#include "ui/controls/PlaylistModel.h"
#include "ui/controls/SliderCtrl.h"
#include "ui/dialogs/PreferencesDlg.h"

namespace {

using uitest::WindowHarness;
using C = ui::PlaylistModel;

const QString kDash = QStringLiteral(" \u2014 ");

QStringList column(ui::DropableListCtrl* list, int c) {
  QStringList out;
  for (int row = 0; row < list->playlistModel()->entryCount(); ++row) out.append(list->playlistModel()->text(row, c));
  return out;
}

QStringList logicOrder(WindowHarness& h, int count) {
  QStringList out;
  for (int i = 0; i < count; ++i) {
    const std::string path = h.logic().entryName(i);
    out.append(QString::fromStdString(path.substr(path.rfind('/') + 1)));
  }
  return out;
}

void clickHeader(ui::DropableListCtrl* list, int c) {
  ui::HeaderCtrl* header = list->headerCtrl();
  const QPoint at(header->sectionViewportPosition(c) + header->sectionSize(c) / 2, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

bool allRead(CVeltoDlg& w) {
  return std::all_of(w.tracks().begin(), w.tracks().end(), [](const TrackInfo& t) { return t.parsed; });
}

TEST(PlaylistView, ColumnsShowTagsAndFormatAndHeaderClicksReorderThePlaylistForGood) {
  WindowHarness h;
  CVeltoDlg& w = h.window();
  ui::DropableListCtrl* list = w.list();
  w.addDroppedFiles({h.taggedMp3("c.mp3", "Song 10", "Zed", "Beta", 2), h.taggedMp3("a.mp3", "Song 9", "Abe", "", 3),
                     h.taggedMp3("b.mp3", "song 2", "Moe", "Alpha", 1), h.wave("d.wav", 20, 96000)},
                    -1);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return allRead(w); }));
  EXPECT_EQ(column(list, C::Album), (QStringList{"Beta", "", "Alpha", ""}));
  EXPECT_EQ(column(list, C::Track), (QStringList{"2", "3", "1", ""}));
  EXPECT_EQ(list->playlistModel()->text(3, ui::PlaylistModel::Format), "WAV 96/16");
  EXPECT_TRUE(list->playlistModel()->text(0, ui::PlaylistModel::Format).startsWith("MP3 44.1/"))
      << list->playlistModel()->text(0, ui::PlaylistModel::Format).toStdString();

  // Numbers inside titles compare as numbers, case aside; a file without a title sorts by its name.
  list->headerCtrl()->showSection(C::Track);
  list->headerCtrl()->showSection(C::Album);
  clickHeader(list, C::Title);
  EXPECT_EQ(column(list, C::Title), (QStringList{"d.wav", "song 2", "Song 9", "Song 10"}));
  // The logic holds the new order: it is what plays and what is saved.
  EXPECT_EQ(logicOrder(h, 4), (QStringList{"d.wav", "b.mp3", "a.mp3", "c.mp3"}));
  EXPECT_FALSE(h.logic().isPlaylistSaved());

  clickHeader(list, C::Title);  // the same column again turns the order round
  EXPECT_EQ(logicOrder(h, 4), (QStringList{"c.mp3", "a.mp3", "b.mp3", "d.wav"}));

  // Empty cells go last in either direction.
  clickHeader(list, C::Album);
  EXPECT_EQ(column(list, C::Album), (QStringList{"Alpha", "Beta", "", ""}));
  clickHeader(list, C::Album);
  EXPECT_EQ(column(list, C::Album).mid(0, 2), (QStringList{"Beta", "Alpha"}));
  clickHeader(list, C::Track);
  EXPECT_EQ(logicOrder(h, 4), (QStringList{"b.mp3", "c.mp3", "a.mp3", "d.wav"}));
  clickHeader(list, C::Duration);
  EXPECT_EQ(logicOrder(h, 4).back(), "d.wav");  // the longest

  // The entry playing stays the one playing, with its mark on its new row.
  list->clearSelection();
  list->setEntrySelected(3, true);
  w.onCommand(CVeltoDlg::IdPlaySelected);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return h.logic().getPlayState() == PlayState::Playing; }));
  clickHeader(list, C::Title);
  ASSERT_EQ(column(list, C::Title).front(), "d.wav");
  EXPECT_EQ(h.logic().getCurrentIndex(), 0);
  EXPECT_EQ(std::string(h.logic().getCurrentPath()), h.logic().entryName(0));
  // What the delegate paints: the mark on the playing entry's new row only.
  const auto mark = [&](int row) {
    return list->model()->index(row, C::Playing).data(ui::ListRowDelegate::kPlayingRole);
  };
  EXPECT_EQ(mark(0), ui::ListRowDelegate::kMarkPlaying);
  EXPECT_EQ(mark(1), 0);
  // The mark's column sorts nothing.
  const QStringList before = logicOrder(h, 4);
  clickHeader(list, C::Playing);
  EXPECT_EQ(logicOrder(h, 4), before);
}

TEST(PlaylistView, FilterShowsMatchingRowsAndHiddenRowsAreNeverActedOn) {
  WindowHarness h;
  CVeltoDlg& w = h.window();
  ui::DropableListCtrl* list = w.list();
  w.addDroppedFiles({h.wave("alpha.wav", 1), h.wave("beta.wav", 1), h.wave("Alphabet.wav", 1), h.wave("gamma.wav", 1)},
                    -1);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return allRead(w); }));
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

  QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(w.filterBox()->hasFocus());
  QTest::keyClicks(w.filterBox(), "ALPHA");  // any case
  EXPECT_EQ(list->visibleRowCount(), 2);
  EXPECT_TRUE(list->isEntryHidden(1));
  EXPECT_TRUE(list->isEntryHidden(3));
  // The view's rows are the matching entries, in playlist order.
  EXPECT_EQ(list->model()->index(1, C::Title).data().toString(), "Alphabet.wav");

  // Select all and remove: only what the filter shows goes.
  list->setFocus();
  QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(list->selectedRows(), (std::vector<int>{0, 2}));
  QTest::keyClick(list, Qt::Key_Delete);
  ASSERT_EQ(w.tracks().size(), 2u);
  EXPECT_EQ(column(list, C::Title), (QStringList{"beta.wav", "gamma.wav"}));
  EXPECT_EQ(list->visibleRowCount(), 0);  // the filter stays until cleared

  // Escape in the box clears it.
  w.filterBox()->setFocus();
  QTest::keyClick(w.filterBox(), Qt::Key_Escape);
  EXPECT_TRUE(w.filterBox()->text().isEmpty());
  EXPECT_EQ(list->visibleRowCount(), 2);

  // Rows added while filtering are filtered too.
  QTest::keyClicks(w.filterBox(), "mm");
  w.addDroppedFiles({h.wave("summer.wav", 1)}, -1);
  EXPECT_EQ(list->visibleRowCount(), 2);
  EXPECT_FALSE(list->isEntryHidden(1));
  EXPECT_FALSE(list->isEntryHidden(2));
}

TEST(PlaylistView, KeysPlayPauseSeekAndStep) {
  WindowHarness h;
  CVeltoDlg& w = h.window();
  ui::DropableListCtrl* list = w.list();
  w.addDroppedFiles({h.wave("one.wav", 30), h.wave("two.wav", 30)}, -1);
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  list->setFocus();

  list->setEntrySelected(1, true);
  QTest::keyClick(list, Qt::Key_Return);  // plays the selected row
  ASSERT_TRUE(WindowHarness::waitFor([&] { return h.logic().getPlayState() == PlayState::Playing; }));
  EXPECT_EQ(h.logic().getCurrentIndex(), 1);
  EXPECT_EQ(w.windowTitle(), "two.wav" + kDash + "Quelda");

  QTest::keyClick(list, Qt::Key_Space);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return w.shownState() == PlayState::Paused; }));
  EXPECT_EQ(w.windowTitle(), "Paused" + kDash + "two.wav" + kDash + "Quelda");
  EXPECT_EQ(list->playlistModel()->markedEntry(), 1);
  EXPECT_TRUE(list->playlistModel()->markPaused());

  QTest::keyClick(list, Qt::Key_Right);
  QTest::keyClick(list, Qt::Key_Right);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return h.logic().getPlayTime() >= 10; }));
  EXPECT_LE(h.logic().getPlayTime(), 11u);
  EXPECT_EQ(w.elapsedText()->text(), ui::timeText(h.logic().getPlayTime(), ui::TimeForm::LongMinutes));
  QTest::keyClick(list, Qt::Key_Left);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return h.logic().getPlayTime() <= 6; }));
  EXPECT_GE(h.logic().getPlayTime(), 5u);

  QTest::keyClick(list, Qt::Key_Space);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return w.shownState() == PlayState::Playing; }));
  EXPECT_EQ(list->playlistModel()->markedEntry(), 1);
  EXPECT_FALSE(list->playlistModel()->markPaused());
  EXPECT_EQ(w.windowTitle(), "two.wav" + kDash + "Quelda");

  // Ctrl+Left: back to the start of the entry, then, pressed again at once, to the one before.
  QTest::keyClick(list, Qt::Key_Left, Qt::ControlModifier);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return h.logic().getPlayTime() <= 1; }));
  EXPECT_EQ(h.logic().getCurrentIndex(), 1);
  QTest::keyClick(list, Qt::Key_Left, Qt::ControlModifier);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return h.logic().getCurrentIndex() == 0; }));

  // In the filter box Space is a space and the arrows move the cursor.
  w.filterBox()->setFocus();
  QTest::keyClicks(w.filterBox(), "o w");
  QTest::keyClick(w.filterBox(), Qt::Key_Left);
  QTest::keyClick(w.filterBox(), Qt::Key_Backspace);
  EXPECT_EQ(w.filterBox()->text(), "ow");
  EXPECT_EQ(h.logic().getPlayState(), PlayState::Playing);
  EXPECT_EQ(h.logic().getCurrentIndex(), 0);

  // The keys are named beside the menu items.
  EXPECT_TRUE(w.action(CVeltoDlg::IdNext)->text().endsWith("\tCtrl+Right"));
  EXPECT_TRUE(w.action(CVeltoDlg::IdPause)->text().endsWith("\tSpace"));
}

TEST(PlaylistView, StatesAtAGlance) {
  WindowHarness h;
  CVeltoDlg& w = h.window();
  w.addDroppedFiles({h.wave("one.wav", 30)}, -1);

  // Repeat and shuffle say their mode.
  EXPECT_EQ(w.button(CVeltoDlg::IdRepeatDefault)->toolTip(), "Repeat: off");
  w.onCommand(CVeltoDlg::IdRepeatTitle);
  EXPECT_EQ(w.button(CVeltoDlg::IdRepeatDefault)->toolTip(), "Repeat: this title");
  w.onCommand(CVeltoDlg::IdShuffle);
  EXPECT_EQ(w.button(CVeltoDlg::IdShuffle)->toolTip(), "Shuffle: on");
  w.onCommand(CVeltoDlg::IdRepeatDefault);

  w.onCommand(CVeltoDlg::IdPlay);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return w.shownState() == PlayState::Playing; }));

  // The time follows the thumb while it is held, whatever playback reports meanwhile.
  w.slider()->setValue(20);
  emit w.slider()->scrolled(ui::SliderCtrl::ThumbTrack, 20);
  EXPECT_EQ(w.elapsedText()->text(), "0:20");
  QTest::qWait(1300);
  EXPECT_EQ(w.elapsedText()->text(), "0:20");
  emit w.slider()->scrolled(ui::SliderCtrl::ThumbPosition, 20);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return h.logic().getPlayTime() >= 20; }));

  // Preferences stay at hand while playing, and say when a change applies.
  QAction* preferences = w.action(CVeltoDlg::IdPreferences);
  EXPECT_TRUE(preferences->isEnabled());
  for (QAction* menu : w.menuBar()->actions()) EXPECT_TRUE(menu->isEnabled()) << menu->text().toStdString();
  preferences->trigger();
  ASSERT_TRUE(WindowHarness::waitFor([&] { return w.preferences()->isVisible(); }));
  EXPECT_TRUE(w.preferences()->playingNote()->isVisible());
  w.preferences()->hide();

  w.onCommand(CVeltoDlg::IdStop);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return w.shownState() == PlayState::Stopped; }));
  w.onCommand(CVeltoDlg::IdPreferences);
  ASSERT_TRUE(WindowHarness::waitFor([&] { return w.preferences()->isVisible(); }));
  EXPECT_FALSE(w.preferences()->playingNote()->isVisible());
}

// Rows are small enough for fifteen and more in the window at its default
// size; Title is the widest column; the header keeps its columns across starts.
TEST(PlaylistView, DefaultListFitsFifteenRowsAndTheHeaderIsRemembered) {
  std::string saved;
  {
    WindowHarness h;
    CVeltoDlg& w = h.window();
    ASSERT_EQ(w.size(), QSize(800, 600));
    ui::DropableListCtrl* list = w.list();
    const int rowHeight = list->rowDelegate()->rowHeight();
    EXPECT_GE(list->viewport()->height() / rowHeight, 15);
    ui::HeaderCtrl* header = list->headerCtrl();
    for (int c = 0; c < C::ColumnCount; ++c) {
      if (c == C::Title || header->isSectionHidden(c)) continue;
      EXPECT_GT(header->sectionSize(C::Title), header->sectionSize(c)) << c;
    }
    EXPECT_EQ(header->length(), list->viewport()->width());  // no gap at the right, no overflow

    header->showSection(C::Album);
    header->moveSection(header->visualIndex(C::Format), 1);
    w.close();
    QFile file(QString::fromStdString(h.dir().file("config") + "/Orvane Corporation/Quelda/config.ini"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    for (const QByteArray& line : file.readAll().split('\n')) {
      if (line.startsWith("Columns=")) saved = line.trimmed().toStdString();
    }
  }
  ASSERT_FALSE(saved.empty());
  WindowHarness::Setup setup;
  setup.config = "[Playlist]\n" + saved + "\n";
  WindowHarness h(setup);
  ui::HeaderCtrl* header = h.window().list()->headerCtrl();
  EXPECT_FALSE(header->isSectionHidden(C::Album));
  EXPECT_TRUE(header->isSectionHidden(C::Track));
  EXPECT_EQ(header->visualIndex(C::Format), 1);
  EXPECT_EQ(header->sectionResizeMode(C::Title), QHeaderView::Stretch);
}

// At the smallest window, with more rows than fit and every column shown, the
// default widths still fit: no sideways scrolling, Title keeps room to read.
TEST(PlaylistView, DefaultColumnsFitTheSmallestWindow) {
  WindowHarness h;
  CVeltoDlg& w = h.window();
  ui::DropableListCtrl* list = w.list();
  ui::HeaderCtrl* header = list->headerCtrl();
  w.addDroppedFiles(QStringList(40, h.wave("one.wav", 1)), -1);
  for (int c = 0; c < C::ColumnCount; ++c) header->showSection(c);
  w.resize(w.minimumSize());
  QCoreApplication::processEvents();
  ASSERT_EQ(w.width(), 640);
  EXPECT_TRUE(list->verticalScrollBar()->isVisible());
  EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << header->length() << " > " << list->viewport()->width();
  EXPECT_EQ(header->length(), list->viewport()->width());
  EXPECT_GE(header->sectionSize(C::Title), 80);
}

}  // namespace
