// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/common/art/ByteReader.h"

#include <filesystem>

#include "plugins/common/art/Picture.h"

namespace art {

std::uint32_t be32(const std::uint8_t* p) {
  // The bytes 00 00 01 00 give 256 here and 65536 from le32.
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint64_t be64(const std::uint8_t* p) { return (std::uint64_t{be32(p)} << 32) | be32(p + 4); }
std::uint32_t le32(const std::uint8_t* p) {
  return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}
std::uint64_t le64(const std::uint8_t* p) { return (std::uint64_t{le32(p + 4)} << 32) | le32(p); }
std::uint32_t syncsafe32(const std::uint8_t* p) {
  // Only the low seven bits of each byte count, so 00 00 02 01 gives 2 * 128 + 1 = 257, and the
  // largest value is 2^28 - 1.
  return (std::uint32_t{p[0] & 0x7Fu} << 21) | (std::uint32_t{p[1] & 0x7Fu} << 14) |
         (std::uint32_t{p[2] & 0x7Fu} << 7) | (p[3] & 0x7Fu);
}

ByteReader::ByteReader(const std::string& path) : in_(path, std::ios::binary) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(path, ec);
  // A file whose size cannot be read counts as not open; size_ then stays 0 and every readAt
  // fails.
  ok_ = in_.is_open() && !ec;
  size_ = ok_ ? n : 0;
}

bool ByteReader::readAt(std::uint64_t offset, void* out, std::size_t n) {
  // Testing offset > size_ first keeps size_ - offset from wrapping; with size 100, offset 96 and
  // n 8 it returns false without reading.
  if (!ok_ || offset > size_ || n > size_ - offset) return false;
  // clear() drops the eof or fail state left by an earlier short read, which would otherwise make
  // seekg and read do nothing.
  in_.clear();
  in_.seekg(static_cast<std::streamoff>(offset));
  in_.read(static_cast<char*>(out), static_cast<std::streamsize>(n));
  return static_cast<std::size_t>(in_.gcount()) == n;
}

bool ByteReader::readAt(std::uint64_t offset, std::vector<std::uint8_t>& out, std::uint64_t n) {
  // The cap turns down a damaged length before resize can allocate it; n 0 succeeds with an empty
  // vector and no read.
  if (!ok_ || offset > size_ || n > size_ - offset || n > 4 * kMaxPictureBytes) return false;
  out.resize(static_cast<std::size_t>(n));
  return n == 0 || readAt(offset, out.data(), static_cast<std::size_t>(n));
}

}  // namespace art
