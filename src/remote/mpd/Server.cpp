// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/mpd/Server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "remote/mpd/Ack.h"
#include "remote/mpd/PortHolder.h"

namespace mpd {

// One client's state, read and changed only on the loop thread. A running job works on a copy of
// `state` and hands it back through the mailbox.
struct Server::Connection {
  std::uint64_t id = 0;
  int fd = -1;
  RequestReader reader;
  std::string out;
  // Bytes of `out` already sent. `out` is trimmed when it empties, or once more than 64 KiB of it
  // has been sent.
  std::size_t outStart = 0;
  ClientState state;
  bool busy = false;      // a request is running on the control thread
  bool idling = false;    // waiting in "idle"
  unsigned idleMask = 0;  // the subsystems it waits for
  unsigned pending = 0;   // changes not yet told
  bool closing = false;   // close once the reply is out
  bool writeWatched = false;
  bool dead = false;  // to be closed at the end of this round of the loop
  std::chrono::steady_clock::time_point lastActive = std::chrono::steady_clock::now();

  Connection(std::size_t maxLine, std::size_t maxList) : reader(maxLine, maxList) {}
  std::size_t unsent() const { return out.size() - outStart; }
};

namespace {

// Epoll data tags: 0 is the wake eventfd, and listeners are 2^62 plus their index. Connection ids
// must stay in between.
constexpr std::uint64_t kWakeTag = 0;
constexpr std::uint64_t kListenerTagBase = 1ULL << 62;

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

Server::Server(MpdService& service, ServerConfig config, Post post)
    : service_(service), config_(std::move(config)), post_(std::move(post)) {}

Server::~Server() { stop(); }

bool Server::listenTcp(std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  // "any" or an empty bind passes no host, so with AI_PASSIVE each family gets its wildcard
  // address.
  const bool any = config_.bind == "any" || config_.bind.empty();
  const std::string portText = std::to_string(config_.port);
  addrinfo* found = nullptr;
  if (const int rc = ::getaddrinfo(any ? nullptr : config_.bind.c_str(), portText.c_str(), &hints, &found); rc != 0) {
    error = "cannot use the address " + config_.bind + ": " + ::gai_strerror(rc);
    return false;
  }
  int bound = 0;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // IPv6 sockets are limited to IPv6, so an IPv4 wildcard socket on the same port does not clash
    // with them.
    if (a->ai_family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0) {
      const int err = errno;
      ::close(fd);
      // A port in use ends the attempt at once, naming the program that holds it when /proc shows
      // it; other bind failures move on to the next address.
      if (err == EADDRINUSE) {
        ::freeaddrinfo(found);
        error = "port " + portText + " is in use";
        if (const std::string holder = portHolder(config_.port); !holder.empty()) error += " by " + holder;
        return false;
      }
      continue;
    }
    if (::listen(fd, 64) != 0) {
      ::close(fd);
      continue;
    }
    if (boundPort_ == 0) {
      sockaddr_storage address{};
      socklen_t length = sizeof address;
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
      // Only the first bound socket sets boundPort_, read back from the socket so that port 0
      // reports the port actually chosen.
      boundPort_ = ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                                       : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
      // Port 0: every address family takes the port the first one was given.
      if (config_.port == 0) config_.port = boundPort_;
    }
    listeners_.push_back(fd);
    listenerIsUnix_.push_back(false);
    ++bound;
  }
  ::freeaddrinfo(found);
  if (bound == 0) {
    // errno is whatever the last failed call left.
    error = "cannot listen on " + config_.bind + " port " + portText + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool Server::listenUnix(std::string& error) {
  const std::string& path = config_.socketPath;
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) {
    error = "socket path too long: " + path;
    return false;
  }
  // A folder made for the socket is ours alone; one that was there is left as it is.
  std::error_code ec;
  const auto folder = std::filesystem::path(path).parent_path();
  // create_directories is true only when it made the folder, so only a new folder is restricted to
  // the owner.
  if (!folder.empty() && std::filesystem::create_directories(folder, ec)) ::chmod(folder.c_str(), 0700);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  // A socket left by a run that did not end cleanly: nobody answers on it.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    ::close(fd);
    error = "another server answers on " + path;
    return false;
  }
  ::unlink(path.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
    error = "cannot listen on " + path + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  // Remembered so that stop removes the socket file.
  unixPathToRemove_ = path;
  listeners_.push_back(fd);
  listenerIsUnix_.push_back(true);
  return true;
}

bool Server::start(std::string& error) {
  // Sockets handed in replace the server's own. Each one's family, read back from the socket,
  // decides whether its peers can be trusted as local.
  if (!config_.inheritedSockets.empty()) {
    for (const int fd : config_.inheritedSockets) {
      sockaddr_storage address{};
      socklen_t length = sizeof address;
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
      setNonBlocking(fd);
      listeners_.push_back(fd);
      listenerIsUnix_.push_back(address.ss_family == AF_UNIX);
    }
  } else {
    if (!listenTcp(error)) return false;
    if (!config_.socketPath.empty() && !listenUnix(error)) return false;
  }
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // The wake fd goes into the mailbox too, so that jobs on the control thread can wake the loop.
  mailbox_->wakeFd = wakeFd_;
  epoll_event e{};
  e.events = EPOLLIN;
  e.data.u64 = kWakeTag;
  ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wakeFd_, &e);
  for (std::size_t i = 0; i < listeners_.size(); ++i) {
    e.data.u64 = kListenerTagBase + i;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, listeners_[i], &e);
  }
  // The change listener is set before the loop starts, and removed in stop only after the loop has
  // been joined.
  service_.setChangeListener([this](unsigned bits) { onChanged(bits); });
  thread_ = std::thread([this] { run(); });
  return true;
}

