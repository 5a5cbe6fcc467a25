// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/cdrom/CdMedium.h"

#include <filesystem>
#include <fstream>

namespace cdrom {

bool hasMedium(const CdDriveEntry& drive) {
  std::error_code ec;
  if (drive.type == CdDriveType::Image) return std::filesystem::exists(drive.path, ec);
  // The sysfs entry is named after the device node's last component, e.g. /dev/sr0 is looked up as
  // sys/block/sr0/size.
  const std::string name = std::filesystem::path(drive.path).filename().string();
  std::ifstream size(std::filesystem::path(systemRoot()) / "sys/block" / name / "size");
  unsigned long long sectors = 0;
  if (!(size >> sectors)) return true;
  return sectors > 0;
}

std::uint32_t lettersWithMedium() {
  std::uint32_t mask = 0;
  for (const CdDriveEntry& drive : listCdDrives()) {
    // Letters outside 'A'..'Z' are skipped, so the shift stays within the 32-bit mask.
    if (drive.letter >= 'A' && drive.letter <= 'Z' && hasMedium(drive)) mask |= 1u << (drive.letter - 'A');
  }
  return mask;
}

}  // namespace cdrom
