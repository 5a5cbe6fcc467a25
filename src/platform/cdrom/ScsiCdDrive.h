// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

#include "platform/cdrom/CdDrive.h"

namespace cdrom {

// An optical drive reached through the SCSI generic pass-through (SG_IO).
class ScsiCdDrive : public CdDrive {
 public:
  // Opens the device node (e.g. /dev/sr0) for reading; null when it cannot.
  static std::unique_ptr<ScsiCdDrive> open(const std::string& devicePath);
  ~ScsiCdDrive() override;
  ScsiCdDrive(const ScsiCdDrive&) = delete;
  ScsiCdDrive& operator=(const ScsiCdDrive&) = delete;

  int readFullToc(std::uint8_t* reply, std::uint16_t allocationLength) override;
  bool readCdda(int lba, int count, std::uint8_t* dest) override;

 private:
  explicit ScsiCdDrive(int fd) : fd_(fd) {}
  // Bytes transferred, -1 when the command or the transport failed.
  int execute(const std::uint8_t* cdb, unsigned char cdbLength, std::uint8_t* data, unsigned length,
              unsigned timeoutMs);
  int fd_ = -1;
};

}  // namespace cdrom
