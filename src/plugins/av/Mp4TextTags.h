// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "contract/AudioTagInfo.h"

// The text items of an MP4 file's tag list (moov/udta/meta/ilst) with every
// value of an item joined by "; ": the library keeps only the first.
// Fields the file does not hold stay empty.
audioTagInfo_t mp4TextTags(const std::string& path);
