// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Plug-in type numbers; also the formatType of audioInfo_t.
namespace PluginType {
inline constexpr int Wave = 1;
inline constexpr int Aiff = 2;
inline constexpr int Flac = 3;
inline constexpr int Alac = 4;
inline constexpr int Mp3 = 5;
inline constexpr int Dsf = 6;
inline constexpr int Dsdiff = 7;
// 8 is the formatType of an audio CD track.
inline constexpr int Av = 9;  // the general decoder: every other format

constexpr bool isDsd(int type) { return type == Dsf || type == Dsdiff; }
}  // namespace PluginType
