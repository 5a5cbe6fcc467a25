// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QString>
#include <QVariantMap>
#include <functional>

#include "ui/mpris/MprisHost.h"

namespace mpris {

class MprisService;

// org.mpris.MediaPlayer2.Player. Every input comes from another process:
// unknown enum texts are ignored, seeks are clamped to the track, a position
// is only taken for the track that is playing, and only local files open.
class MprisPlayer : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
  Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
  Q_PROPERTY(double Rate READ rate WRITE setRate)
  Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
  Q_PROPERTY(QVariantMap Metadata READ metadata)
  Q_PROPERTY(double Volume READ volume WRITE setVolume)
  Q_PROPERTY(qlonglong Position READ position)
  Q_PROPERTY(double MinimumRate READ rate)
  Q_PROPERTY(double MaximumRate READ rate)
  Q_PROPERTY(bool CanGoNext READ canControl)
  Q_PROPERTY(bool CanGoPrevious READ canControl)
  Q_PROPERTY(bool CanPlay READ canControl)
  Q_PROPERTY(bool CanPause READ canControl)
  Q_PROPERTY(bool CanSeek READ canSeek)
  Q_PROPERTY(bool CanControl READ canControl)
 public:
  explicit MprisPlayer(MprisService* service);

  static QString playbackStatusOf(int shownState);
  static QString loopStatusOf(int repeatMode);

  QString playbackStatus() const;
  QString loopStatus() const;
  void setLoopStatus(const QString& status);
  // Output is bit-perfect: the rate stays 1.0, and the volume moves only the
  // converter's own control; without one it stays 1.0 and writes are ignored.
  double rate() const { return 1.0; }
  void setRate(double) {}
  double volume() const;
  void setVolume(double volume);
  bool shuffle() const;
  void setShuffle(bool on);
  QVariantMap metadata() const;
  qlonglong position() const;
  bool canSeek() const;
  bool canControl() const { return true; }

 public slots:
  void Next();
  void Previous();
  void Pause();
  void PlayPause();
  void Stop();
  void Play();
  void Seek(qlonglong offset);
  void SetPosition(const QDBusObjectPath& trackId, qlonglong position);
  void OpenUri(const QString& uri);

 signals:
  void Seeked(qlonglong position);

 private:
  // Runs on the window's event loop after the D-Bus call has returned, as a
  // button's posted command does; the state is read when it runs.
  void queue(std::function<void(MprisHost&)> command);
  static void runCommand(MprisHost& host, MprisHost::RemoteCommand command);

  MprisService* service_;
};

}  // namespace mpris