void Server::stop() {
  if (thread_.joinable()) {
    // The flag is set before the wake, so the loop sees it as soon as epoll_wait returns.
    stopping_ = true;
    wake();
    thread_.join();
    service_.setChangeListener(nullptr);
  }
  {
    std::lock_guard<std::mutex> guard(mailbox_->lock);
    // Once the mailbox is closed, jobs still queued or running drop their replies instead of
    // touching closed sockets.
    mailbox_->open = false;
    mailbox_->wakeFd = -1;
  }
  for (auto& [id, c] : connections_) ::close(c->fd);
  connections_.clear();
  for (const int fd : listeners_) ::close(fd);
  listeners_.clear();
  if (!unixPathToRemove_.empty()) ::unlink(unixPathToRemove_.c_str());
  unixPathToRemove_.clear();
  if (wakeFd_ >= 0) ::close(wakeFd_);
  if (epoll_ >= 0) ::close(epoll_);
  // A second stop finds no thread, no sockets and fds of -1, and does nothing.
  wakeFd_ = epoll_ = -1;
}

void Server::wake() {
  const std::uint64_t one = 1;
  // Adds one to the eventfd counter, making it readable for epoll_wait.
  if (wakeFd_ >= 0) [[maybe_unused]]
    auto n = ::write(wakeFd_, &one, sizeof one);
}

void Server::onChanged(unsigned bits) {
  // Bits from any thread pile up in the atomic until the loop takes them all at once.
  pendingIdle_.fetch_or(bits);
  wake();
}

