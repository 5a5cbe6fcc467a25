// SPDX-License-Identifier: GPL-3.0-or-later
#include <QMessageBox>

#include "platform/config/IniFile.h"
#include "ui/CVeltoDlg.h"
#include "ui/CVeltoDlgShared.h"
#include "ui/MpdHost.h"
#include "ui/dialogs/PreferencesDlg.h"

// The window as an MPD protocol server: the [Server] section of config.ini,
// shared with the daemon, says whether and where it listens.

using veltodlg::fromUtf8;

namespace {

// An empty settings path gives nullopt without any load attempt.
std::optional<platform::IniFile> loadIni(const std::string& path) {
  return path.empty() ? std::nullopt : platform::IniFile::load(path);
}

}  // namespace

// The file is read again on each call. A missing file, section or key reads as off.
bool CVeltoDlg::serverEnabled() const {
  const auto file = loadIni(settingsPath_);
  const platform::IniSection* s = file ? file->section("Server") : nullptr;
  return s != nullptr && s->flag("Enabled", false);
}

void CVeltoDlg::setServerEnabled(bool on) {
  if (settingsPath_.empty()) return;
  // A missing or unloadable file starts from an empty IniFile. Otherwise its other sections are
  // kept and only [Server] Enabled is rewritten.
  platform::IniFile file = loadIni(settingsPath_).value_or(platform::IniFile{});
  file.sectionForWrite("Server").set("Enabled", on ? "yes" : "no");
  if (!file.save(settingsPath_)) showError(PlayerErrors::SaveSettingsFailed, fromUtf8(settingsPath_));
}

// serverError_ collects the reason the server is not running. An unreadable [Server] section or a
// failed start both stop or skip the host and end in one warning box.
void CVeltoDlg::applyServerSetting() {
  serverError_.clear();
  if (logic_ == nullptr) return;
  mpd::ServerConfig config;
  config.socketPath = mpd::ServerConfig::defaultSocketPath();
  std::string error;
  const auto file = loadIni(settingsPath_);
  const platform::IniSection* s = file ? file->section("Server") : nullptr;
  if (s != nullptr && !config.read(*s, error)) {
    serverError_ = tr("The [Server] settings in %1 cannot be used: %2").arg(fromUtf8(settingsPath_), fromUtf8(error));
  }
  if (!config.enabled || !serverError_.isEmpty()) {
    if (mpdHost_ != nullptr) mpdHost_->stop();
  } else {
    // The host is created and connected once and then kept; turning it off only stops it.
    if (mpdHost_ == nullptr) {
      mpdHost_ = new ui::MpdHost(*logic_, this);
      connect(mpdHost_, &ui::MpdHost::remoteChanged, this, &CVeltoDlg::showRemoteChange);
      // List changes call windowChanged with true; play-state and mode changes call it with false.
      connect(this, &CVeltoDlg::listShown, mpdHost_, [this] { mpdHost_->windowChanged(true); });
      connect(this, &CVeltoDlg::playStateShown, mpdHost_, [this] { mpdHost_->windowChanged(false); });
      connect(this, &CVeltoDlg::modesChanged, mpdHost_, [this] { mpdHost_->windowChanged(false); });
      connect(this, &CVeltoDlg::seeked, mpdHost_, [this] { mpdHost_->windowSeeked(); });
    }
    // Settings changed since it started (a port, a password) take effect on a restart.
    QString why;
    if (!mpdHost_->start(config, why))
      serverError_ = tr("Other programs cannot control Quelda: %1. Change Port in the [Server] section of %2, "
                        "or end the other program.")
                         .arg(why, fromUtf8(settingsPath_));
  }
  if (serverError_.isEmpty()) return;
  auto* box =
      new QMessageBox(QMessageBox::Warning, tr("Control from other programs"), serverError_, QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // The box opens without blocking and deletes itself when closed.
  box->open();
}

void CVeltoDlg::showRemoteChange(bool playlist) {
  if (!ready_ || logic_ == nullptr) return;
  if (playlist) {
    std::vector<TrackInfo> out;
    // A remote playlist change is applied only when the logic returns the list.
    if (logic_->getPlaylist(out)) {
      tracks_ = std::move(out);
      rebuildList();
    }
  }
  // Modes are set again only when they differ, so an unchanged mode emits no modesChanged back to
  // the host.
  if (const int mode = logic_->getRepeatMode(); mode != repeatMode_) setRepeat(mode);
  if (const bool on = logic_->getShuffle(); on != shuffle_) setShuffleMode(on);
  refreshVolume();
}
