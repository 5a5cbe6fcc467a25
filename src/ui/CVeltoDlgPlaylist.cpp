// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <algorithm>

#include "contract/ErrorCode.h"
#include "ui/CVeltoDlg.h"
#include "ui/CVeltoDlgShared.h"
#include "ui/TrackText.h"
#include "ui/controls/DropableListCtrl.h"
#include "ui/controls/MusicItem.h"

// The playlist: its rows, files added, dropped, moved and removed, playlist
// files, and the CD mode a disc's list is kept in.

using veltodlg::debug;
using veltodlg::fromUtf8;
using veltodlg::utf8;

std::vector<int> CVeltoDlg::selectedIndexes() const { return list_->selectedRows(); }

QString CVeltoDlg::displayName(const TrackInfo& track) const {
  if (!track.title.empty()) return fromUtf8(track.title);
  return logic_ != nullptr ? fromUtf8(logic_->getFileName(track.path.c_str())) : ui::fileNameOf(fromUtf8(track.path));
}

bool CVeltoDlg::rebuildList() {
  list_->setUpdatesEnabled(false);
  list_->clear();
  enableCommand(IdRemoveFiles, false);
  currentIndex_ = logic_->getCurrentIndex();
  QList<QTreeWidgetItem*> rows;
  rows.reserve(static_cast<qsizetype>(tracks_.size()));
  for (const TrackInfo& track : tracks_) {
    rows.append(new ui::MusicItem(displayName(track), fromUtf8(track.artist), ui::durationText(track.duration)));
  }
  list_->addTopLevelItems(rows);
  list_->setUpdatesEnabled(true);
  const int state = logic_->getPlayState();
  if (state == PlayState::Playing || state == PlayState::Paused) {
    ui::MusicItem* item = list_->musicItem(currentIndex_);
    if (item == nullptr) return false;
    item->playing = true;
    list_->viewport()->update();
  }
  return true;
}

void CVeltoDlg::addFiles(const QStringList& paths, int insertAt) {
  std::vector<std::string> utf8Paths;
  utf8Paths.reserve(static_cast<std::size_t>(paths.size()));
  for (const QString& path : paths) utf8Paths.push_back(utf8(path));
  std::vector<TrackInfo> out;
  if (!logic_->addFiles(out, utf8Paths, insertAt)) return;
  tracks_ = std::move(out);
  currentIndex_ = logic_->getCurrentIndex();
  rebuildList();
}

void CVeltoDlg::addDroppedFiles(const QStringList& paths, int insertAt) {
  if (!ready_) return;
  QStringList files;
  for (const QString& path : paths) {
    if (path.isEmpty() || path.size() > 259 || QFileInfo(path).isDir()) continue;
    files.append(path);
  }
  if (!files.isEmpty()) addFiles(files, insertAt);
}

void CVeltoDlg::onFilesDropped(const QStringList& paths, int insertAt) {
  debug("OnDropFiles\n");
  QApplication::setOverrideCursor(Qt::WaitCursor);
  addDroppedFiles(paths, insertAt);
  QApplication::restoreOverrideCursor();
}

void CVeltoDlg::onMoveRows(int target) {
  const std::vector<int> selected = selectedIndexes();
  if (selected.empty() || target < -1 || target >= static_cast<int>(tracks_.size())) return;
  std::vector<TrackInfo> out;
  if (!logic_->moveTracks(out, selected, target)) return;
  tracks_ = std::move(out);
  currentIndex_ = logic_->getCurrentIndex();
  list_->moveSelectedRows(target);
}

void CVeltoDlg::onRemove() {
  if (!ready_) return;
  debug("OnRemove\n");
  const std::vector<int> selected = selectedIndexes();
  if (selected.empty()) return;
  const bool currentRemoved = std::find(selected.begin(), selected.end(), currentIndex_) != selected.end();
  std::vector<TrackInfo> out;
  if (!logic_->removeTracks(out, selected)) return;
  if (currentRemoved) logic_->stop();
  tracks_ = std::move(out);
  currentIndex_ = logic_->getCurrentIndex();
  rebuildList();
  if (tracks_.empty()) leaveCdMode();
}

