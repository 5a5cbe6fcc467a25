// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <algorithm>
#include <numeric>

#include "contract/ErrorCode.h"
#include "ui/BringForward.h"
#include "ui/CVeltoDlg.h"
#include "ui/CVeltoDlgShared.h"
#include "ui/TrackText.h"
#include "ui/controls/DropableListCtrl.h"
#include "ui/controls/HeaderCtrl.h"
#include "ui/controls/PlaylistModel.h"

// The playlist: its rows, files added, dropped, moved and removed, playlist
// files, and the CD mode a disc's list is kept in.

using veltodlg::debug;
using veltodlg::fromUtf8;
using veltodlg::utf8;

namespace {
// The label as shown, then the patterns the dialog matches (hidden).
QString nameFilter(const QString& label, const QStringList& extensions) {
  // Qt reads the patterns inside the trailing parentheses, and HideNameFilterDetails keeps them
  // out of the shown label.
  return label + QStringLiteral(" (") + ui::caseBlindPatterns(extensions) + QLatin1Char(')');
}
}  // namespace

std::vector<int> CVeltoDlg::selectedIndexes() const { return list_->selectedRows(); }

QString CVeltoDlg::displayName(const TrackInfo& track) const {
  // A parsed title wins. Without one, the file name comes from the logic, or from ui::fileNameOf
  // on the path when no logic exists.
  if (!track.title.empty()) return fromUtf8(track.title);
  return logic_ != nullptr ? fromUtf8(logic_->getFileName(track.path.c_str())) : ui::fileNameOf(fromUtf8(track.path));
}

void CVeltoDlg::onTracksParsed() {
  std::vector<std::pair<int, TrackInfo>> parsed;
  // The return value only chooses the debug line below; every returned entry is applied either
  // way.
  const bool all = logic_->takeParsedTracks(parsed);
  if (all && !parsed.empty()) debug("every entry has its length\n");
  bool current = false;
  std::vector<int> changed;
  changed.reserve(parsed.size());
  for (auto& [index, info] : parsed) {
    // Results for rows that moved or went away are dropped. An index out of range, or an entry
    // whose id differs, is skipped.
    if (index < 0 || static_cast<std::size_t>(index) >= tracks_.size()) continue;
    TrackInfo& track = tracks_[static_cast<std::size_t>(index)];
    // Indexes are the logic's as of the call; this list is edited on this thread only.
    if (track.id != info.id) continue;
    track.title = std::move(info.title);
    track.artist = std::move(info.artist);
    track.duration = info.duration;
    track.format = info.format;
    track.album = std::move(info.album);
    track.trackNumber = info.trackNumber;
    track.parsed = true;
    changed.push_back(index);
    current = current || index == currentIndex_;
  }
  // With nothing parsed, no signal is sent and no save is scheduled.
  if (parsed.empty()) return;
  emit listShown();
  // Titles read just now may match the filter, or stop matching it.
  list_->playlistModel()->entriesChanged(changed);
  scheduleLastPlaylistSave();  // the titles and lengths just read go into it too
  // Title and artist texts are redone only when the current row was among those updated.
  if (current) updateTrackTexts();
}

// Returns false only when the logic is playing or paused but its current index is outside tracks_.
// Each call also schedules a save of the kept list and emits listShown.
bool CVeltoDlg::rebuildList() {
  enableCommand(IdRemoveFiles, false);
  currentIndex_ = logic_->getCurrentIndex();
  ui::PlaylistModel* model = list_->playlistModel();
  model->entriesReplaced();
  scheduleLastPlaylistSave();
  emit listShown();
  const int state = logic_->getPlayState();
  if (state != PlayState::Playing && state != PlayState::Paused) {
    // Stopped or idle: no row carries the playing mark.
    model->setMark(-1, false);
    return true;
  }
  if (currentIndex_ < 0 || currentIndex_ >= static_cast<int>(tracks_.size())) {
    model->setMark(-1, false);
    return false;
  }
  // The mark's second argument tells the model whether the marked row is paused.
  model->setMark(currentIndex_, state == PlayState::Paused);
  return true;
}

void CVeltoDlg::addFiles(const QStringList& paths, int insertAt) {
  std::vector<std::string> utf8Paths;
  utf8Paths.reserve(static_cast<std::size_t>(paths.size()));
  for (const QString& path : paths) utf8Paths.push_back(utf8(path));
  std::vector<TrackInfo> out;
  // The logic hands back the whole new list in out. On failure tracks_ and the rows stay as they
  // were.
  if (!logic_->addFiles(out, utf8Paths, insertAt)) return;
  tracks_ = std::move(out);
  currentIndex_ = logic_->getCurrentIndex();
  rebuildList();
}

