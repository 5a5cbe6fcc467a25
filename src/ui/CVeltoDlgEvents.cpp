// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "logic/MediaRemovalBroadcast.h"
#include "ui/CVeltoDlg.h"
#include "ui/CVeltoDlgShared.h"
#include "ui/DeviceWatcher.h"
#include "ui/TrackText.h"
#include "ui/WindowEvent.h"
#include "ui/art/AlbumArt.h"
#include "ui/controls/DropableListCtrl.h"
#include "ui/controls/PNGButton.h"
#include "ui/controls/PlaylistModel.h"
#include "ui/controls/SliderCtrl.h"
#include "ui/dialogs/OpenCDDlg.h"
#include "ui/dialogs/RamModeDlg.h"

// Reports from the logic and the device watcher, shown as they arrive.

using ui::WindowEvent;
using veltodlg::debug;
using veltodlg::fromUtf8;

namespace {
// Started counts as playing here. onPlayState displays it as Playing.
bool isPlayingState(int state) { return state == PlayState::Playing || state == PlayState::Started; }
}  // namespace

// Events that are not WindowEvents go to the base class. Before ready_, or without a logic, only
// Error reports get through.
void CVeltoDlg::customEvent(QEvent* event) {
  if (!WindowEvent::isWindowEvent(event)) {
    QMainWindow::customEvent(event);
    return;
  }
  const auto& report = *static_cast<const WindowEvent*>(event);
  // After shutdown only errors are still shown.
  if ((logic_ == nullptr || !ready_) && report.code() != WindowEvent::Error) return;
  // Reports that open or close a dialog wait; the rest (play state) show at once.
  const auto code = report.code();
  const bool opensDialog = code == WindowEvent::DopQuestion || code == WindowEvent::Error ||
                           code == WindowEvent::RamLoadProgress || code == WindowEvent::RamLoadCompleted ||
                           code == WindowEvent::RamLoadStopped;
  // Qt deletes the original event when this returns, so a copy is queued instead. The copy carries
  // every field that handle reads. A new WindowEvent field that handle uses must also be copied
  // here.
  if (discardingMouse_ && opensDialog) {
    auto later = std::make_unique<WindowEvent>(report.code(), report.arg(), report.value());
    later->paths = report.paths;
    later->trackId = report.trackId;
    later->missingMs = report.missingMs;
    deferredReports_.push_back(std::move(later));
    return;
  }
  handle(report);
}

// Optional track ids become a pointer or nullptr. A value of 1 on a dialog-closed report means OK.
void CVeltoDlg::handle(const WindowEvent& event) {
  switch (event.code()) {
    case WindowEvent::PlayState: onPlayState(static_cast<int>(event.value()), event.arg()); break;
    case WindowEvent::PlayTime: onPlayTime(event.value()); break;
    case WindowEvent::TrackFinished: logic_->continueAfterTrack(); break;
    case WindowEvent::RamLoadProgress: onRamLoadProgress(event.value()); break;
    case WindowEvent::RamLoadCompleted:
      debug("completedRamLoad\n");
      if (ramMode_->isVisible()) ramMode_->hide();
      break;
    case WindowEvent::RamLoadStopped: {
      // The current index is read before stop() is called, so the entry that was loading is kept.
      const int index = logic_->getCurrentIndex();
      logic_->stop();
      if (ramMode_->isVisible()) ramMode_->hide();
      // The refusal and this report may come in either order.
      if (std::exchange(ramLimitHit_, false) && index >= 0) {
        playStreamed(index);
      } else {
        ramStoppedIndex_ = index;
      }
      break;
    }
    case WindowEvent::Error:
      showError(static_cast<std::uint32_t>(event.value()),
                event.paths.isEmpty() ? std::nullopt : std::optional(event.paths.front()), event.missingMs);
      break;
    case WindowEvent::PlaylistEnd: logic_->endOfPlaylist(); break;
    case WindowEvent::RestartAt: logic_->restartAt(event.trackId ? &*event.trackId : nullptr); break;
    case WindowEvent::PreloadRequest: logic_->preloadNext(event.trackId ? &*event.trackId : nullptr); break;
    case WindowEvent::PreferencesClosed: onPreferencesClosed(event.value() == 1); break;
    case WindowEvent::OpenCdClosed: onOpenCdClosed(event.value() == 1); break;
    case WindowEvent::RamModeCancel: logic_->stop(); break;
    case WindowEvent::TracksParsed: onTracksParsed(); break;
    case WindowEvent::DopQuestion: onDopQuestion(event.paths.value(0)); break;
    case WindowEvent::PlaylistChanged: {
      // Re-read as after adding files: entries were replaced in the background.
      std::vector<TrackInfo> out;
      // If the playlist cannot be read, the old list and current index stay as they were.
      if (!logic_->getPlaylist(out)) break;
      tracks_ = std::move(out);
      currentIndex_ = logic_->getCurrentIndex();
      rebuildList();
      break;
    }
    case WindowEvent::Command: onCommand(static_cast<int>(event.value())); break;
    case WindowEvent::FilesDropped: onFilesDropped(event.paths, event.arg()); break;
    case WindowEvent::MoveRows: onMoveRows(event.arg()); break;
    case WindowEvent::PlaySelected: onPlaySelected(); break;
  }
}