QStringList CVeltoDlg::askForAudioFiles(const QString& title) {
  QFileDialog dialog(this, title);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setNameFilters(
      {tr("All Music File (*.wav;*.mp3;*.DFF;*.DSF;*.AIFF;*.AIF;*.M4A;*.FLAC;)") +
           QStringLiteral(" (*.wav *.mp3 *.dff *.dsf *.aiff *.aif *.m4a *.flac *.cue)"),
       tr("WAVE File (*.wav;)") + QStringLiteral(" (*.wav)"), tr("MP3 File (*.mp3;)") + QStringLiteral(" (*.mp3)"),
       tr("DFF (*.DFF;)") + QStringLiteral(" (*.dff)"), tr("DSF (*.DSF;)") + QStringLiteral(" (*.dsf)"),
       tr("AIFF,AIF (*.AIFF;*.AIF;)") + QStringLiteral(" (*.aiff *.aif)"),
       tr("M4A (*.M4A;)") + QStringLiteral(" (*.m4a)"), tr("FLAC (*.FLAC;)") + QStringLiteral(" (*.flac)"),
       tr("Cue sheet (*.cue;)") + QStringLiteral(" (*.cue)")});
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  if (dialog.exec() != QDialog::Accepted) return {};
  QStringList existing;
  for (const QString& path : dialog.selectedFiles()) {
    if (QFileInfo(path).isFile()) existing.append(path);
  }
  if (existing.isEmpty()) showError(PlayerErrors::NoFileAdded);
  return existing;
}

void CVeltoDlg::onOpen() {
  debug("OnOpen\n");
  if (!savePrompt()) return;
  const QStringList files = askForAudioFiles(tr("Open"));
  if (files.isEmpty()) return;
  logic_->newPlaylist();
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

void CVeltoDlg::onNewPlaylist() {
  debug("OnNewPlaylist\n");
  if (!savePrompt()) return;
  logic_->newPlaylist();
  tracks_.clear();
  cdDrives_.clear();
  rebuildList();
  leaveCdMode();
}

void CVeltoDlg::onLoadPlaylist() {
  debug("OnLoadPlaylist\n");
  if (!savePrompt()) return;
  const QString path = QFileDialog::getOpenFileName(this, tr("Load playlist"), {}, tr("playlist (*.ppl)"));
  if (!path.isEmpty()) loadPlaylist(path);
}

bool CVeltoDlg::loadPlaylist(const QString& path) {
  std::vector<TrackInfo> out;
  if (!logic_->openPlaylist(out, utf8(path).c_str())) return false;
  tracks_ = std::move(out);
  leaveCdMode();
  rebuildList();
  return true;
}

bool CVeltoDlg::onSavePlaylist() {
  debug("OnSavePlaylist\n");
  QFileDialog dialog(this, tr("Save playlist"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(tr("playlist (*.ppl)"));
  dialog.setDefaultSuffix(QStringLiteral("ppl"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  return logic_->savePlaylist(utf8(dialog.selectedFiles().front()).c_str());
}

bool CVeltoDlg::savePrompt() {
  if (cdMode_ || logic_->isPlaylistSaved()) return true;
  const auto answer = QMessageBox::question(this, QString(), tr("Playlist has been changed. Do you want to save?"),
                                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  if (answer == QMessageBox::Cancel) return false;
  if (answer == QMessageBox::No) return true;
  return onSavePlaylist();
}

void CVeltoDlg::enterCdMode() {
  cdMode_ = true;
  enableCommand(IdAddFile, false);
  enableCommand(IdSavePlaylist, false);
  list_->setAcceptDrops(false);
  list_->viewport()->setAcceptDrops(false);
}

void CVeltoDlg::leaveCdMode() {
  cdMode_ = false;
  enableCommand(IdAddFile, true);
  enableCommand(IdSavePlaylist, true);
  list_->setAcceptDrops(true);
  list_->viewport()->setAcceptDrops(true);
}
