// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAbstractButton>
#include <QFileInfo>
#include <QMessageBox>
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "contract/ErrorCode.h"
#include "ui/CVeltoDlg.h"
#include "ui/CVeltoDlgShared.h"
#include "ui/ErrorTable.h"
#include "ui/MpdHost.h"
#include "ui/TrackText.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/ErrorDlg.h"
#include "ui/dialogs/OpenCDDlg.h"
#include "ui/dialogs/PreferencesDlg.h"
#include "ui/dialogs/PropertiesDlg.h"
#include "ui/dialogs/RamModeDlg.h"

// The dialogs the window opens, and what it takes from them when they close.

using veltodlg::debug;
using veltodlg::fromUtf8;
using veltodlg::utf8;

namespace {
// At most ten device names are read, each read through strnlen with this byte limit. A name that
// fills all 32 bytes without a terminator is still read correctly.
constexpr int kDeviceNames = 10;
constexpr int kDeviceNameBytes = 32;
}  // namespace

// adjustSize runs first so width() and height() are final. The dialog's centre is then placed on
// the frame's centre: with the frame centre at (500,400) and a 300x200 dialog, the top-left lands
// at (350,300).
void CVeltoDlg::centreOver(QWidget* dialog) {
  dialog->adjustSize();
  const QRect frame = frameGeometry();
  dialog->move(frame.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
}

bool CVeltoDlg::refreshPreferences() {
  // The buffers are zero-filled, so a slot the logic does not write reads as empty. names points
  // into buffers, which outlive the call.
  std::vector<std::array<char, kDeviceNameBytes>> buffers(kDeviceNames);
  char* names[kDeviceNames];
  for (int i = 0; i < kDeviceNames; ++i) {
    buffers[static_cast<std::size_t>(i)].fill('\0');
    names[i] = buffers[static_cast<std::size_t>(i)].data();
  }
  int count = 0;
  logic_->getDeviceList(names, kDeviceNames, &count, false);
  QStringList list;
  // count is clamped to the range 0 to 10, so a negative or oversized report from the logic cannot
  // index past names.
  for (int i = 0; i < std::clamp(count, 0, kDeviceNames); ++i) {
    list.append(QString::fromUtf8(names[i], static_cast<qsizetype>(strnlen(names[i], kDeviceNameBytes))));
  }
  preferences_->setTrimEncoderDelay(settings_.trimEncoderDelay != 0);
  preferences_->setResampling(settings_.resample != 0);
  preferences_->setServing(serverEnabled());
  // The result of refresh decides whether onPreferences shows the dialog at all.
  return preferences_->refresh(list, deviceName_, dsdOutput_, expandToRam_, ramSizeMB_, cdMode_);
}

void CVeltoDlg::onPreferences() {
  debug("OnPreferences\n");
  if (!refreshPreferences()) return;
  // The playing flag comes from shownState_, the state last shown, not from a fresh query of the
  // logic.
  preferences_->setPlaying(shownState_ == PlayState::Playing || shownState_ == PlayState::Paused);
  centreOver(preferences_);
  // show() is not modal. The answer comes back later as a PreferencesClosed report, which handle
  // turns into onPreferencesClosed.
  preferences_->show();
}

// A first start without a USB converter has no device yet: rather than an
// error, the place to choose one.
bool CVeltoDlg::askForDeviceIfNone() {
  // Returns true whenever the device name is empty, even if onPreferences then declined to open.
  if (!deviceName_.isEmpty()) return false;
  onPreferences();
  return true;
}

void CVeltoDlg::onPreferencesClosed(bool ok) {
  if (!ok) return;
  dsdOutput_ = preferences_->dsdOutputChecked();
  expandToRam_ = preferences_->expandToRamChecked();
  deviceName_ = preferences_->selectedDevice();
  // A negative RAM size from the dialog becomes 0 before the unsigned cast.
  ramSizeMB_ = static_cast<unsigned>(std::max(0, preferences_->ramSizeMB()));
  logic_->setConfig(utf8(deviceName_), expandToRam_, dsdOutput_, static_cast<int>(ramSizeMB_));
  settings_.trimEncoderDelay = preferences_->trimEncoderDelayChecked() ? 1 : 0;
  logic_->setTrimEncoderDelay(settings_.trimEncoderDelay != 0);
  settings_.resample = preferences_->resamplingChecked() ? 1 : 0;
  logic_->setResampling(settings_.resample != 0);
  // clearSkipped runs after the new configuration reaches the logic. The volume is then re-read
  // and the settings written.
  logic_->clearSkipped();
  refreshVolume();
  collectAndWriteSettings();
  // The server setting is applied when the chosen value differs from the stored flag or from
  // whether the host is actually running. For example, a server that should run but is not running
  // is started again.
  if (preferences_->servingChecked() != serverEnabled() ||
      preferences_->servingChecked() != (mpdHost_ != nullptr && mpdHost_->running())) {
    setServerEnabled(preferences_->servingChecked());
    applyServerSetting();
  }
}

void CVeltoDlg::refreshCdDrives() {
  // cdDrives_ and the dialog's list are filled in the same order. A dialog row is therefore an
  // index into cdDrives_, which onOpenCdClosed relies on.
  logic_->getCDDrives(cdDrives_);
  QStringList names;
  for (const CdDriveInfo& drive : cdDrives_) names.append(fromUtf8(drive.name));
  openCd_->setDrives(names);
}

void CVeltoDlg::onOpenCD() {
  debug("OnOpenCD\n");
  // A false savePrompt leaves the dialog unopened.
  if (!savePrompt()) return;
  refreshCdDrives();
  centreOver(openCd_);
  openCd_->show();
}

void CVeltoDlg::onOpenCdClosed(bool ok) {
  if (!ok) return;
  const int row = openCd_->selectedRow();
  // The row is checked against cdDrives_, because the list can be refilled by onDeviceChange
  // between showing the dialog and closing it.
  if (row < 0 || row >= static_cast<int>(cdDrives_.size())) return;
  const char letter = cdDrives_[static_cast<std::size_t>(row)].letter;
  // When a new playlist is made, the old entries and CD mode are cleared first. If rebuildList
  // fails, the disc is not opened.
  if (logic_->newPlaylist()) {
    tracks_.clear();
    if (!rebuildList()) return;
    leaveCdMode();
  }
  std::vector<TrackInfo> out;
  logic_->openCD(letter, out);
  tracks_ = std::move(out);
  rebuildList();
  // CD mode starts only when the disc yielded tracks.
  if (!tracks_.empty()) enterCdMode();
}

void CVeltoDlg::onAbout() {
  debug("OnAbout\n");
  if (about_ == nullptr) return;
  centreOver(about_);
  about_->show();
}

void CVeltoDlg::onProperties() {
  const std::vector<int> selected = selectedIndexes();
  // Runs only with exactly one selected entry, whose index is used to read tracks_.
  if (selected.size() != 1) return;
  const TrackInfo& track = tracks_[static_cast<std::size_t>(selected.front())];
  const QString path = fromUtf8(track.path);
  const QString name = logic_ != nullptr ? fromUtf8(logic_->getFileName(track.path.c_str())) : ui::fileNameOf(path);
  ui::PropertiesDlg::Entry entry;
  entry.fileName = name;
  entry.path = path;
  entry.format = track.format;
  entry.duration = track.duration;
  // The size is set only for a file that exists; otherwise the entry's default stays.
  if (const QFileInfo file(path); file.exists()) entry.size = file.size();
  // The entry keeps only title and artist; the rest is read now, and the
  // format too when the background read has not reached the entry yet.
  audioInfo_t format{};
  // When tags are read, their format replaces the entry's only if the sample rate is still 0. If
  // the tag read fails, title and artist come from the playlist entry.
  if (logic_ != nullptr && logic_->getTags(track.path.c_str(), entry.tags, &format)) {
    if (entry.format.sampleRate == 0) {
      entry.format = format;
      entry.duration = format.duration;
    }
  } else {
    entry.tags.title = track.title;
    entry.tags.artist = track.artist;
  }
  properties_->setEntry(entry);
  centreOver(properties_);
  properties_->show();
}

void CVeltoDlg::showError(std::uint32_t code, std::optional<QString> errorPath, std::uint64_t missingMs) {
  const bool first = errors_ == nullptr;
  // The error dialog is created on the first error and parented to the window. Only that first
  // time is it centred.
  if (first) errors_ = new ui::ErrorDlg(this);
  // The path comes from errorPath if given, otherwise from the logic's current path, and is empty
  // when there is no logic.
  const QString path = errorPath           ? *errorPath
                       : logic_ != nullptr ? QString::fromUtf8(logic_->getCurrentPath())
                                           : QString();
  auto message = ui::ErrorTable::message(code, path);
  if (message && missingMs != 0) {
    *message += QStringLiteral(" - ") +
                QString::fromStdString(errors::missingAudio(code, missingMs, ui::ErrorTable::reasonLanguage()));
  }
  // While closing_, the message goes into a modal box and the function returns before the RAM
  // handling below.
  if (closing_) {
    if (message) errors_->addMessage(*message);
    QMessageBox::critical(this, tr("Error"), message.value_or(QString()), QMessageBox::Ok);
    return;
  }
  if (first) centreOver(errors_);
  errors_->show();
  // A track the RAM store could not hold (over the user's limit, or refused
  // by the store) plays streamed; the message names the setting.
  const std::uint32_t storeCode = code & 0x80FFFF00u;
  if (storeCode == (0x80000000u | ErrorCodes::RamLimitExceeded) ||
      storeCode == (0x80000000u | ErrorCodes::RamAllocFailed)) {
    // The refusal and the RamLoadStopped report can come in either order. If the stop came first,
    // ramStoppedIndex_ names the entry and it replays now. Otherwise ramLimitHit_ tells the later
    // stop report to replay it. exchange resets the index to -1, so the replay happens once.
    if (const int stopped = std::exchange(ramStoppedIndex_, -1); stopped >= 0) {
      playStreamed(stopped);
    } else {
      ramLimitHit_ = true;
    }
    errors_->addMessage(tr("%1 does not fit in the memory Expand to RAM may use (%2 MB, set in Configure > "
                           "Preferences): it plays streamed from the file instead.")
                            .arg(ui::fileNameOf(path), QString::number(ramSizeMB_)));
    return;
  }
  // A store error is handled even when the table has no message for it. Other codes without a
  // message show nothing.
  if (!message) return;
  // With the device's own words: who holds the card, why a disc image was refused.
  if (logic_ != nullptr && errors::showsDeviceDetail(code)) {
    if (const std::string detail = logic_->getDeviceErrorDetail(); !detail.empty())
      *message += QStringLiteral(" - ") + QString::fromStdString(detail);
  }
  errors_->addMessage(*message);
}

// The track once more without Expand to RAM; the setting stays for the next ones.
void CVeltoDlg::playStreamed(int index) {
  const std::string device = utf8(deviceName_);
  const auto limit = static_cast<int>(ramSizeMB_);
  // Expand to RAM is switched off only around playIndex and then restored. Only this one start
  // reads the file streamed.
  logic_->setConfig(device, false, dsdOutput_, limit);
  logic_->playIndex(index, false);
  logic_->setConfig(device, expandToRam_, dsdOutput_, limit);
  // Nothing is loading any more.
  ramMode_->hide();
}

// The answer is stored per device name and written to disk when settingsPath_ is set. It is then
// handed to the logic.
void CVeltoDlg::onDopQuestion(const QString& device) {
  QMessageBox box(QMessageBox::Question, tr("DSD over PCM"),
                  tr("Does %1 take DoP (DSD over PCM)? A converter that does not plays it as loud noise.").arg(device),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.button(QMessageBox::Yes)->setText(tr("Yes, it takes DoP"));
  box.button(QMessageBox::No)->setText(tr("Convert to PCM"));
  // The safe answer is the one Enter gives.
  box.setDefaultButton(QMessageBox::No);
  const bool takesDop = box.exec() == QMessageBox::Yes;
  settings_.dopDevices[utf8(device)] = takesDop;
  if (!settingsPath_.empty()) settings_.write(settingsPath_);
  logic_->answerDopQuestion(takesDop);
}
