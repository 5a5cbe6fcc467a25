// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/cdrom/DiscImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/cdrom/CdAddress.h"
#include "platform/file/File.h"

namespace cdrom {
namespace {

// Cue sheets are a few kilobytes; anything far larger is not one.
constexpr std::uint64_t kMaxCueBytes = 1 << 20;

std::unique_ptr<DiscImage> refuse(std::string* error, const std::string& why) {
  if (error != nullptr) *error = why;
  return nullptr;
}

// pread may return fewer bytes than asked, so it repeats; end of file (0) or an error gives false.
bool readWhole(int fd, std::uint8_t* dest, std::size_t n, off_t offset) {
  while (n > 0) {
    const ssize_t got = ::pread(fd, dest, n, offset);
    if (got <= 0) return false;
    dest += got;
    n -= static_cast<std::size_t>(got);
    offset += got;
  }
  return true;
}

// The image file must be named relative to the sheet and stay inside its folder.
bool isContainedName(const std::string& name) {
  const std::filesystem::path p(name);
  if (p.empty() || p.is_absolute() || p.has_root_name()) return false;
  for (const auto& part : p) {
    if (part == "..") return false;
  }
  return true;
}

}  // namespace

// The TOC reply is built once here; readFullToc only copies it.
DiscImage::DiscImage(int fd, DiscLayout layout)
    : fd_(fd), layout_(std::move(layout)), tocReply_(layout_.fullTocReply()) {}

// The image's descriptor belongs to this object from open() on.
DiscImage::~DiscImage() {
  if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<DiscImage> DiscImage::open(const std::string& cuePath, std::string* error) {
  std::uint64_t cueSize = 0;
  const int cueFd = platform::openRegularFile(cuePath, &cueSize);
  if (cueFd < 0) return refuse(error, "cue sheet is not a readable regular file");
  std::string text;
  // The size is checked before the resize; an empty sheet skips the read and is then refused by
  // the parser.
  bool readOk = cueSize <= kMaxCueBytes;
  if (readOk) {
    text.resize(static_cast<std::size_t>(cueSize));
    readOk = cueSize == 0 || readWhole(cueFd, reinterpret_cast<std::uint8_t*>(text.data()), text.size(), 0);
  }
  ::close(cueFd);
  if (!readOk) return refuse(error, "cue sheet cannot be read");

  std::string why;
  const std::optional<CueSheet> sheet = parseCueSheet(text, &why);
  if (!sheet) return refuse(error, "cue sheet refused: " + why);
  if (!isContainedName(sheet->file)) return refuse(error, "image file lies outside the cue sheet's folder");
  // The image name is resolved against the sheet's folder, never the working directory.
  const std::string binPath = (std::filesystem::path(cuePath).parent_path() / sheet->file).string();

  std::uint64_t binSize = 0;
  const int binFd = platform::openRegularFile(binPath, &binSize);
  if (binFd < 0) return refuse(error, "image file is not a readable regular file");
  // A trailing partial sector is ignored.
  const std::uint64_t sectors = binSize / kSectorBytes;
  std::optional<DiscLayout> layout;
  // Images over 450000 sectors are refused before the cast, so the count fits an int and is
  // already past the 99-minute bound.
  if (sectors <= 450'000) layout = layOutDisc(*sheet, static_cast<int>(sectors));
  if (!layout) {
    ::close(binFd);
    return refuse(error, "cue sheet does not fit the image file");
  }
  return std::unique_ptr<DiscImage>(new DiscImage(binFd, std::move(*layout)));
}

int DiscImage::readFullToc(std::uint8_t* reply, std::uint16_t allocationLength) {
  // Cut at the allocation length, as a drive does; the header still gives the full length.
  const std::size_t n = std::min<std::size_t>(allocationLength, tocReply_.size());
  std::memcpy(reply, tocReply_.data(), n);
  return static_cast<int>(n);
}

bool DiscImage::readCdda(int lba, int count, std::uint8_t* dest) {
  // Written as a subtraction, so `lba + count` is formed only after it is known to stay within the
  // lead-out.
  if (lba < 0 || count <= 0 || lba > layout_.leadOutLba - count) return false;
  int next = lba;
  const int end = lba + count;
  // Regions ascend and touch, so one pass suffices: with {0,1150,file 0} and {1150,150,silence},
  // reading 20 from 1140 copies file sectors 1140..1149, then zeroes 10.
  for (const DiscLayout::Region& r : layout_.regions) {
    if (next >= end) break;
    if (next >= r.lba + r.sectors || next < r.lba) continue;
    const int n = std::min(end, r.lba + r.sectors) - next;
    const auto bytes = static_cast<std::size_t>(n) * kSectorBytes;
    if (r.fileSector < 0) {
      std::memset(dest, 0, bytes);
    } else {
      // pread carries its own offset, so the two reader threads CdDrive allows do not share a file
      // position.
      const auto offset = static_cast<off_t>(r.fileSector + (next - r.lba)) * kSectorBytes;
      if (!readWhole(fd_, dest, bytes, offset)) return false;
    }
    dest += bytes;
    next += n;
  }
  // False when no region covered the remaining sectors.
  return next == end;
}

}  // namespace cdrom
