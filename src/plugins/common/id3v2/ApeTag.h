// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "contract/AudioTagInfo.h"

namespace platform {
class File;
}

namespace tags {

// An APEv2 tag at the end of the file (or just before an ID3v1 tag). Its
// UTF-8 items fill only fields that are still empty, so a tag read earlier
// (ID3v2) keeps the say. False when there is no readable APEv2 tag.
bool readApeTag(platform::File& file, std::uint64_t fileSize, audioTagInfo_t& tags);

}  // namespace tags
