// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Integer results of the output engine's commands. Plain ints: the values
// cross the module boundary as the virtuals' return type.
namespace EngineResult {
inline constexpr int Done = 0;
inline constexpr int Failed = 1;
inline constexpr int DeviceMissing = 6;  // play only: driver not present or buffers not created
inline constexpr int NotInitialised = 8;
inline constexpr int NothingPrepared = 9;   // or the prepared source is of the other kind
inline constexpr int DopNotConfirmed = 10;  // play only: DSD would go out as DoP, which is not allowed
}  // namespace EngineResult
