// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <string>

#include "contract/AudioTagInfo.h"

struct TrackInfo;

namespace mpris {

class MprisHost;

// The window on the session bus as an MPRIS2 media player
// (org.mpris.MediaPlayer2.quelda at /org/mpris/MediaPlayer2). Remote calls
// become the window's own commands, queued as its buttons queue them, so the
// window always shows what a remote controller sees.
class MprisService : public QObject, public QDBusContext {
  Q_OBJECT
 public:
  static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.quelda";
  static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
  static constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

  explicit MprisService(MprisHost* host);
  ~MprisService() override;

  // False without a session bus; the window then runs without remote control.
  bool registerOnBus();

  // "--play", "--pause" or "--play-pause" among the arguments as the Player
  // method it asks for; empty when none is given.
  static QString remoteMethod(const QStringList& arguments);
  // Calls that method on a running player; false when none answers.
  static bool callRunning(const QString& method, int timeoutMs = 2000);
  // Runs a Player method ("Play", "Next" ...) as if it came over the bus;
  // false for a name that is none of the transport methods.
  bool callLocal(const QString& method);

  MprisHost* host() const { return host_; }
  // The object path that names a playlist entry for as long as it exists.
  static QString trackPath(const TrackInfo& track);
  QVariantMap metadata() const;

 private:
  // Compares the announced properties with what was last sent and emits
  // PropertiesChanged for the Player interface with the ones that differ.
  void announce();

  // The tags of the playing track, read once per track.
  const audioTagInfo_t& tagsOf(const TrackInfo& track) const;

  MprisHost* host_;
  QString busName_;
  mutable std::string tagsPath_;
  mutable audioTagInfo_t tags_;
  QVariantMap announced_;
};

}  // namespace mpris
