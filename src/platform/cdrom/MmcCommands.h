// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

namespace cdrom {

// Command blocks of the two MMC commands the CD layer sends.
using ReadTocCdb = std::array<std::uint8_t, 10>;
using ReadCdCdb = std::array<std::uint8_t, 12>;

// READ TOC/PMA/ATIP, format 2 (full TOC) with MSF addresses, from session 1.
ReadTocCdb buildReadFullTocCdb(std::uint16_t allocationLength);
// READ CD of CD-DA sectors, user data only (2352 bytes each), no sub-channel.
ReadCdCdb buildReadCdCdb(std::uint32_t lba, std::uint32_t sectors);

}  // namespace cdrom
