// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "contract/TrackId.h"

namespace platform {

// A version-4 UUID from the kernel's random source.
TrackId newTrackId();

}  // namespace platform
