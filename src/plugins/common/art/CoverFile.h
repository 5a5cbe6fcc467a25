// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "plugins/common/art/Picture.h"

namespace art {

// The cover picture file in the folder of an audio file: cover, folder,
// then front, each as .jpg, .jpeg or .png, the names matched in any case.
// Empty when the folder has none.
std::string findCoverFile(const std::string& audioPath);

// The embedded picture, else the cover file beside the audio file.
Picture readPictureFor(const std::string& audioPath);

}  // namespace art
