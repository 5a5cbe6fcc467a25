// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "logic/IVeltoLogicAPI.h"
#include "remote/mpd/ServerConfig.h"

class QTimer;

namespace mpd {
class MpdService;
class Server;
}  // namespace mpd

namespace ui {

// The window's MPD protocol server. Client requests are queued to the Qt
// event loop and run on the GUI thread, between the window's own calls of
// the logic, so the two never race. What a client changed is announced with
// remoteChanged(); what the window changed reaches idle clients through
// windowChanged().
class MpdHost : public QObject {
  Q_OBJECT
 public:
  MpdHost(IVeltoLogicAPI& logic, QObject* parent = nullptr);
  ~MpdHost() override;

  // Binds and serves; false with a message (a port in use names the port and its holder).
  bool start(const mpd::ServerConfig& config, QString& error);
  // Closes the listeners and every client.
  void stop();
  bool running() const { return server_ != nullptr; }
  int port() const;
  std::size_t connections() const;
  // The window changed the list (playlist) or the player; several calls in one turn of the loop make one check.
  void windowChanged(bool playlist);
  // A seek within the same entry, which the player's state does not show.
  void windowSeeked();

 signals:
  // A client's request ran; playlist when it changed the list.
  void remoteChanged(bool playlist);

 private:
  void checkNow();

  IVeltoLogicAPI& logic_;
  std::unique_ptr<mpd::MpdService> service_;
  std::unique_ptr<mpd::Server> server_;
  QTimer* check_;
  bool playlistPending_ = false;
  unsigned generation_ = 0;  // jobs queued for a server since stopped are dropped
};

}  // namespace ui