void CVeltoDlg::onPlayState(int state, int index) {
  // The five transport commands are enabled on every report, including a repeated one.
  for (int id : {IdPlay, IdStop, IdPrevious, IdNext, IdPause}) enableCommand(id, true);
  const int shown = state == PlayState::Started ? PlayState::Playing : state;
  // A restart of the playing entry (Started) still refreshes the position and texts.
  if (shown == shownState_ && state != PlayState::Started && index == shownIndex_) return;
  // The slider resets only on a new entry or a restart. Paused on entry 3 followed by Playing on
  // entry 3 keeps the position.
  const bool entryChanged = index != shownIndex_ || state == PlayState::Started;
  shownState_ = shown;
  shownIndex_ = index;
  currentIndex_ = logic_->getCurrentIndex();
  if (isPlayingState(state)) {
    debug("changePlayStatus play\n");
    list_->clearSelection();
    list_->playlistModel()->setMark(index, false);
    list_->setEntrySelected(index, true);
    list_->showEntry(index);
    const TrackInfo* track = currentTrack();
    const auto seconds = track != nullptr ? ui::wholeSeconds(track->duration) : 0;
    // The range is in whole seconds, capped at INT32_MAX. A page step of 0 stops clicks on the
    // groove from jumping.
    slider_->setRange(0, static_cast<int>(std::min<std::uint64_t>(seconds, INT32_MAX)));
    slider_->setPageStep(0);
    if (entryChanged) slider_->setValue(0);
    slider_->setEnabled(true);
    play_->setImages(QStringLiteral("btn_pause_n"), QStringLiteral("btn_pause_d"));
    updateTrackTexts();
    showSignalPath();
    // The list can be saved or replaced while playing; only a disc waits for Stop.
    enableCommand(IdOpenCD, false);
    action(IdPlay)->setChecked(true);
    action(IdStop)->setChecked(false);
    action(IdPause)->setChecked(false);
  } else if (state == PlayState::Stopped) {
    debug("changePlayStatus stop\n");
    // Passing -1 clears the playing mark from every row.
    list_->playlistModel()->setMark(-1, false);
    slider_->setRange(0, 100);
    slider_->setValue(0);
    slider_->setEnabled(false);
    play_->setImages(QStringLiteral("btn_play_n"), QStringLiteral("btn_play_d"));
    updateTrackTexts();
    showSignalPath();
    enableCommand(IdOpenCD, true);
    action(IdStop)->setChecked(true);
    action(IdPlay)->setChecked(false);
    action(IdPause)->setChecked(false);
  } else if (state == PlayState::Paused) {
    debug("changePlayStatus pause\n");
    // Pausing leaves the slider and texts alone. It marks the row only when the index lies within
    // tracks_, and adds the title prefix.
    if (index >= 0 && index < static_cast<int>(tracks_.size())) list_->playlistModel()->setMark(index, true);
    updateWindowTitle();
    play_->setImages(QStringLiteral("btn_play_n"), QStringLiteral("btn_play_d"));
    action(IdPlay)->setChecked(false);
    action(IdStop)->setChecked(false);
    action(IdPause)->setChecked(true);
  }
  emit playStateShown();
}

void CVeltoDlg::updateTrackTexts() {
  // Reads the state fresh from the logic, unlike updateWindowTitle, which uses shownState_.
  const int state = logic_->getPlayState();
  currentIndex_ = logic_->getCurrentIndex();
  const TrackInfo* track = currentTrack();
  updateWindowTitle();
  // Without a playing or paused track, the art request is empty and every text is cleared.
  if ((state != PlayState::Playing && state != PlayState::Paused) || track == nullptr) {
    albumArt_->request({});
    titleFull_.clear();
    artistFull_.clear();
    fitTrackTexts();
    for (QLabel* label : {elapsed_, total_, format_}) label->clear();
    return;
  }
  albumArt_->request(fromUtf8(track->path));  // read only when the track changes
  const QString name = displayName(*track);
  titleFull_ = name;
  artistFull_ = fromUtf8(track->artist);
  fitTrackTexts();
  total_->setText(ui::timeText(ui::wholeSeconds(track->duration), ui::TimeForm::LongMinutes));
  elapsed_->setText(ui::timeText(logic_->getPlayTime(), ui::TimeForm::LongMinutes));
  format_->setText(ui::formatText(track->format, QString::fromStdString(track->path)));
}

