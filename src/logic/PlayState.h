// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Play states kept by the playlist. Started only appears in notifications:
// playing, and the current track has just (re)started.
namespace PlayState {
inline constexpr int None = 0;
inline constexpr int Playing = 1;
inline constexpr int Stopped = 2;
inline constexpr int Paused = 3;
inline constexpr int Started = 4;
}  // namespace PlayState
