// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QLabel>
#include <algorithm>

#include "ui/CVeltoDlg.h"
#include "ui/CVeltoDlgShared.h"
#include "ui/TrackText.h"
#include "ui/controls/PNGButton.h"
#include "ui/controls/SliderCtrl.h"

// Transport commands, repeat and shuffle, and seeking.

using veltodlg::debug;

// Play picks its track from the logic's state. With no current index it takes the first. With a
// skipped current index it takes the following one, or the first if there is none. Otherwise it
// plays the current index. Nothing happens when askForDeviceIfNone returns true.
void CVeltoDlg::onPlay() {
  debug("OnPlay\n");
  if (askForDeviceIfNone()) return;
  enableCommand(IdPlay, false);
  int index = logic_->getCurrentIndex();
  if (index < 0) {
    index = logic_->getFirstIndex();
  } else if (logic_->isSkipped(index)) {
    index = logic_->getFollowingIndex();
    if (index < 0) index = logic_->getFirstIndex();
  }
  // The Play command stays disabled after a successful request; only a refused request enables it
  // again here.
  if (!logic_->playIndex(index, false)) enableCommand(IdPlay, true);
  discardQueuedMouseInput();
}

void CVeltoDlg::onPause() {
  debug("OnPause\n");
  enableCommand(IdPause, false);
  // One command both pauses and resumes: when the logic reports Paused it calls play on
  // currentIndex_, otherwise pause. A refused call re-enables the command.
  const bool ok = logic_->getPlayState() == PlayState::Paused ? logic_->play(currentIndex_) : logic_->pause();
  if (!ok) enableCommand(IdPause, true);
  discardQueuedMouseInput();
}

void CVeltoDlg::onStop() {
  debug("OnStop\n");
  enableCommand(IdStop, false);
  if (!logic_->stop()) enableCommand(IdStop, true);
  discardQueuedMouseInput();
}

void CVeltoDlg::onPrevious() {
  debug("OnPrev\n");
  enableCommand(IdPrevious, false);
  const bool ok = logic_->previous();
  // currentIndex_ is refreshed from the logic whether or not the step succeeded. The command comes
  // back when the step failed or when no track is current (-1).
  currentIndex_ = logic_->getCurrentIndex();
  if (!ok || currentIndex_ == -1) enableCommand(IdPrevious, true);
  discardQueuedMouseInput();
}

void CVeltoDlg::onNext() {
  debug("OnNext\n");
  enableCommand(IdNext, false);
  const bool ok = logic_->next();
  currentIndex_ = logic_->getCurrentIndex();
  if (!ok || currentIndex_ == -1) enableCommand(IdNext, true);
  discardQueuedMouseInput();
}

void CVeltoDlg::onPlaySelected() {
  debug("OnPlaySelected\n");
  const std::vector<int> selected = selectedIndexes();
  // Only exactly one selected row is played. The size test comes first, so with none or several
  // rows selected, askForDeviceIfNone is never called.
  if (selected.size() != 1 || askForDeviceIfNone()) return;
  logic_->playIndex(selected.front(), true);
  discardQueuedMouseInput();
}

// Mode 0 is off, 1 repeats the playlist, and any other value repeats the title, going by the
// images and tooltips. Every call emits modesChanged, even when the mode is unchanged.
void CVeltoDlg::setRepeat(int mode) {
  repeatMode_ = mode;
  const QString image = mode == 0   ? QStringLiteral("btn_roop_d")
                        : mode == 1 ? QStringLiteral("btn_roop_n")
                                    : QStringLiteral("btn_roop_1_n");
  repeat_->setImages(image, image);
  repeat_->setToolTip(mode == 0   ? tr("Repeat: off")
                      : mode == 1 ? tr("Repeat: the playlist")
                                  : tr("Repeat: this title"));
  // The menu index is clamped while repeatMode_ and the logic keep the raw value: mode 5 checks
  // IdRepeatDefault + 2.
  if (QAction* a = action(IdRepeatDefault + std::clamp(mode, 0, 2))) a->setChecked(true);
  // Before the logic exists, only the window's own state, images and menu change.
  if (logic_ != nullptr) logic_->setRepeatMode(mode);
  emit modesChanged();
}

