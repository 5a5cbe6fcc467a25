// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace platform {

// Every file the program reads goes through here. The open never blocks (a
// FIFO with no writer would wait for ever, past SIGTERM) and only a regular
// file is kept, checked on the opened descriptor. The descriptor, or -1; its
// size through `size` when given.
int openRegularFile(const std::string& path, std::uint64_t* size = nullptr);
void closeFile(int fd);
// The whole of a regular file; nothing for anything else or a read error.
std::optional<std::string> readRegularFile(const std::string& path);

// A regular file opened for reading in byte mode by its UTF-8 path; closed when the object goes.
class File {
 public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  bool open(const std::string& utf8Path);
  void close();
  bool isOpen() const { return handle_ != nullptr; }

  // Bytes read; fewer than n only at the end of the file or on an error.
  std::size_t read(void* dest, std::size_t n);
  bool seek(std::uint64_t position);
  std::uint64_t position() const;
  // Size by seeking to the end and back; 0 when unknown.
  std::uint64_t size();

 private:
  std::FILE* handle_ = nullptr;
};

}  // namespace platform
