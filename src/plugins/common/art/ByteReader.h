// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace art {

std::uint32_t be32(const std::uint8_t* p);
std::uint64_t be64(const std::uint8_t* p);
std::uint32_t le32(const std::uint8_t* p);
std::uint64_t le64(const std::uint8_t* p);
std::uint32_t syncsafe32(const std::uint8_t* p);

// A file opened for random reads that never read past its end.
class ByteReader {
 public:
  explicit ByteReader(const std::string& path);
  bool ok() const { return ok_; }
  std::uint64_t size() const { return size_; }
  // Exactly n bytes at offset, or false.
  bool readAt(std::uint64_t offset, void* out, std::size_t n);
  bool readAt(std::uint64_t offset, std::vector<std::uint8_t>& out, std::uint64_t n);

 private:
  std::ifstream in_;
  std::uint64_t size_ = 0;
  bool ok_ = false;
};

}  // namespace art