void Server::run() {
  epoll_event events[64];
  while (!stopping_) {
    // Only clients outside idle can time out, and a busy one's answer may be
    // waiting unannounced; with none, sleep until something happens.
    bool timed = false;
    // Any client outside idle (busy ones included) needs the one-second tick, for timeouts and for
    // replies the jobs did not announce.
    for (const auto& [id, c] : connections_) timed = timed || !c->idling;
    const int n = ::epoll_wait(epoll_, events, 64, timed ? 1000 : -1);
    for (int i = 0; i < n; ++i) {
      const std::uint64_t tag = events[i].data.u64;
      if (tag == kWakeTag) {
        std::uint64_t value = 0;
        // Reading resets the eventfd counter, so one wake covers any number of writes.
        [[maybe_unused]] auto r = ::read(wakeFd_, &value, sizeof value);
        continue;
      }
      if (tag >= kListenerTagBase) {
        const std::size_t index = tag - kListenerTagBase;
        accept(listeners_[index], listenerIsUnix_[index]);
        continue;
      }
      const auto it = connections_.find(tag);
      if (it == connections_.end()) continue;
      Connection& c = *it->second;
      // Pending output goes first; a read may then queue more replies behind it.
      if (!c.dead && (events[i].events & EPOLLOUT) != 0) flush(c);
      if (!c.dead && (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0) onReadable(c);
    }
    if (stopping_) break;
    takeFinished();
    if (const unsigned bits = pendingIdle_.exchange(0); bits != 0) {
      for (auto& [id, c] : connections_) {
        // Every connection collects the bits; only an idling one is answered, and only for the
        // subsystems it waits for.
        c->pending |= bits;
        if (!c->dead) deliverIdle(*c);
      }
    }
    expireIdle();
    reap();
  }
}

void Server::accept(int listener, bool unixSocket) {
  for (;;) {
    // The listener is non-blocking, so the loop takes every waiting client and ends at EAGAIN.
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    // Past maxConnections a client is closed straight away and the loop moves on to the next one.
    if (static_cast<int>(connections_.size()) >= config_.maxConnections) {
      // Refused at once, as clients expect of a full server.
      ::close(fd);
      continue;
    }
    auto c = std::make_unique<Connection>(config_.maxLine, config_.maxCommandList);
    c->id = nextId_++;
    c->fd = fd;
    c->state.permissions = config_.defaultPermissions;
    if (unixSocket) {
      ucred peer{};
      socklen_t length = sizeof peer;
      // Only a Unix socket peer running as this process's user is trusted as local; TCP clients
      // never are.
      c->state.trustedLocal = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
    }
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u64 = c->id;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e);
    Connection& ref = *c;
    connections_[c->id] = std::move(c);
    // Kept equal to the map's size after every change.
    connectionCount_ = connections_.size();
    send(ref, kGreeting);
  }
}

void Server::onReadable(Connection& c) {
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(c.fd, buffer, sizeof buffer);
    if (n > 0) {
      c.reader.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
      c.lastActive = std::chrono::steady_clock::now();
      // More unanswered input than the largest request can hold: a flood, not a client.
      if (c.reader.buffered() > config_.maxCommandList + config_.maxLine) {
        c.dead = true;
        return;
      }
      // A short read took all there was; the poll reports anything later (or the end).
      if (static_cast<std::size_t>(n) < sizeof buffer) break;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    c.dead = true;  // end of stream or error
    return;
  }
  // The read ends on EAGAIN, or on a short read.
  if (c.busy) {
    // Input behind a running request: its answer must wake this thread.
    std::lock_guard<std::mutex> guard(mailbox_->lock);
    mailbox_->waiting.insert(c.id);
  }
  process(c);
}

