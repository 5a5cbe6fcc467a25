// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "plugins/common/art/ByteReader.h"
#include "plugins/common/art/Picture.h"

namespace art {

// The "covr" items of moov/udta/meta/ilst, each of its "data" boxes one picture.
std::vector<Picture> mp4Pictures(ByteReader& file);

}  // namespace art