// Folders are taken too: the logic adds every playable file under them.
void CVeltoDlg::addDroppedFiles(const QStringList& paths, int insertAt) {
  // Drops arriving before the window is ready are ignored.
  if (!ready_) return;
  QStringList files;
  for (const QString& path : paths) {
    // Empty paths and paths over 259 characters are skipped without notice.
    if (path.isEmpty() || path.size() > 259) continue;
    files.append(path);
  }
  if (!files.isEmpty()) addFiles(files, insertAt);
}

void CVeltoDlg::takeHandedFiles(const QStringList& paths) {
  ui::bringForward(this);
  // The counts before and after show whether anything was added. A refused or empty drop scrolls
  // nothing.
  const int before = static_cast<int>(tracks_.size());
  addDroppedFiles(paths, -1);
  const int after = static_cast<int>(tracks_.size());
  if (after <= before) return;
  // The last one first, so a block taller than the list starts at its top.
  list_->showEntry(after - 1);
  list_->showEntry(before);
}

void CVeltoDlg::onFilesDropped(const QStringList& paths, int insertAt) {
  debug("OnDropFiles\n");
  // The wait cursor is pushed and then restored around the call, so each drop leaves the override
  // stack as it found it.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  addDroppedFiles(paths, insertAt);
  QApplication::restoreOverrideCursor();
}

void CVeltoDlg::onMoveRows(int target) {
  const std::vector<int> selected = selectedIndexes();
  // A target of -1 is let through to the logic. Any other target outside the list, or an empty
  // selection, does nothing.
  if (selected.empty() || target < -1 || target >= static_cast<int>(tracks_.size())) return;
  std::vector<TrackInfo> out;
  if (!logic_->moveTracks(out, selected, target)) return;
  tracks_ = std::move(out);
  currentIndex_ = logic_->getCurrentIndex();
  // The view is told which rows went where, rather than rebuilt as in rebuildList.
  list_->entriesMoved(selected, target);
  // A mark stays on the moved current track, with its paused flag kept. An unmarked list stays
  // unmarked.
  list_->playlistModel()->setMark(list_->playlistModel()->markedEntry() >= 0 ? currentIndex_ : -1,
                                  list_->playlistModel()->markPaused());
  scheduleLastPlaylistSave();
}

void CVeltoDlg::onSortRequested(int column) {
  // A second click on the same column turns the order round.
  const Qt::SortOrder order =
      column == sortColumn_ && sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  sortByColumn(column, order);
}

