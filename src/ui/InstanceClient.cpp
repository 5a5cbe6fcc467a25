// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/InstanceClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>

namespace ui {

namespace {

// Closes the descriptor when it leaves scope, so every early return in handToRunningInstance
// releases the socket. Copying is deleted so that the descriptor is closed only once.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Waits for `events` until the deadline; false on timeout or error.
bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  // The time left is recomputed on each pass, so an interrupted poll() never stretches the overall
  // deadline.
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left.count()));
    // A ready descriptor may report only POLLERR or POLLHUP; the requested bit is then absent and
    // the result is false.
    if (n > 0) return (p.revents & events) != 0;
    if (n < 0 && errno != EINTR) return false;
  }
}

}  // namespace

// For example, paths {"/a.flac"} and commands {"Play"} encode as "/a.flac\ncommand Play\n\n".
std::string encodeHandOver(const HandOver& message) {
  std::string out;
  for (const std::string& path : message.paths) out += path + '\n';
  for (const std::string& command : message.commands) out += "command " + command + '\n';
  out += '\n';
  return out;
}

bool handToRunningInstance(const std::string& name, const HandOver& message, int timeoutMs) {
  sockaddr_un address{};
  // The name plus its leading zero byte must fit in sun_path.
  if (name.empty() || name.size() + 1 > sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  // The abstract namespace: a leading zero byte, then the name, no terminator.
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  // The length counts only the bytes in use, with no terminator, because an abstract name is
  // matched by its exact length.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return false;
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) return false;

  // One deadline covers both sending the message and waiting for the answer.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  const std::string wire = encodeHandOver(message);
  std::size_t sent = 0;
  while (sent < wire.size()) {
    if (!waitFor(fd.get(), POLLOUT, deadline)) return false;
    // MSG_NOSIGNAL turns a peer that has closed into an error return instead of a SIGPIPE.
    const ssize_t n = ::send(fd.get(), wire.data() + sent, wire.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  // The answer tells the message was taken in full.
  std::string answer;
  // Reads in small chunks until a newline arrives; a close before the newline counts as failure.
  while (answer.find('\n') == std::string::npos) {
    if (!waitFor(fd.get(), POLLIN, deadline)) return false;
    char buffer[16];
    const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  // Only an answer that begins with "ok" counts as accepted.
  return answer.rfind("ok", 0) == 0;
}

}  // namespace ui
