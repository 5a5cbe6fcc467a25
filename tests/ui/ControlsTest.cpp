// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QUrl>
#include <algorithm>

#include "UiTestApp.h"
#include "ui/WindowEvent.h"
#include "ui/controls/DropTarget.h"
#include "ui/controls/DropableListCtrl.h"
#include "ui/controls/PNGButton.h"
#include "ui/controls/PlaylistModel.h"
#include "ui/controls/SliderCtrl.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/ErrorDlg.h"
#include "ui/dialogs/OpenCDDlg.h"
#include "ui/dialogs/RamModeDlg.h"

namespace {

using ui::WindowEvent;

// Builds a mouse event at a widget-local point, derives its global position through mapToGlobal,
// and delivers it synchronously with sendEvent, so the widget's handler has run when the call
// returns; `button` is the button that changed and `buttons` is the state after the event, which
// is why a drag move passes NoButton with LeftButton held.
void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// The error list is as tall as its messages: one line shows whole without a
// scroll bar, a long path wraps instead of running off to the right, and
// many messages stop at half the screen and scroll.
TEST(ErrorDlg, FitsItsText) {
  // The dialog is shown and exposed first so that its text box and scroll bars have real geometry
  // before any size or scroll range is read.
  ui::ErrorDlg dialog(nullptr);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QPlainTextEdit* box = dialog.textBox();
  // Processes pending events before looking, so any resize the dialog queued after addMessage has
  // been applied; both scroll ranges at zero mean the whole text fits without scrolling either
  // way.
  const auto allShown = [&] {
    QCoreApplication::processEvents();
    return box->verticalScrollBar()->maximum() == 0 && box->horizontalScrollBar()->maximum() == 0;
  };
  dialog.addMessage(QStringLiteral("No output device has been selected."));
  EXPECT_TRUE(allShown());
  EXPECT_FALSE(box->verticalScrollBar()->isVisible());
  // The one-message height is the baseline that the wrapped long path must exceed.
  const int oneLine = dialog.height();

  // A run of 300 characters with no spaces; allShown still passing afterwards means it wrapped,
  // since any horizontal scroll range above zero would fail it.
  dialog.addMessage(QStringLiteral("Not playable: /music/") + QString(300, QLatin1Char('x')) +
                    QStringLiteral(".flac — no decoder for this type (error code = 01020100)"));
  EXPECT_TRUE(allShown());
  EXPECT_GT(dialog.height(), oneLine);
  // Wrapping is only visual: two messages put exactly two newline characters in the text.
  EXPECT_EQ(dialog.text().count(QLatin1Char('\n')), 2);

  // Eighty more messages are far more than half the available screen height can show, so the
  // height cap and the vertical scroll bar take over.
  for (int i = 0; i < 80; ++i) dialog.addMessage(QStringLiteral("Playlist entry skipped: %1.wav").arg(i));
  QCoreApplication::processEvents();
  EXPECT_LE(dialog.height(), dialog.screen()->availableGeometry().height() / 2);
  EXPECT_GT(box->verticalScrollBar()->maximum(), 0);
  // The newest message is the one in view.
  EXPECT_EQ(box->verticalScrollBar()->value(), box->verticalScrollBar()->maximum());
}

// An empty list shows how to fill it: its middle is no longer plain background.
TEST(DropableListCtrl, AnEmptyListShowsAHint) {
  // The model reads the tracks through this pointer, so the later resize and path edit reach it
  // once entriesReplaced is called.
  std::vector<TrackInfo> tracks;
  ui::DropableListCtrl list;
  list.playlistModel()->setTracks(&tracks);
  list.resize(500, 300);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  // Takes the pixel at (2, 2) as the background and counts every pixel that differs from it; the
  // thresholds 200 and 100 only require that some hint text was drawn.
  const auto inkedPixels = [&] {
    const QImage picture = list.viewport()->grab().toImage();
    const QRgb background = picture.pixel(2, 2);
    int inked = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) inked += picture.pixel(x, y) != background ? 1 : 0;
    return inked;
  };
  EXPECT_GT(inkedPixels(), 200);
  // One track whose title and path hold no "zzz": the list has an entry yet shows no rows, so the
  // filter hint is drawn instead of the empty-list one.
  tracks.resize(1);
  tracks[0].path = "/music/a.wav";
  list.playlistModel()->entriesReplaced();
  list.setFilterText(QStringLiteral("zzz"));
  EXPECT_GT(inkedPixels(), 100);  // "No entry matches the filter."
}

