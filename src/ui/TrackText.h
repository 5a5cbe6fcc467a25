// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>

#include "contract/AudioInfo.h"

namespace ui {

// Elapsed/total time and the slider tooltip use LongMinutes ("62 : 05");
// the playlist's duration column uses Hours ("01 : 02 : 05").
enum class TimeForm { LongMinutes, Hours };

QString timeText(std::uint64_t seconds, TimeForm form);
// Durations are doubles; they are truncated first. Negative or NaN counts as 0.
std::uint64_t wholeSeconds(double seconds);
QString durationText(double seconds);

QString formatName(int formatType);
// "WAV 96.0kHz 24bit", "DSF 2.8MHz     ".
QString formatText(const audioInfo_t& info);

// Text after the last '/', else after the last backslash, else the whole path.
QString fileNameOf(const QString& path);

}  // namespace ui
