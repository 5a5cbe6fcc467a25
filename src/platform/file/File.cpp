// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file/File.h"

#include <sys/stat.h>

#include <utility>

namespace platform {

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
  // Linux paths are bytes; UTF-8 goes straight through. Refuse directories,
  // which fopen would accept for reading.
  struct stat st {};
  if (::stat(utf8Path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  handle_ = std::fopen(utf8Path.c_str(), "rb");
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

std::uint64_t File::size() {
  if (handle_ == nullptr) return 0;
  const off_t here = ftello(handle_);
  if (fseeko(handle_, 0, SEEK_END) != 0) return 0;
  const off_t end = ftello(handle_);
  fseeko(handle_, here < 0 ? 0 : here, SEEK_SET);
  return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

}  // namespace platform