// "Title — Artist — Quelda", with "Paused — " in front while paused.
void CVeltoDlg::updateWindowTitle() {
  const int state = shownState_;
  const TrackInfo* track = currentTrack();
  // Example: Paused, "Song" and "Band" give "Paused — Song — Band — " followed by startTitle_. The
  // artist part is left out when it is empty.
  if ((state != PlayState::Playing && state != PlayState::Paused) || track == nullptr) {
    setWindowTitle(startTitle_);
    return;
  }
  QStringList parts;
  if (state == PlayState::Paused) parts.append(tr("Paused"));
  parts.append(displayName(*track));
  if (!track->artist.empty()) parts.append(fromUtf8(track->artist));
  parts.append(startTitle_);
  setWindowTitle(parts.join(QStringLiteral(" \u2014 ")));
}

void CVeltoDlg::onPlayTime(std::uint64_t seconds) {
  const TrackInfo* track = currentTrack();
  if (platform::debugOutputEnabled()) {
    const std::string line =
        "changePlayTime time[" + std::to_string(seconds) + "sec / " +
        std::to_string(track != nullptr ? static_cast<int>(ui::wholeSeconds(track->duration)) : 0) + "sec]\n";
    debug(line.c_str());
  }
  // While the thumb is held the time shows where it is, not where playback is.
  if (!thumbDragging_ && !trackClicked_) {
    slider_->setValue(static_cast<int>(std::min<std::uint64_t>(seconds, INT32_MAX)));
    elapsed_->setText(ui::timeText(seconds, ui::TimeForm::LongMinutes));
  }
  // A restart for a new format opens a new device session mid-playback.
  const std::uint32_t before = signalSession_;
  showSignalPath();
  // A change in signalSession_ across showSignalPath emits playStateShown, so remote watchers
  // refresh.
  if (signalSession_ != before) emit playStateShown();
}

void CVeltoDlg::onRamLoadProgress(std::uint64_t seconds) {
  // The first reports can come before the state report that names the entry
  // being loaded; the logic already knows it.
  const int index = logic_->getCurrentIndex();
  // The index comes from the logic, not from shownIndex_. If it is out of range, the name is left
  // unchanged and the total is 0.
  const TrackInfo* track =
      index >= 0 && index < static_cast<int>(tracks_.size()) ? &tracks_[static_cast<std::size_t>(index)] : nullptr;
  const auto total = track != nullptr ? ui::wholeSeconds(track->duration) : 0;
  if (track != nullptr) ramMode_->setFileName(fromUtf8(logic_->getFileName(track->path.c_str())));
  // The dialog is centred only when it first appears, so a later move by the user is kept.
  if (!ramMode_->isVisible()) {
    centreOver(ramMode_);
    ramMode_->show();
  }
  ramMode_->setProgress(static_cast<int>(std::min<std::uint64_t>(total, INT32_MAX)),
                        static_cast<int>(std::min<std::uint64_t>(seconds, INT32_MAX)));
  if (platform::debugOutputEnabled()) {
    const std::string line =
        "changeRamLoadTime time[" + std::to_string(seconds) + "sec / " + std::to_string(total) + "sec]\n";
    debug(line.c_str());
  }
}

void CVeltoDlg::onDeviceChange() {
  // Ignored before ready_ or without a logic. The device list in Preferences is refreshed first.
  if (!ready_ || logic_ == nullptr) return;
  debug("OnDeviceChange\n");
  refreshPreferences();
  // A lost CD drive stops playback, empties the list and leaves CD mode.
  if (logic_->isCDDriveLost()) {
    logic_->stop();
    logic_->newPlaylist();
    tracks_.clear();
    rebuildList();
    leaveCdMode();
  }
  refreshCdDrives();
  // An open CD dialog has its selection reset, because the refilled list may put different drives
  // on the same rows.
  if (openCd_->isVisible()) openCd_->resetSelection();
  // A non-zero mask of removed media goes to the logic. Only when the logic reports a change is
  // the list replaced, and CD mode is left once the list is empty.
  if (const std::uint32_t removed = watcher_ != nullptr ? watcher_->takeRemovedMedia() : 0; removed != 0) {
    MediaRemovalBroadcast removal;
    removal.unitMask = removed;
    std::vector<TrackInfo> out;
    if (logic_->handleMediaRemoval(out, MediaRemovalBroadcast::kMediaRemovalComplete, &removal)) {
      tracks_ = std::move(out);
      currentIndex_ = logic_->getCurrentIndex();
      rebuildList();
      if (tracks_.empty()) leaveCdMode();
    }
  }
}
