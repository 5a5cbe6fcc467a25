// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MpdHost.h"

#include <QTimer>

#include "library/LibraryDatabase.h"
#include "remote/mpd/MpdService.h"
#include "remote/mpd/Server.h"

namespace ui {

// check_ is a single-shot timer with a zero interval: several restarts within one pass of the loop
// produce a single checkNow.
MpdHost::MpdHost(IVeltoLogicAPI& logic, QObject* parent) : QObject(parent), logic_(logic), check_(new QTimer(this)) {
  check_->setSingleShot(true);
  check_->setInterval(0);
  connect(check_, &QTimer::timeout, this, &MpdHost::checkNow);
}

MpdHost::~MpdHost() { stop(); }

bool MpdHost::start(const mpd::ServerConfig& config, QString& error) {
  // A second start first tears down the previous server and service.
  stop();
  mpd::MpdService::Config serviceConfig = config.service;
  // The same stored playlists as the daemon's unless the settings name a folder.
  if (serviceConfig.playlistFolder.empty()) serviceConfig.playlistFolder = library::defaultPlaylistFolder();
  service_ = std::make_unique<mpd::MpdService>(logic_, serviceConfig);
  // The service takes a first full look, playlist included, before any client can connect.
  service_->refresh(true);
  // Each job carries this generation. A later stop() or start() bumps generation_, so jobs still
  // queued for this server are dropped.
  const unsigned generation = ++generation_;
  // Called on the server's thread; the job runs here, in the event loop.
  auto post = [this, generation](std::function<void()> job) {
    QMetaObject::invokeMethod(
        this,
        [this, generation, job = std::move(job)] {
          if (generation != generation_ || !service_) return;
          // The queue version is compared before and after the job to tell whether the job changed
          // the list, which is what remoteChanged reports.
          const auto version = service_->queue().version();
          job();
          emit remoteChanged(service_->queue().version() != version);
        },
        Qt::QueuedConnection);
  };
  server_ = std::make_unique<mpd::Server>(*service_, config, std::move(post));
  std::string message;
  // On failure both the server and the service are released, so running() reports false.
  if (!server_->start(message)) {
    server_.reset();
    service_.reset();
    error = QString::fromStdString(message);
    return false;
  }
  return true;
}

void MpdHost::stop() {
  // The bump comes first, so jobs already queued are void before the server goes away.
  ++generation_;
  check_->stop();
  // The server was built over *service_, so it is stopped and released before the service.
  if (server_) server_->stop();
  server_.reset();
  service_.reset();
}

int MpdHost::port() const { return server_ ? server_->port() : 0; }
std::size_t MpdHost::connections() const { return server_ ? server_->connections() : 0; }

void MpdHost::windowChanged(bool playlist) {
  if (!service_) return;
  // The flag accumulates until checkNow runs: windowChanged(true) followed by windowChanged(false)
  // still refreshes the playlist.
  playlistPending_ = playlistPending_ || playlist;
  check_->start();
}

void MpdHost::windowSeeked() {
  if (!service_) return;
  // Marks the player subsystem directly, since a refresh would not notice a seek within the same
  // entry.
  service_->touch(mpd::idle::Player);
  check_->start();
}

void MpdHost::checkNow() {
  if (!service_) return;
  // The pending flag is cleared as it is passed on, so the next check starts from false.
  service_->refresh(std::exchange(playlistPending_, false));
}

}  // namespace ui
