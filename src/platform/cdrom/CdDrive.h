// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace cdrom {

// An opened CD drive: an optical drive or a disc image. Both answer the full
// TOC request with the same bytes a drive sends (4-byte header, 11-byte
// descriptors, cut at the allocation length) and deliver raw CD-DA sectors.
// Reads may come from two threads at once (the reader and an export).
class CdDrive {
 public:
  virtual ~CdDrive() = default;
  // READ TOC format 2, MSF, from session 1; bytes placed in reply, -1 on failure.
  virtual int readFullToc(std::uint8_t* reply, std::uint16_t allocationLength) = 0;
  // `count` sectors of 2352 bytes from `lba` on; false when any could not be read.
  virtual bool readCdda(int lba, int count, std::uint8_t* dest) = 0;
};

}  // namespace cdrom
