// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "plugins/common/art/ByteReader.h"
#include "plugins/common/art/Picture.h"

namespace art {

// Every APIC (v2.3/v2.4) or PIC (v2.2) frame of a whole ID3v2 tag, header
// included. Unsynchronised tags and frames are restored first.
std::vector<Picture> id3Pictures(const std::vector<std::uint8_t>& tag);

// The whole tag (header included) starting at offset, or false when there is
// no ID3v2 header there or the tag runs past the end of the file.
bool readId3Tag(ByteReader& file, std::uint64_t offset, std::vector<std::uint8_t>& tag);

}  // namespace art
