// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/cdrom/MmcCommands.h"

namespace cdrom {
namespace {
// Fills the fixed-size command blocks for READ TOC and READ CD. byteOf extracts the multi-byte
// fields, which are stored most significant byte first.
constexpr std::uint8_t kOpReadToc = 0x43;
constexpr std::uint8_t kOpReadCd = 0xBE;
constexpr std::uint8_t kMsfBit = 0x02;
constexpr std::uint8_t kFormatFullToc = 0x02;
// The expected sector type sits in bits 2..4 of byte 1, and the value 1 selects CD-DA.
constexpr std::uint8_t kSectorTypeCdda = 0x01 << 2;
constexpr std::uint8_t kUserDataOnly = 0x10;

std::uint8_t byteOf(std::uint32_t value, int shift) { return static_cast<std::uint8_t>((value >> shift) & 0xFF); }
}  // namespace

ReadTocCdb buildReadFullTocCdb(std::uint16_t allocationLength) {
  ReadTocCdb cdb{};
  cdb[0] = kOpReadToc;
  cdb[1] = kMsfBit;
  cdb[2] = kFormatFullToc;
  cdb[6] = 1;  // the first session: a full TOC lists every session from there
  // Example: an allocation length of 56 is written as 0x00, 0x38.
  cdb[7] = byteOf(allocationLength, 8);
  cdb[8] = byteOf(allocationLength, 0);
  return cdb;
}

ReadCdCdb buildReadCdCdb(std::uint32_t lba, std::uint32_t sectors) {
  ReadCdCdb cdb{};
  cdb[0] = kOpReadCd;
  cdb[1] = kSectorTypeCdda;
  cdb[2] = byteOf(lba, 24);
  cdb[3] = byteOf(lba, 16);
  cdb[4] = byteOf(lba, 8);
  cdb[5] = byteOf(lba, 0);
  // The transfer length is a 24-bit field in bytes 6..8.
  cdb[6] = byteOf(sectors, 16);
  cdb[7] = byteOf(sectors, 8);
  cdb[8] = byteOf(sectors, 0);
  // Byte 9 set to 0x10 returns only the user data of each sector.
  cdb[9] = kUserDataOnly;
  return cdb;
}

}  // namespace cdrom
