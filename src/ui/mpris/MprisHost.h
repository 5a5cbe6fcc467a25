// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <vector>

class IVeltoLogicAPI;
class QObject;
class QWidget;
struct TrackInfo;

namespace mpris {

// What remote control reads from the player window and asks of it. The
// window implements it, so the bus objects never see the window's class.
class MprisHost {
 public:
  // The window's commands a remote controller can give.
  enum class RemoteCommand {
    Play,
    Pause,
    Stop,
    Previous,
    Next,
    RepeatDefault,
    RepeatPlaylist,
    RepeatTitle,
    Shuffle,
    Exit
  };

  virtual ~MprisHost() = default;

  // The window itself: the owner of the bus objects, the context queued calls
  // run in (dropped if it goes first) and what Raise brings up.
  virtual QWidget* hostWindow() = 0;
  // changed runs when the shown play state, the repeat/shuffle modes or the art change,
  // seeked after a seek the logic took; both stop when receiver goes.
  virtual void watchHost(QObject* receiver, std::function<void()> changed, std::function<void(quint64)> seeked) = 0;

  virtual int shownState() const = 0;  // a PlayState value
  virtual int repeatMode() const = 0;  // 0 default, 1 playlist, 2 title
  virtual bool shuffle() const = 0;
  virtual const std::vector<TrackInfo>& tracks() const = 0;
  virtual const TrackInfo* playingTrack() const = 0;  // null unless playing or paused
  virtual std::uint64_t playTime() const = 0;
  // The title the window shows for the playing track.
  virtual QString shownTitle() const = 0;
  // What reaches the device, in one line; empty when nothing plays.
  virtual QString signalPathText() const { return {}; }
  // file:// URL of the playing track's picture; empty when it has none.
  virtual QString artUrl() const { return {}; }
  // The converter's own volume control, as 0.0-1.0 of its range; false when
  // the device has none (the samples are never scaled instead).
  virtual bool hardwareVolume(double& fraction) const {
    (void)fraction;
    return false;
  }
  virtual void setHardwareVolume(double fraction) { (void)fraction; }
  // Null once the window has shut playback down.
  virtual IVeltoLogicAPI* logic() const = 0;

  // False while the command's button is disabled (one still running).
  virtual bool commandEnabled(RemoteCommand command) const = 0;
  virtual void runCommand(RemoteCommand command) = 0;
  virtual void seekTo(std::uint64_t seconds) = 0;
  virtual void addDroppedFiles(const QStringList& paths, int insertAt) = 0;
};

}  // namespace mpris