void Server::process(Connection& c) {
  const std::uint64_t id = c.id;
  // One request at a time. The loop stops while a job runs, once an error reply is sent, or when
  // the connection is dead; takeFinished resumes it.
  while (!c.busy && !c.closing && !c.dead) {
    Request request;
    const RequestReader::Status status = c.reader.next(request);
    if (status == RequestReader::Status::NeedMore) return;
    if (status != RequestReader::Status::Ready) {
      const bool tooLong = status == RequestReader::Status::LineTooLong;
      c.closing = true;
      // The error goes out, and the connection closes after it is flushed.
      send(c, formatAck({AckCode::Arg, tooLong ? "line too long" : "command list too large"}, 0, ""));
      return;
    }
    // idle, noidle and password are handled here only as single commands; inside a list the name
    // is empty and they go to the service.
    const Command* single = request.mode == Request::Mode::Single ? &request.commands.front() : nullptr;
    const std::string name = single != nullptr ? single->name() : std::string();
    if (c.idling) {
      // Only "noidle" is allowed while idle; anything else ends the connection, as other servers do.
      c.idling = false;
      // "noidle" ends the idle with a bare OK; any other command kills the connection.
      if (name != "noidle") {
        c.dead = true;
        return;
      }
      send(c, "OK\n");
      continue;
    }
    if (name == "noidle") continue;  // not idle: nothing to answer
    if (name == "idle") {
      if ((c.state.permissions & permission::Read) == 0) {
        send(c, formatAck({AckCode::Permission, "you don't have permission for \"idle\""}, 0, "idle"));
        continue;
      }
      unsigned mask = 0;
      bool bad = false;
      for (std::size_t a = 1; a < single->words.size(); ++a) {
        bool known = false;
        // idle::name gives the subsystem for each bit until it returns null, so the mask is built
        // from names in bit order.
        for (unsigned bit = 1; idle::name(bit) != nullptr; bit <<= 1) {
          if (single->words[a] == idle::name(bit)) {
            mask |= bit;
            known = true;
          }
        }
        if (!known) {
          send(c, formatAck({AckCode::Arg, "Unrecognized idle event: " + single->words[a]}, 0, "idle"));
          bad = true;
          break;
        }
      }
      if (bad) continue;
      c.idling = true;
      // No arguments, or only known names adding no bits, mean waiting for every subsystem.
      c.idleMask = mask == 0 ? idle::All : mask;
      // Changes already pending are answered at once.
      deliverIdle(c);
      continue;
    }
    if (name == "password") {
      std::optional<unsigned> granted;
      if (single->words.size() == 2) granted = config_.passwords.check(single->words[1]);
      if (single->words.size() != 2) {
        send(c, formatAck({AckCode::Arg, "wrong number of arguments for \"password\""}, 0, "password"));
      } else if (!granted) {
        send(c, formatAck({AckCode::Password, "incorrect password"}, 0, "password"));
      } else {
        c.state.permissions = *granted;
        send(c, "OK\n");
      }
      continue;
    }
    // Everything else runs on the control thread.
    c.busy = true;
    // Input already waiting behind this request needs the job to wake the loop when it finishes.
    if (c.reader.buffered() > 0) {
      std::lock_guard<std::mutex> guard(mailbox_->lock);
      mailbox_->waiting.insert(id);
    }
    auto mailbox = mailbox_;
    MpdService* service = &service_;
    // With nothing unsent the reply may go out from the job: the socket stays open while the connection is busy.
    const int fd = c.unsent() == 0 ? c.fd : -1;
    post_([mailbox, service, id, fd, state = c.state, request = std::move(request)]() mutable {
      {
        std::lock_guard<std::mutex> guard(mailbox->lock);
        // Checked before running the request, so a job queued before stop does no work.
        if (!mailbox->open) return;
      }
      bool close = false;
      std::string reply = service->execute(request, state, close);
      std::lock_guard<std::mutex> guard(mailbox->lock);
      if (!mailbox->open) return;
      // A non-blocking send: whatever does not fit stays in `reply` for the loop to send.
      if (fd >= 0 && !close) {
        const ssize_t n = ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) reply.erase(0, static_cast<std::size_t>(n));
      }
      // All sent and nothing waiting: this thread takes the answer on its next wake.
      const bool wake = !reply.empty() || close || mailbox->waiting.erase(id) > 0;
      // `state` goes back with the result, since commands can change the client's state.
      mailbox->done.push_back({id, std::move(reply), state, close});
      if (!wake) return;
      const std::uint64_t one = 1;
      [[maybe_unused]] auto n = ::write(mailbox->wakeFd, &one, sizeof one);
    });
  }
}

