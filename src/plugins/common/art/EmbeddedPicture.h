// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "plugins/common/art/Picture.h"

namespace art {

// The picture stored in an audio file, found by the file's content rather
// than its name: ID3v2 at the start (MP3, and FLAC or DSF files that carry
// one), FLAC PICTURE blocks, MP4 "covr", the ID3v2 chunk of DSF, DSDIFF,
// AIFF and WAVE. Empty when there is none or the file cannot be read.
Picture readEmbeddedPicture(const std::string& path);

}  // namespace art
