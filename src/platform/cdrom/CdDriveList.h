// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cdrom/CdDrive.h"

namespace cdrom {

enum class CdDriveType { Optical, Image };

struct CdDriveEntry {
  char letter = 0;
  CdDriveType type = CdDriveType::Optical;
  std::string displayName;
  std::string path;  // device node, or the image's cue sheet
};

// Root under which sys/, proc/ and dev/ are looked up ("/" unless a test
// points it elsewhere; empty restores "/").
void setSystemRoot(const std::string& root);
std::string systemRoot();

// Every CD drive with its letter: optical drives first (sr0, sr1, … from
// 'D'), then the disc images of discs.ini in the user's config folder, in
// file order, up to 'Z'.
std::vector<CdDriveEntry> listCdDrives();
std::optional<CdDriveEntry> findCdDrive(char letter);
// Null when it cannot be opened; for a disc image `error`, when given, says why.
std::unique_ptr<CdDrive> openCdDrive(const CdDriveEntry& entry, std::string* error = nullptr);

}  // namespace cdrom