void Server::takeFinished() {
  std::vector<Done> finished;
  {
    std::lock_guard<std::mutex> guard(mailbox_->lock);
    // Done entries are taken under the lock and handled outside it. Their waiting marks are
    // dropped because the wake already happened.
    finished.swap(mailbox_->done);
    for (const Done& d : finished) mailbox_->waiting.erase(d.id);
  }
  for (Done& d : finished) {
    const auto it = connections_.find(d.id);
    if (it == connections_.end()) continue;
    Connection& c = *it->second;
    // busy is cleared even for dead connections, so reap can close them.
    c.busy = false;
    if (c.dead) continue;
    c.state = d.state;
    c.lastActive = std::chrono::steady_clock::now();
    if (d.close) c.closing = true;
    // Whatever the job could not send goes out here, before the next buffered request is
    // processed.
    send(c, d.reply);
    process(c);
  }
}

void Server::deliverIdle(Connection& c) {
  if (!c.idling) return;
  // Only subsystems both changed and waited for are answered. Other pending bits stay for a later
  // idle.
  const unsigned hit = c.pending & c.idleMask;
  if (hit == 0) return;
  std::string reply;
  for (unsigned bit = 1; idle::name(bit) != nullptr; bit <<= 1) {
    // The lines come in bit order, one per changed subsystem.
    if ((hit & bit) != 0) reply += std::string("changed: ") + idle::name(bit) + "\n";
  }
  reply += "OK\n";
  c.pending &= ~hit;
  c.idling = false;
  c.lastActive = std::chrono::steady_clock::now();
  send(c, reply);
  // Commands that came in while idling are now run.
  process(c);
}

void Server::send(Connection& c, std::string_view text) {
  c.out.append(text);
  flush(c);
}

void Server::flush(Connection& c) {
  if (c.dead) return;
  while (c.unsent() > 0) {
    // MSG_NOSIGNAL means a closed peer yields an error here instead of SIGPIPE.
    const ssize_t n = ::send(c.fd, c.out.data() + c.outStart, c.unsent(), MSG_NOSIGNAL);
    if (n > 0) {
      c.outStart += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // Any send error other than a full buffer ends the connection.
    c.dead = true;
    return;
  }
  if (c.unsent() == 0) {
    c.out.clear();
    c.outStart = 0;
    if (c.closing) {
      c.dead = true;
      return;
    }
  } else if (c.unsent() > config_.maxOutput) {
    // A client that does not read is not kept waiting for.
    c.dead = true;
    return;
  } else if (c.outStart > 65536) {
    c.out.erase(0, c.outStart);
    c.outStart = 0;
  }
  const bool want = c.unsent() > 0;
  // Epoll is changed only when the need for EPOLLOUT flips, not on every flush.
  if (want != c.writeWatched) {
    c.writeWatched = want;
    epoll_event e{};
    e.events = EPOLLIN | (want ? EPOLLOUT : 0U);
    e.data.u64 = c.id;
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &e);
  }
}

void Server::closeConnection(std::uint64_t id) {
  const auto it = connections_.find(id);
  if (it == connections_.end()) return;
  ::epoll_ctl(epoll_, EPOLL_CTL_DEL, it->second->fd, nullptr);
  ::close(it->second->fd);
  connections_.erase(it);
  connectionCount_ = connections_.size();
}

void Server::expireIdle() {
  // A timeout of zero or less turns expiry off.
  if (config_.timeout.count() <= 0) return;
  const auto now = std::chrono::steady_clock::now();
  std::vector<std::uint64_t> expired;
  for (const auto& [id, c] : connections_) {
    // Idling and busy clients never expire; the others do after `timeout` without input or a
    // reply.
    if (!c->idling && !c->busy && now - c->lastActive > config_.timeout) expired.push_back(id);
  }
  // Ids are collected first, since closing erases from the map being walked.
  for (const auto id : expired) closeConnection(id);
}

void Server::reap() {
  std::vector<std::uint64_t> dead;
  for (const auto& [id, c] : connections_) {
    // A running request may still send on the socket: it is closed once its answer is in.
    if (c->dead && !c->busy) dead.push_back(id);
  }
  for (const auto id : dead) closeConnection(id);
}

}  // namespace mpd
