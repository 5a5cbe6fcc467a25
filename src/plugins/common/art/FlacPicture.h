// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "plugins/common/art/ByteReader.h"
#include "plugins/common/art/Picture.h"

namespace art {

// One PICTURE metadata block's body; false when its fields do not fit it.
bool parseFlacPicture(const std::vector<std::uint8_t>& block, Picture& out);

// Every PICTURE block of the metadata that starts with "fLaC" at offset.
std::vector<Picture> flacPictures(ByteReader& file, std::uint64_t offset);

}  // namespace art
