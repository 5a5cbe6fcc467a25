// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "remote/mpd/ClientState.h"
#include "remote/mpd/MpdService.h"
#include "remote/mpd/RequestReader.h"
#include "remote/mpd/ServerConfig.h"

namespace mpd {

// Accepts clients on TCP and a Unix socket and serves them on a thread of
// its own (one epoll loop). Commands run on the logic's control thread: the
// front end hands in `post`, which must run a job there soon. The job sends
// its reply itself when nothing else is queued for the client (a round trip
// then wakes this thread only once); the rest comes back to this thread. A client that stops reading is dropped once
// its unsent reply passes the output bound; no client ever blocks another or the player.
class Server {
 public:
  using Post = std::function<void(std::function<void()>)>;
  static constexpr const char* kGreeting = "OK MPD 0.23.0\n";

  Server(MpdService& service, ServerConfig config, Post post);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and starts the thread; stop() and the destructor run on the control thread.
  // false with a message (a port in use is named).
  bool start(std::string& error);
  void stop();
  // The TCP port bound (useful with port 0).
  int port() const { return boundPort_; }
  std::size_t connections() const { return connectionCount_; }

 private:
  struct Connection;
  struct Done {
    std::uint64_t id;
    std::string reply;
    ClientState state;
    bool close;
  };
  bool listenTcp(std::string& error);
  bool listenUnix(std::string& error);
  void run();
  void accept(int listener, bool unixSocket);
  void onReadable(Connection& c);
  void process(Connection& c);
  void send(Connection& c, std::string_view text);
  void flush(Connection& c);
  void closeConnection(std::uint64_t id);
  void deliverIdle(Connection& c);
  void wake();
  void onChanged(unsigned bits);
  void takeFinished();
  void expireIdle();
  void reap();

  MpdService& service_;
  ServerConfig config_;
  Post post_;
  int epoll_ = -1;
  int wakeFd_ = -1;
  std::vector<int> listeners_;
  std::vector<bool> listenerIsUnix_;
  std::string unixPathToRemove_;
  int boundPort_ = 0;
  std::map<std::uint64_t, std::unique_ptr<Connection>> connections_;
  std::uint64_t nextId_ = 1;
  std::atomic<std::size_t> connectionCount_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<unsigned> pendingIdle_{0};
  // Shared with the jobs on the control thread, which may outlive the server.
  struct Mailbox {
    std::mutex lock;
    std::vector<Done> done;
    int wakeFd = -1;
    bool open = true;
    // Busy connections whose answer this thread must take at once (more input waits).
    std::set<std::uint64_t> waiting;
  };
  std::shared_ptr<Mailbox> mailbox_ = std::make_shared<Mailbox>();
  std::thread thread_;
};

}  // namespace mpd
