// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "contract/State.h"
#include "contract/TrackId.h"

// Called synchronously on the thread that detects the event. Plug-ins pass a
// null trackId; the decoder host names the entry for PreloadRequest,
// NextTrackStarted and RestartRequired.
using EventCallback = void (*)(std::uint64_t value, State state, void* user, unsigned code, const TrackId* trackId);