bool CVeltoDlg::sortByColumn(int column, Qt::SortOrder order) {
  using C = ui::PlaylistModel;
  // Sorting is refused before the window is ready, in CD mode, and for columns up to Playing or
  // past ColumnCount. The return value reports whether the list was reordered.
  if (!ready_ || cdMode_ || column <= C::Playing || column >= C::ColumnCount) return false;
  const int count = static_cast<int>(tracks_.size());
  // byKey starts as 0..count-1 and ends as the row order to apply.
  std::vector<int> byKey(static_cast<std::size_t>(count));
  std::iota(byKey.begin(), byKey.end(), 0);
  // Empty cells go last either way; equal keys keep their order.
  const auto sortBy = [&](auto key, auto empty) {
    std::stable_sort(byKey.begin(), byKey.end(), [&](int a, int b) {
      const auto& ka = key(a);
      const auto& kb = key(b);
      const bool ea = empty(a);
      const bool eb = empty(b);
      // Two empty keys compare equal, so the stable sort keeps their order. For example, durations
      // {0, 180, 95} sort ascending to rows {2, 1, 0} and descending to rows {1, 2, 0}.
      if (ea || eb) return !ea && eb;
      return order == Qt::AscendingOrder ? ka < kb : kb < ka;
    });
  };
  const auto at = [this](int row) -> const TrackInfo& { return tracks_[static_cast<std::size_t>(row)]; };
  if (column == C::Duration) {
    sortBy([&](int row) -> const double& { return at(row).duration; },
           [&](int row) { return !(at(row).duration > 0); });
  } else if (column == C::Track) {
    sortBy([&](int row) -> const std::int32_t& { return at(row).trackNumber; },
           [&](int row) { return at(row).trackNumber <= 0; });
  } else {
    std::vector<QString> texts;
    texts.reserve(static_cast<std::size_t>(count));
    // Other columns sort by the text the model shows, read once before sorting and compared with
    // ui::naturalCompare.
    for (int row = 0; row < count; ++row) texts.push_back(list_->playlistModel()->text(row, column));
    std::stable_sort(byKey.begin(), byKey.end(), [&](int a, int b) {
      const QString& ta = texts[static_cast<std::size_t>(a)];
      const QString& tb = texts[static_cast<std::size_t>(b)];
      if (ta.isEmpty() || tb.isEmpty()) return !ta.isEmpty() && tb.isEmpty();
      const int c = ui::naturalCompare(ta, tb);
      return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
  }
  // Every entry moved to the end in the new order is the new order.
  std::vector<TrackInfo> out;
  // If the logic refuses, sortColumn_ and sortOrder_ keep their old values and false is returned.
  if (!logic_->moveTracks(out, byKey, -1)) return false;
  tracks_ = std::move(out);
  sortColumn_ = column;
  sortOrder_ = order;
  rebuildList();
  return true;
}

void CVeltoDlg::showColumnMenu(const QPoint& pos) {
  using C = ui::PlaylistModel;
  ui::HeaderCtrl* header = list_->headerCtrl();
  QMenu menu(this);
  // Only these five columns appear in the menu, so the others cannot be hidden from here.
  for (const int column : {C::Artist, C::Album, C::Track, C::Format, C::Duration}) {
    QAction* a = menu.addAction(list_->playlistModel()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
    a->setCheckable(true);
    a->setChecked(!header->isSectionHidden(column));
    a->setData(column);
  }
  if (QAction* chosen = menu.exec(header->mapToGlobal(pos))) {
    // A checkable action has already flipped when exec returns, so hidden means now unchecked.
    // Closing the menu without a choice changes nothing.
    header->setSectionHidden(chosen->data().toInt(), !chosen->isChecked());
  }
}

void CVeltoDlg::onRemove() {
  if (!ready_) return;
  debug("OnRemove\n");
  const std::vector<int> selected = selectedIndexes();
  if (selected.empty()) return;
  // The test runs before removal because the remaining indexes shift afterwards.
  const bool currentRemoved = std::find(selected.begin(), selected.end(), currentIndex_) != selected.end();
  std::vector<TrackInfo> out;
  if (!logic_->removeTracks(out, selected)) return;
  // Playback stops only after the logic has accepted the removal.
  if (currentRemoved) logic_->stop();
  tracks_ = std::move(out);
  currentIndex_ = logic_->getCurrentIndex();
  rebuildList();
  // Removing every row also ends CD mode.
  if (tracks_.empty()) leaveCdMode();
}

QStringList CVeltoDlg::askForAudioFiles(const QString& title) {
  QFileDialog dialog(this, title);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setNameFilters(
      {nameFilter(tr("All Music File (*.wav;*.mp3;*.DFF;*.DSF;*.AIFF;*.AIF;*.M4A;*.FLAC;)"),
                  {"wav", "mp3",  "dff", "dsf", "aiff", "aif", "aifc", "m4a", "flac", "aac", "mp4",
                   "m4b", "opus", "ogg", "oga", "wv",   "ape", "tta",  "mpc", "wma",  "cue"}),
       nameFilter(tr("WAVE File (*.wav;)"), {"wav"}), nameFilter(tr("MP3 File (*.mp3;)"), {"mp3"}),
       nameFilter(tr("DFF (*.DFF;)"), {"dff"}), nameFilter(tr("DSF (*.DSF;)"), {"dsf"}),
       nameFilter(tr("AIFF,AIF (*.AIFF;*.AIF;)"), {"aiff", "aif", "aifc"}), nameFilter(tr("M4A (*.M4A;)"), {"m4a"}),
       nameFilter(tr("FLAC (*.FLAC;)"), {"flac"}),
       nameFilter(tr("Other audio"), {"aac", "mp4", "m4b", "opus", "ogg", "oga", "wv", "ape", "tta", "mpc", "wma"}),
       nameFilter(tr("Cue sheet (*.cue;)"), {"cue"})});
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  // Cancelling returns an empty list without an error message.
  if (dialog.exec() != QDialog::Accepted) return {};
  QStringList existing;
  for (const QString& path : dialog.selectedFiles()) {
    // Only paths that are existing regular files are kept.
    if (QFileInfo(path).isFile()) existing.append(path);
  }
  if (existing.isEmpty()) showError(PlayerErrors::NoFileAdded, QString());  // about no one file
  return existing;
}

void CVeltoDlg::onOpen() {
  debug("OnOpen\n");
  // The save question and the file dialog both come before anything is cleared. Cancelling either
  // one keeps the current list, the playing track and the playlist path.
  if (!savePrompt()) return;
  const QStringList files = askForAudioFiles(tr("Open"));
  if (files.isEmpty()) return;
  stopForNewList();
  logic_->newPlaylist();
  ownPlaylist_.clear();
  tracks_.clear();
  cdDrives_.clear();
  leaveCdMode();
  addFiles(files, -1);
}

void CVeltoDlg::onAddFile() {
  debug("OnAddFile\n");
  const QStringList files = askForAudioFiles(tr("Add file"));
  if (!files.isEmpty()) addFiles(files, -1);
}

void CVeltoDlg::onAddFolder() {
  debug("OnAddFolder\n");
  const QString folder = QFileDialog::getExistingDirectory(this, tr("Add folder"));
  if (folder.isEmpty()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The folder goes to the logic as a single path.
  addFiles({folder}, -1);
  QApplication::restoreOverrideCursor();
}

void CVeltoDlg::onNewPlaylist() {
  debug("OnNewPlaylist\n");
  if (!savePrompt()) return;
  stopForNewList();
  logic_->newPlaylist();
  ownPlaylist_.clear();
  tracks_.clear();
  cdDrives_.clear();
  // The emptied list is shown before CD mode is left.
  rebuildList();
  leaveCdMode();
}

void CVeltoDlg::onLoadPlaylist() {
  debug("OnLoadPlaylist\n");
  if (!savePrompt()) return;
  QFileDialog dialog(this, tr("Load playlist"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters({nameFilter(tr("playlist (*.ppl *.m3u *.m3u8)"), {"ppl", "m3u", "m3u8"}),
                         nameFilter(tr("playlist (*.ppl)"), {"ppl"}),
                         nameFilter(tr("M3U playlist (*.m3u8 *.m3u)"), {"m3u8", "m3u"})});
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  loadPlaylist(dialog.selectedFiles().front());
}

// Playback stops before the open is tried. A file the logic cannot open returns false and keeps
// tracks_ and ownPlaylist_.
bool CVeltoDlg::loadPlaylist(const QString& path) {
  stopForNewList();
  std::vector<TrackInfo> out;
  if (!logic_->openPlaylist(out, utf8(path).c_str())) return false;
  ownPlaylist_ = path;
  tracks_ = std::move(out);
  leaveCdMode();
  rebuildList();
  return true;
}

bool CVeltoDlg::onSavePlaylist() {
  debug("OnSavePlaylist\n");
  QFileDialog dialog(this, tr("Save playlist"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  const QString m3u8Label = tr("M3U playlist, UTF-8 (*.m3u8)");
  const QString m3u8 = nameFilter(m3u8Label, {"m3u8"});
  dialog.setNameFilters({nameFilter(tr("playlist (*.ppl)"), {"ppl"}), m3u8});
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setDefaultSuffix(QStringLiteral("ppl"));
  // With the patterns hidden, Qt 6.4 reports the filter by its label alone.
  const auto isM3u8 = [m3u8, m3u8Label](const QString& filter) { return filter == m3u8 || filter == m3u8Label; };
  // The default suffix follows the filter while the dialog is open.
  connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, isM3u8](const QString& filter) {
    dialog.setDefaultSuffix(isM3u8(filter) ? QStringLiteral("m3u8") : QStringLiteral("ppl"));
  });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  // The chosen name and whether the M3U8 filter was picked are passed to ui::pathForSaveFilter,
  // which gives the path written.
  const QString path = ui::pathForSaveFilter(dialog.selectedFiles().front(), isM3u8(dialog.selectedNameFilter()));
  if (!logic_->savePlaylist(utf8(path).c_str())) return false;
  // ownPlaylist_ is set only after a successful save, so later save questions write to this file.
  ownPlaylist_ = path;
  return true;
}

// The entries of the playing list go away with it: the track stops first.
void CVeltoDlg::stopForNewList() {
  const int state = logic_->getPlayState();
  // Stopped or idle states need no stop call.
  if (state == PlayState::Playing || state == PlayState::Paused) logic_->stop();
}

// Only a playlist file the user opened or saved, and edited since, is worth a
// question: the list kept between runs comes back anyway.
bool CVeltoDlg::savePrompt() {
  // A true result lets the caller go on. Yes returns the save's result, so a failed save aborts
  // the caller just as Cancel does.
  if (cdMode_ || ownPlaylist_.isEmpty() || logic_->isPlaylistSaved()) return true;
  const auto answer = QMessageBox::question(this, QString(), tr("Playlist has been changed. Do you want to save?"),
                                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  if (answer == QMessageBox::Cancel) return false;
  if (answer == QMessageBox::No) return true;
  return logic_->savePlaylist(utf8(ownPlaylist_).c_str());
}

void CVeltoDlg::enterCdMode() {
  cdMode_ = true;
  enableCommand(IdAddFile, false);
  enableCommand(IdAddFolder, false);
  enableCommand(IdSavePlaylist, false);
  // Drops land on an item view's viewport, so both the list and its viewport must refuse them.
  list_->setAcceptDrops(false);
  list_->viewport()->setAcceptDrops(false);
}

void CVeltoDlg::leaveCdMode() {
  cdMode_ = false;
  enableCommand(IdAddFile, true);
  enableCommand(IdAddFolder, true);
  enableCommand(IdSavePlaylist, true);
  list_->setAcceptDrops(true);
  list_->viewport()->setAcceptDrops(true);
}