void CVeltoDlg::setShuffleMode(bool on) {
  shuffle_ = on;
  const QString image = on ? QStringLiteral("btn_shuffle_n") : QStringLiteral("btn_shuffle_d");
  shuffleButton_->setImages(image, image);
  shuffleButton_->setToolTip(on ? tr("Shuffle: on") : tr("Shuffle: off"));
  action(IdShuffle)->setChecked(on);
  if (logic_ != nullptr) logic_->setShuffle(on);
  emit modesChanged();
}

const TrackInfo* CVeltoDlg::playingTrack() const {
  // Only a track shown as playing or paused counts as playing; a stopped window reports nullptr
  // even when currentTrack has an entry.
  return shownState_ == PlayState::Playing || shownState_ == PlayState::Paused ? currentTrack() : nullptr;
}

std::uint64_t CVeltoDlg::playTime() const { return logic_ != nullptr ? logic_->getPlayTime() : 0; }

const TrackInfo* CVeltoDlg::currentTrack() const {
  // Any index outside tracks_, including -1 for none, gives nullptr.
  if (currentIndex_ < 0 || currentIndex_ >= static_cast<int>(tracks_.size())) return nullptr;
  return &tracks_[static_cast<std::size_t>(currentIndex_)];
}

// Page clicks only set trackClicked_, and the seek waits for EndScroll. A thumb drag updates the
// elapsed label live and seeks at ThumbPosition. Either path then seeks once, converting the
// slider value through the track's duration.
void CVeltoDlg::onSliderScroll(int code, int position) {
  using S = ui::SliderCtrl;
  bool seekNow = false;
  switch (code) {
    case S::PageLeft:
    case S::PageRight: trackClicked_ = true; break;
    case S::ThumbTrack:
      thumbDragging_ = true;
      thumbValue_ = position;
      // During a drag the raw thumb position is shown as seconds, with negatives clamped to 0.
      elapsed_->setText(ui::timeText(static_cast<std::uint64_t>(std::max(0, position)), ui::TimeForm::LongMinutes));
      break;
    case S::ThumbPosition:
      if (thumbDragging_) {
        thumbDragging_ = false;
        seekNow = true;
      }
      break;
    case S::EndScroll:
      if (trackClicked_) {
        trackClicked_ = false;
        seekNow = true;
      }
      break;
    default: break;
  }
  if (!seekNow || logic_ == nullptr) return;
  const TrackInfo* track = currentTrack();
  const int span = slider_->maximum() - slider_->minimum();
  std::uint64_t seconds = 0;
  if (track != nullptr && span > 0) {
    // For example, value 500, duration 240 and span 1000 give 500 * 240 / 1000 = 120 seconds. With
    // no current track or a zero span, the seek goes to 0.
    const double value = slider_->value() * track->duration / span;
    seconds = value > 0 ? static_cast<std::uint64_t>(value) : 0;
  }
  seekTo(seconds);
}

void CVeltoDlg::seekBy(int seconds) {
  // Seeking by steps works only while the window shows playing or paused.
  if (logic_ == nullptr || (shownState_ != PlayState::Playing && shownState_ != PlayState::Paused)) return;
  const TrackInfo* track = currentTrack();
  if (track == nullptr) return;
  const auto now = static_cast<std::int64_t>(logic_->getPlayTime());
  const auto end = static_cast<std::int64_t>(ui::wholeSeconds(track->duration));
  // Short of the end, so a step forward never finishes the track by itself.
  const std::int64_t to = std::clamp<std::int64_t>(now + seconds, 0, std::max<std::int64_t>(0, end - 1));
  // A clamp that lands on the current second does nothing. For example, at 0 a step of -10 clamps
  // to 0.
  if (to == now) return;
  seekTo(static_cast<std::uint64_t>(to));
  // The slider takes the target seconds, capped at INT32_MAX so the int cast cannot overflow.
  slider_->setValue(static_cast<int>(std::min<std::int64_t>(to, INT32_MAX)));
}

void CVeltoDlg::seekTo(std::uint64_t seconds) {
  if (logic_ == nullptr) return;
  const bool ok = logic_->seek(seconds);
  // The label shows the requested time even if the seek failed; only a successful seek emits
  // seeked.
  elapsed_->setText(ui::timeText(seconds, ui::TimeForm::LongMinutes));
  if (ok) emit seeked(seconds);
}
