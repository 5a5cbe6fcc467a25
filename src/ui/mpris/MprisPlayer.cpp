// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/mpris/MprisPlayer.h"

#include <QDBusError>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <limits>

#include "logic/PlayState.h"
#include "logic/TrackInfo.h"
#include "ui/mpris/MprisService.h"

namespace mpris {

namespace {

// The host counts playback time in whole seconds, while MPRIS positions and lengths are
// microseconds, so every conversion multiplies or divides by this.
constexpr qlonglong kMicro = 1000000;
// Indexed by the host's repeat mode in both directions: loopStatusOf reads the text, setLoopStatus
// maps a text back to the command at the same index.
constexpr const char* kLoopTexts[] = {"None", "Playlist", "Track"};
constexpr MprisHost::RemoteCommand kLoopCommands[] = {MprisHost::RemoteCommand::RepeatDefault,
                                                      MprisHost::RemoteCommand::RepeatPlaylist,
                                                      MprisHost::RemoteCommand::RepeatTitle};

// Duration in seconds rounded to whole microseconds: 3.5 gives 3500000.
qlonglong lengthOf(const TrackInfo& track) { return static_cast<qlonglong>(std::llround(track.duration * 1e6)); }

}  // namespace

MprisPlayer::MprisPlayer(MprisService* service) : QDBusAbstractAdaptor(service), service_(service) {}

QString MprisPlayer::playbackStatusOf(int shownState) {
  switch (shownState) {
    case PlayState::Playing: return QStringLiteral("Playing");
    case PlayState::Paused: return QStringLiteral("Paused");
    default: return QStringLiteral("Stopped");
  }
}

QString MprisPlayer::loopStatusOf(int repeatMode) {
  // Out-of-range modes are clamped, so -1 reads as "None" and 5 as "Track".
  return QString::fromLatin1(kLoopTexts[std::clamp(repeatMode, 0, 2)]);
}

QString MprisPlayer::playbackStatus() const { return playbackStatusOf(service_->host()->shownState()); }

QString MprisPlayer::loopStatus() const { return loopStatusOf(service_->host()->repeatMode()); }

// An unknown status is ignored without an error; a known one is queued as the matching repeat
// command.
void MprisPlayer::setLoopStatus(const QString& status) {
  for (int mode = 0; mode < 3; ++mode) {
    if (status == QLatin1String(kLoopTexts[mode])) {
      const MprisHost::RemoteCommand command = kLoopCommands[mode];
      queue([command](MprisHost& w) { w.runCommand(command); });
      return;
    }
  }
}

double MprisPlayer::volume() const {
  double fraction = 1.0;
  // A host without hardware volume returns false, and full volume 1.0 is reported.
  return service_->host()->hardwareVolume(fraction) ? fraction : 1.0;
}

void MprisPlayer::setVolume(double volume) {
  // NaN and infinities are dropped; other values are clamped to 0..1 when the queued call runs, so
  // 1.5 sets 1.0.
  if (!std::isfinite(volume)) return;
  queue([volume](MprisHost& w) { w.setHardwareVolume(std::clamp(volume, 0.0, 1.0)); });
}

bool MprisPlayer::shuffle() const { return service_->host()->shuffle(); }

void MprisPlayer::setShuffle(bool on) {
  // Shuffle is a toggle, so it runs only when the state differs at the time the queued call runs;
  // setting the same value twice toggles nothing.
  queue([on](MprisHost& w) {
    if (w.shuffle() != on) w.runCommand(MprisHost::RemoteCommand::Shuffle);
  });
}

QVariantMap MprisPlayer::metadata() const { return service_->metadata(); }

qlonglong MprisPlayer::position() const {
  const MprisHost* w = service_->host();
  // No playing track reads as 0; playTime is capped at max/kMicro before the multiply so the
  // product fits in qlonglong.
  if (w->playingTrack() == nullptr) return 0;
  return static_cast<qlonglong>(
             std::min<std::uint64_t>(w->playTime(), std::numeric_limits<qlonglong>::max() / kMicro)) *
         kMicro;
}

bool MprisPlayer::canSeek() const { return service_->host()->playingTrack() != nullptr; }

// Every setter and method reaches the host through here, so the host call runs later from the
// window's event loop, after the bus method has returned.
void MprisPlayer::queue(std::function<void(MprisHost&)> command) {
  MprisHost* host = service_->host();
  // The window as context: a call still queued when it goes is dropped.
  QMetaObject::invokeMethod(
      host->hostWindow(), [host, command = std::move(command)] { command(*host); }, Qt::QueuedConnection);
}

// As the buttons: a command whose button is disabled (one still running) is not taken.
void MprisPlayer::runCommand(MprisHost& host, MprisHost::RemoteCommand command) {
  if (!host.commandEnabled(command)) return;
  host.runCommand(command);
}

void MprisPlayer::Next() {
  queue([](MprisHost& w) { runCommand(w, MprisHost::RemoteCommand::Next); });
}

void MprisPlayer::Previous() {
  queue([](MprisHost& w) { runCommand(w, MprisHost::RemoteCommand::Previous); });
}

void MprisPlayer::Pause() {
  queue([](MprisHost& w) {
    // Only while playing, so a paused or stopped player is left as it is.
    if (w.shownState() == PlayState::Playing) runCommand(w, MprisHost::RemoteCommand::Pause);
  });
}

void MprisPlayer::PlayPause() {
  queue([](MprisHost& w) {
    // Decided on the shown state when the call runs: Playing pauses, anything else plays.
    runCommand(w,
               w.shownState() == PlayState::Playing ? MprisHost::RemoteCommand::Pause : MprisHost::RemoteCommand::Play);
  });
}

void MprisPlayer::Stop() {
  queue([](MprisHost& w) {
    // Stop is taken only while playing or paused; a stopped player gets no command.
    if (w.shownState() == PlayState::Playing || w.shownState() == PlayState::Paused)
      runCommand(w, MprisHost::RemoteCommand::Stop);
  });
}

// Play resumes a paused track, as the play button does.
void MprisPlayer::Play() {
  queue([](MprisHost& w) {
    // Already playing: nothing is sent.
    if (w.shownState() != PlayState::Playing) runCommand(w, MprisHost::RemoteCommand::Play);
  });
}

void MprisPlayer::Seek(qlonglong offset) {
  queue([offset](MprisHost& w) {
    const TrackInfo* track = w.playingTrack();
    if (track == nullptr) return;
    const qlonglong length = lengthOf(*track);
    // The current time in microseconds, capped at the track's whole seconds: with a 200.4 s track
    // the cap is 200 s, so a play time of 205 s counts as 200000000.
    const qlonglong now =
        static_cast<qlonglong>(std::min<std::uint64_t>(w.playTime(), static_cast<std::uint64_t>(length) / kMicro)) *
        kMicro;
    // Saturating: offsets near the int64 limits must not wrap.
    qlonglong target = 0;
    if (offset > 0 && now > std::numeric_limits<qlonglong>::max() - offset) {
      target = std::numeric_limits<qlonglong>::max();
    } else {
      target = now + offset;
    }
    // Past the end means the next track; before the start means the start.
    if (target >= length) {
      runCommand(w, MprisHost::RemoteCommand::Next);
      return;
    }
    // Negative targets seek to 0; others truncate to whole seconds, so 12900000 seeks to 12.
    w.seekTo(static_cast<std::uint64_t>(std::max<qlonglong>(target, 0) / kMicro));
  });
}

void MprisPlayer::SetPosition(const QDBusObjectPath& trackId, qlonglong position) {
  // Compared as a path string with the one MprisService builds for the playing track when the
  // queued call runs.
  const QString wanted = trackId.path();
  queue([wanted, position](MprisHost& w) {
    const TrackInfo* track = w.playingTrack();
    // A stale id (the track changed since the caller looked) or a position off the track is ignored.
    if (track == nullptr || MprisService::trackPath(*track) != wanted) return;
    // A position equal to the length is accepted and seeks to its whole seconds: 200400000 seeks
    // to 200.
    if (position < 0 || position > lengthOf(*track)) return;
    w.seekTo(static_cast<std::uint64_t>(position / kMicro));
  });
}

void MprisPlayer::OpenUri(const QString& uri) {
  // StrictMode rejects a malformed URI instead of repairing it; only a file URL naming an existing
  // readable regular file goes on.
  const QUrl url(uri, QUrl::StrictMode);
  const QFileInfo file(url.isLocalFile() ? url.toLocalFile() : QString());
  if (!url.isValid() || !url.isLocalFile() || !file.isFile() || !file.isReadable()) {
    // QtDBus keeps the call's context on the registered object, not on its adaptors.
    if (service_->calledFromDBus())
      service_->sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("not a readable local file: %1").arg(uri));
    return;
  }
  // Resolved now, so the queued call carries a plain absolute path.
  const QString path = file.absoluteFilePath();
  queue([path](MprisHost& w) {
    // The size before the add tells whether the list was empty; -1 as the insert position adds at
    // the end.
    const std::size_t before = w.tracks().size();
    w.addDroppedFiles({path}, -1);
    // A list that was empty starts with it; otherwise it joins the end.
    if (before == 0 && !w.tracks().empty() && w.shownState() != PlayState::Playing &&
        w.shownState() != PlayState::Paused)
      runCommand(w, MprisHost::RemoteCommand::Play);
  });
}

}  // namespace mpris
