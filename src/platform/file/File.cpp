// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

int openRegularFile(const std::string& path, std::uint64_t* size) {
  if (path.empty() || path.find('\0') != std::string::npos) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  // Reads then behave as usual (a file on a network share may be slow).
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (size != nullptr) *size = static_cast<std::uint64_t>(st.st_size);
  return fd;
}

void closeFile(int fd) {
  if (fd >= 0) ::close(fd);
}

std::optional<std::string> readRegularFile(const std::string& path) {
  const int fd = openRegularFile(path);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

File::~File() { close(); }

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

bool File::open(const std::string& utf8Path) {
  close();
  // Linux paths are bytes; UTF-8 goes straight through.
  const int fd = openRegularFile(utf8Path);
  if (fd < 0) return false;
  handle_ = ::fdopen(fd, "rb");
  if (handle_ == nullptr) ::close(fd);
  return handle_ != nullptr;
}

void File::close() {
  if (handle_ != nullptr) {
    std::fclose(handle_);
    handle_ = nullptr;
  }
}

std::size_t File::read(void* dest, std::size_t n) {
  if (handle_ == nullptr || n == 0) return 0;
  return std::fread(dest, 1, n, handle_);
}

bool File::seek(std::uint64_t position) {
  if (handle_ == nullptr) return false;
  return fseeko(handle_, static_cast<off_t>(position), SEEK_SET) == 0;
}

std::uint64_t File::position() const {
  if (handle_ == nullptr) return 0;
  const off_t pos = ftello(handle_);
  return pos < 0 ? 0 : static_cast<std::uint64_t>(pos);
}

// From the descriptor: a seek to the end and back makes the stream drop its
// buffer and read the file's tail and head again, several system calls each
// time a header is parsed. The file is only read, so nothing is unflushed.
std::uint64_t File::size() {
  if (handle_ == nullptr) return 0;
  struct stat st {};
  if (::fstat(::fileno(handle_), &st) != 0 || st.st_size < 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace platform