// The click area is a circle of radius 0.38 × 60 = 22.8 around the centre (30, 30): (2, 2) is
// about 39.6 away and (52, 52) about 31.1, so both miss, while (30, 30) and (30, 9), 21 away, both
// hit.
TEST(PNGButton, OnlyPressesInsideTheCircleClick) {
  ui::PNGButton button;
  button.resize(60, 60);
  button.show();
  QSignalSpy clicks(&button, &QAbstractButton::clicked);
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(2, 2));    // corner, outside the circle
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(52, 52));  // still outside 0.38 x 60
  EXPECT_EQ(clicks.count(), 0);
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(30, 30));
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(30, 9));  // 21 px up: inside 22.8
  EXPECT_EQ(clicks.count(), 2);
}

// With thumb radius 10 the channel spans 200 px for a range of 200, so one pixel is one value
// throughout this test.
TEST(SliderCtrl, PressJumpsToThePointAndReleaseReportsIt) {
  ui::SliderCtrl slider;
  slider.resize(220, 48);
  slider.setThumbRadius(10);
  slider.setRange(0, 200);
  slider.show();
  std::vector<std::pair<int, int>> seen;
  QObject::connect(&slider, &ui::SliderCtrl::scrolled, [&](int code, int pos) { seen.emplace_back(code, pos); });

  // Channel runs from x 10 to 210: x 60 is a quarter of the way.
  sendMouse(&slider, QEvent::MouseButtonPress, {60, 24}, Qt::LeftButton, Qt::LeftButton);
  // Each move while held emits ThumbTrack: x 110 is 100 px into the channel, giving 100.
  sendMouse(&slider, QEvent::MouseMove, {110, 24}, Qt::NoButton, Qt::LeftButton);
  sendMouse(&slider, QEvent::MouseMove, {500, 24}, Qt::NoButton, Qt::LeftButton);  // clamped to the end
  // Release emits ThumbPosition with the final value after all tracking signals.
  sendMouse(&slider, QEvent::MouseButtonRelease, {500, 24}, Qt::LeftButton, Qt::NoButton);
  // The press itself emits the first ThumbTrack, so the thumb has jumped to 50 before any move.
  const std::vector<std::pair<int, int>> expected = {{ui::SliderCtrl::ThumbTrack, 50},
                                                     {ui::SliderCtrl::ThumbTrack, 100},
                                                     {ui::SliderCtrl::ThumbTrack, 200},
                                                     {ui::SliderCtrl::ThumbPosition, 200}};
  EXPECT_EQ(seen, expected);

  // x 0 lies left of the channel and maps to the minimum.
  EXPECT_EQ(slider.positionAt(0), 0);
  EXPECT_EQ(slider.positionAt(11), 1);  // rounded, not truncated
  // With minimum equal to maximum, every point maps to 0.
  slider.setRange(0, 0);
  EXPECT_EQ(slider.positionAt(100), 0);
}

TEST(SliderCtrl, WheelDoesNotMoveIt) {
  ui::SliderCtrl slider;
  slider.resize(220, 48);
  slider.setRange(0, 100);
  slider.setValue(40);
  // A vertical angle delta of 120, one standard wheel notch in Qt's eighths of a degree, aimed at
  // the slider; the value must stay 40.
  QWheelEvent wheel(QPointF(50, 20), QPointF(50, 20), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&slider, &wheel);
  EXPECT_EQ(slider.value(), 40);
}

