// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/cdrom/MmcCommands.h"

namespace {

TEST(MmcCommands, ReadFullTocAsksForFormatTwoInMsfFromSessionOne) {
  // 43h, MSF bit, format 0010b, session 1, allocation length big-endian, control 0.
  const cdrom::ReadTocCdb expected = {0x43, 0x02, 0x02, 0x00, 0x00, 0x00, 0x01, 0x01, 0x34, 0x00};
  EXPECT_EQ(cdrom::buildReadFullTocCdb(0x0134), expected);
  EXPECT_EQ(cdrom::buildReadFullTocCdb(4)[7], 0x00);
  EXPECT_EQ(cdrom::buildReadFullTocCdb(4)[8], 0x04);
}

TEST(MmcCommands, ReadCdAsksForCddaUserDataByLbaAndCount) {
  // BEh, expected sector type CD-DA (001b in bits 4..2), LBA and transfer length big-endian,
  // byte 9 = user data only, no sub-channel.
  const cdrom::ReadCdCdb expected = {0xBE, 0x04, 0x00, 0x01, 0x23, 0x45, 0x00, 0x00, 0x1B, 0x10, 0x00, 0x00};
  EXPECT_EQ(cdrom::buildReadCdCdb(0x12345, 27), expected);
  const cdrom::ReadCdCdb wide = cdrom::buildReadCdCdb(0xA1B2C3D4, 0x010203);
  EXPECT_EQ((std::array<std::uint8_t, 7>{wide[2], wide[3], wide[4], wide[5], wide[6], wide[7], wide[8]}),
            (std::array<std::uint8_t, 7>{0xA1, 0xB2, 0xC3, 0xD4, 0x01, 0x02, 0x03}));
}

}  // namespace
