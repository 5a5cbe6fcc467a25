// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// How DSD reaches the device. The numbers are the [Config] DecodeMode values,
// so settings written before PCM existed read as they did.
enum class DsdOutput : std::int32_t { Dop = 0, Native = 1, Pcm = 2 };

// Before PCM existed every value but 0 meant native; it still does.
inline DsdOutput dsdOutputFromConfig(std::int32_t value) {
  return value == 0 ? DsdOutput::Dop : value == 2 ? DsdOutput::Pcm : DsdOutput::Native;
}

// What the user said about a device and DoP: a converter without DoP
// decoding plays it as loud noise, and nothing in the device tells.
// Unasked: DSD that would go out as DoP is refused so the front end can ask;
// No: it goes out as PCM instead.
enum class DopAnswer : std::int32_t { Unasked = 0, Yes = 1, No = 2 };