// Creates real, empty files and folders in a temporary directory that is removed with the fixture,
// so acceptance is tested on paths that exist.
class DropFiles : public ::testing::Test {
 protected:
  QString make(const QString& name) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    return path;
  }
  QString folder(const QString& name) {
    QDir(dir.path()).mkpath(name);
    return dir.filePath(name);
  }
  // Returns a new QMimeData that the caller owns; the tests wrap it in unique_ptr because the
  // hand-built drag events do not take ownership.
  static QMimeData* mime(const QStringList& paths) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths) urls.append(QUrl::fromLocalFile(p));
    data->setUrls(urls);
    return data;
  }
  QTemporaryDir dir;
};

TEST_F(DropFiles, AcceptsPlayableFilesPlaylistsAndFolders) {
  // Extensions match regardless of case, as a.MP3, c.AIFC and LIST.PPL show.
  EXPECT_TRUE(ui::DropTarget::isAcceptable(make("a.MP3")));
  EXPECT_TRUE(ui::DropTarget::isAcceptable(make("b.flac")));
  EXPECT_TRUE(ui::DropTarget::isAcceptable(make("c.AIFC")));
  EXPECT_TRUE(ui::DropTarget::isAcceptable(make("list.ppl")));
  EXPECT_TRUE(ui::DropTarget::isAcceptable(make("LIST.PPL")));
  EXPECT_TRUE(ui::DropTarget::isAcceptable(make("mix.M3U8")));
  EXPECT_TRUE(ui::DropTarget::isAcceptable(make("mix.m3u")));
  // A directory is accepted whatever its name.
  EXPECT_TRUE(ui::DropTarget::isAcceptable(folder("album")));
  EXPECT_FALSE(ui::DropTarget::isAcceptable(make("notes.txt")));
  EXPECT_FALSE(ui::DropTarget::isAcceptable(make("noextension")));
  // A path longer than the drop buffer is refused, not cut short.
  EXPECT_FALSE(ui::DropTarget::isAcceptable(QStringLiteral("/") + QString(300, QLatin1Char('x')) + ".wav"));
}

TEST_F(DropFiles, ListRefusesDropsWithNothingPlayableAndPostsMixedDrops) {
  uitest::EventSink sink;
  ui::DropableListCtrl list;
  list.setNotifyTarget(&sink);
  list.resize(400, 300);
  list.show();
  const QString album = folder("album");
  const QString song = make("song.mp3");

  // A drag that carries only unacceptable files is refused on entry and does not put the list into
  // its dragging state.
  std::unique_ptr<QMimeData> onlyText(mime({make("notes.txt")}));
  QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, onlyText.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list.viewport(), &refused);
  EXPECT_FALSE(refused.isAccepted());
  EXPECT_FALSE(list.isDragging());

  // A folder and a playable file: the drag is accepted and the drop ends the dragging state.
  std::unique_ptr<QMimeData> mixed(mime({album, song}));
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mixed.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list.viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_TRUE(list.isDragging());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mixed.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list.viewport(), &drop);
  EXPECT_FALSE(list.isDragging());
  // The drop's notification is posted rather than sent, so it arrives only when the sink's posted
  // events are delivered.
  QCoreApplication::sendPostedEvents(&sink);
  ASSERT_EQ(sink.events.size(), 1u);
  EXPECT_EQ(sink.events[0].code, WindowEvent::FilesDropped);
  EXPECT_EQ(sink.events[0].arg, -1);  // empty list: after the last row
  EXPECT_EQ(sink.events[0].paths, (QStringList{album, song}));
}

