// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/cdrom/CdDrive.h"
#include "platform/cdrom/CueSheet.h"

namespace cdrom {

// A disc image (.cue sheet and one raw .bin) that behaves as a drive: its TOC
// reply is synthesised from the sheet, its sectors come from the file, and
// gaps the file does not hold read as silence.
class DiscImage : public CdDrive {
 public:
  // The .bin must lie in the cue sheet's folder or below it, and both must be
  // regular files. `error` says why an image was refused.
  static std::unique_ptr<DiscImage> open(const std::string& cuePath, std::string* error = nullptr);
  ~DiscImage() override;
  DiscImage(const DiscImage&) = delete;
  DiscImage& operator=(const DiscImage&) = delete;

  int readFullToc(std::uint8_t* reply, std::uint16_t allocationLength) override;
  bool readCdda(int lba, int count, std::uint8_t* dest) override;

  const DiscLayout& layout() const { return layout_; }

 private:
  DiscImage(int fd, DiscLayout layout);
  int fd_ = -1;
  DiscLayout layout_;
  std::vector<std::uint8_t> tocReply_;
};

}  // namespace cdrom
