// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "platform/cdrom/CdDriveList.h"

namespace cdrom {

// Whether a disc is in the drive. An optical drive has one while its block
// device reports a capacity (sysfs "size", 0 with the tray empty); a disc
// image while its cue sheet exists. Unknown counts as present, so a drive we
// cannot look into never seems to lose its disc.
bool hasMedium(const CdDriveEntry& drive);

// Bit n set: drive letter 'A' + n holds a disc.
std::uint32_t lettersWithMedium();

}  // namespace cdrom