class ListRows : public ::testing::Test {
 protected:
  void fill(int count) {
    for (int i = 0; i < count; ++i) {
      TrackInfo track;
      track.path = "/music/" + std::to_string(i) + ".wav";
      track.title = std::to_string(i);
      track.artist = "artist";
      tracks.push_back(track);
    }
    list.playlistModel()->entriesReplaced();
  }
  QStringList names(const std::vector<int>& entries) const {
    QStringList out;
    for (const int e : entries) out.append(list.playlistModel()->text(e, ui::PlaylistModel::Title));
    return out;
  }
  // As the logic moves entries: the unselected before the target, the selected, the rest.
  void move(int target) {
    const std::vector<int> selected = list.selectedRows();
    std::vector<TrackInfo> before, moved, after;
    for (int i = 0; i < static_cast<int>(tracks.size()); ++i) {
      const bool sel = std::find(selected.begin(), selected.end(), i) != selected.end();
      (sel ? moved : target >= 0 && i >= target ? after : before).push_back(tracks[static_cast<std::size_t>(i)]);
    }
    tracks = before;
    tracks.insert(tracks.end(), moved.begin(), moved.end());
    tracks.insert(tracks.end(), after.begin(), after.end());
    // The vector is reordered before entriesMoved so that the model already reads the new order
    // when the list updates its selection.
    list.entriesMoved(selected, target);
  }
  // The row's centre is used as a viewport position for mouse events.
  QPoint rowCentre(int row) { return list.entryRect(row).center(); }

  // The model is pointed at `tracks` and the notify target is set before the list is shown or gets
  // any event.
  void SetUp() override {
    list.setNotifyTarget(&sink);
    list.playlistModel()->setTracks(&tracks);
    list.resize(400, 400);
    list.show();
  }
  // Members are destroyed in reverse order, so the list goes before the tracks and the sink it
  // refers to.
  uitest::EventSink sink;
  std::vector<TrackInfo> tracks;
  ui::DropableListCtrl list;
};

TEST_F(ListRows, DraggingBelowTheLastRowTargetsTheEnd) {
  fill(4);
  QWidget* vp = list.viewport();
  sendMouse(vp, QEvent::MouseButtonPress, rowCentre(1), Qt::LeftButton, Qt::LeftButton);
  // A small move with the button held starts the drag; the target is the row under the pointer.
  sendMouse(vp, QEvent::MouseMove, rowCentre(1) + QPoint(8, 4), Qt::NoButton, Qt::LeftButton);
  EXPECT_TRUE(list.isDragging());
  EXPECT_EQ(list.targetIndex(), 1);
  // 30 px below the last row's bottom lies outside every row, so the target becomes -1, the end.
  const QPoint below(50, list.entryRect(3).bottom() + 30);
  sendMouse(vp, QEvent::MouseMove, below, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(list.targetIndex(), -1);
  sendMouse(vp, QEvent::MouseButtonRelease, below, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(list.isDragging());
  QCoreApplication::sendPostedEvents(&sink);
  ASSERT_EQ(sink.events.size(), 1u);
  EXPECT_EQ(sink.events[0].code, WindowEvent::MoveRows);
  EXPECT_EQ(sink.events[0].arg, -1);
  // The drop posts MoveRows with -1, and the dragged row is still the selected one.
  EXPECT_EQ(list.selectedRows(), std::vector<int>{1});
}

TEST_F(ListRows, MovingSelectedRowsKeepsThemSelected) {
  fill(6);
  for (int row : {1, 4}) list.setEntrySelected(row, true);
  // Rows 0 to 5 with 1 and 4 selected, target 3: before {0, 2}, moved {1, 4}, after {3, 5}, giving
  // 0 2 1 4 3 5, so the selection is rows 2 and 3.
  move(3);
  EXPECT_EQ(list.selectedRows(), (std::vector<int>{2, 3}));
  EXPECT_EQ(names(list.selectedRows()), (QStringList{"1", "4"}));
  // From 0 2 1 4 3 5 with target -1, everything unselected stays in front: 0 2 3 5 1 4, so the
  // selection is rows 4 and 5.
  move(-1);
  EXPECT_EQ(list.selectedRows(), (std::vector<int>{4, 5}));
  EXPECT_EQ(names(list.selectedRows()), (QStringList{"1", "4"}));
  // Target 0 puts every unselected entry after the moved ones: 1 4 0 2 3 5.
  move(0);
  EXPECT_EQ(list.selectedRows(), (std::vector<int>{0, 1}));
  EXPECT_EQ(names(list.selectedRows()), (QStringList{"1", "4"}));
}

// Filtering maps rows to entries: the selection follows entries across
// filter changes, and texts read later can bring an entry in or out.
TEST_F(ListRows, FilterMapsRowsToEntriesAndKeepsTheSelection) {
  // Titles are "0" to "29" and paths are "/music/N.wav"; the edits below reach the model only
  // through entriesReplaced.
  fill(30);
  tracks[3].album = "\u00dcber";  // "Über"
  tracks[4].artist = "Beyonc\u00e9 Knowles";
  tracks[8].title.clear();  // no title: the file name is matched
  ui::PlaylistModel* model = list.playlistModel();
  model->entriesReplaced();
  for (int e : {1, 10, 12}) list.setEntrySelected(e, true);

  const auto shown = [&] {
    std::vector<int> out;
    for (int row = 0; row < model->rowCount(); ++row) out.push_back(model->entryAt(row));
    return out;
  };
  // Entries whose title contains "1": 1, 10 to 19 and 21; entry 8 has no title and its file name
  // holds no "1".
  list.setFilterText("1");
  EXPECT_EQ(shown(), (std::vector<int>{1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21}));
  // selectedRows reports entry numbers, not visible positions: with this filter, entry 12 sits in
  // row 3.
  EXPECT_EQ(list.selectedRows(), (std::vector<int>{1, 10, 12}));
  // Row 2 shows entry 11, so data() goes through the row-to-entry map.
  EXPECT_EQ(model->index(2, ui::PlaylistModel::Title).data().toString(), "11");
  list.setFilterText("12");  // narrowing
  EXPECT_EQ(shown(), std::vector<int>{12});
  EXPECT_EQ(list.selectedRows(), std::vector<int>{12});
  list.setFilterText("");
  EXPECT_EQ(model->rowCount(), 30);
  EXPECT_EQ(list.selectedRows(), std::vector<int>{12});  // hidden rows were not kept selected

  // Matching ignores case, including non-ASCII letters such as Ü and É. "8.WAV" finds only entry 8
  // although "/music/18.wav" also ends that way, so a file name counts only for an entry without a
  // title.
  const struct {
    const char* filter;
    std::vector<int> entries;
  } cases[] = {
      {"\u00fcber", {3}}, {"\u00dcBER", {3}}, {"KNOW", {4}}, {"BEYONC\u00c9", {4}}, {"8.WAV", {8}}, {"zed", {}},
  };
  for (const auto& c : cases) {
    list.setFilterText(QString::fromUtf8(c.filter));
    EXPECT_EQ(shown(), c.entries) << c.filter;
  }
  // A title read in the background that now matches shows its entry.
  tracks[7].title = "Zed";
  // entriesChanged filters the changed entry again under the current filter "zed".
  model->entriesChanged({7});
  EXPECT_EQ(shown(), std::vector<int>{7});
  tracks[7].title = "Seven";
  model->entriesChanged({7});
  // Changing the title back takes entry 7 out, leaving no rows.
  EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(ListRows, HoldingADragNearTheBottomScrolls) {
  fill(100);
  QWidget* vp = list.viewport();
  sendMouse(vp, QEvent::MouseButtonPress, rowCentre(0), Qt::LeftButton, Qt::LeftButton);
  const QPoint nearBottom(50, vp->height() - 10);
  sendMouse(vp, QEvent::MouseMove, nearBottom, Qt::NoButton, Qt::LeftButton);
  ASSERT_TRUE(list.isDragging());
  const int start = list.verticalScrollBar()->value();
  // The pointer rests 10 px above the bottom edge for six timer periods, enough for several scroll
  // steps.
  QTest::qWait(6 * ui::DropableListCtrl::kScrollTimerMs);
  const int scrolled = list.verticalScrollBar()->value();
  EXPECT_GT(scrolled, start);
  sendMouse(vp, QEvent::MouseButtonRelease, nearBottom, Qt::LeftButton, Qt::NoButton);
  QTest::qWait(3 * ui::DropableListCtrl::kScrollTimerMs);
  EXPECT_EQ(list.verticalScrollBar()->value(), scrolled);  // the timer stopped with the drag
}

// The licence line, and its Japanese text from the translation built into the program.
TEST(AboutDlg, NamesTheLicenceInEnglishAndJapanese) {
  // A new dialog is built on each call, so its labels are translated by whichever translator is
  // installed at that moment.
  const auto labelTexts = [] {
    ui::AboutDlg about(nullptr);
    QStringList texts;
    for (const QLabel* label : about.findChildren<QLabel*>()) texts.append(label->text());
    return texts;
  };
  EXPECT_TRUE(labelTexts().contains(QStringLiteral("License: GPL-3.0-or-later")));

  QTranslator japanese;
  // Loaded from the program's built-in resources; without that translation the test stops here.
  ASSERT_TRUE(japanese.load(QStringLiteral(":/i18n/quelda_ja.qm")));
  QCoreApplication::installTranslator(&japanese);
  const QStringList texts = labelTexts();
  // The translator is removed before checking, so a failure does not leave Japanese installed for
  // later tests.
  QCoreApplication::removeTranslator(&japanese);
  EXPECT_TRUE(texts.contains(QStringLiteral("ライセンス: GPL-3.0-or-later")))
      << texts.join(QLatin1Char('|')).toStdString();
}

// Without a drive the dialog says so, in English and Japanese, rather than
// showing an empty list; a drive appearing takes the words away.
TEST(OpenCDDlg, SaysThereIsNoDrive) {
  ui::OpenCDDlg dialog(nullptr);
  // No drives at all: the label shows, and neither the list nor OK can be used.
  dialog.setDrives({});
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_TRUE(dialog.noDriveLabel()->isVisible());
  EXPECT_EQ(dialog.noDriveLabel()->text(), QStringLiteral("No CD drive was found."));
  EXPECT_FALSE(dialog.driveList()->isEnabled());
  EXPECT_FALSE(dialog.okButton()->isEnabled());

  // One drive is enough to hide the label and enable both the list and OK.
  dialog.setDrives({QStringLiteral("Drive")});
  EXPECT_FALSE(dialog.noDriveLabel()->isVisible());
  EXPECT_TRUE(dialog.driveList()->isEnabled());
  EXPECT_TRUE(dialog.okButton()->isEnabled());

  QTranslator japanese;
  ASSERT_TRUE(japanese.load(QStringLiteral(":/i18n/quelda_ja.qm")));
  QCoreApplication::installTranslator(&japanese);
  // A new dialog is built while the translator is installed, because the first one's label was
  // already set in English.
  ui::OpenCDDlg translated(nullptr);
  translated.setDrives({});
  const QString text = translated.noDriveLabel()->text();
  QCoreApplication::removeTranslator(&japanese);
  EXPECT_EQ(text, QStringLiteral("CD ドライブが見つかりません。"));
}

// The load shows which file it reads and how far, as a percentage.
TEST(RamModeDlg, ShowsTheFileAndThePercentage) {
  ui::RamModeDlg dialog(nullptr);
  dialog.setFileName(QStringLiteral("long.wav"));
  // The total comes first: 75 of 300 shows 25%, and 300 of 300 below shows 100%.
  dialog.setProgress(300, 75);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_TRUE(dialog.fileLabel()->isVisible());
  EXPECT_EQ(dialog.fileLabel()->text(), QStringLiteral("long.wav"));
  EXPECT_TRUE(dialog.progressBar()->isTextVisible());
  EXPECT_EQ(dialog.progressBar()->text(), QStringLiteral("25%"));
  dialog.setProgress(300, 300);
  EXPECT_EQ(dialog.progressBar()->text(), QStringLiteral("100%"));
}

}  // namespace
