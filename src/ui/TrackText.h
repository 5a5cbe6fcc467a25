// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "contract/AudioInfo.h"

namespace ui {

// Elapsed/total time and the slider tooltip use LongMinutes ("62:05");
// the playlist's duration column and its total use Hours ("1:02:05", "0:25").
enum class TimeForm { LongMinutes, Hours };

QString timeText(std::uint64_t seconds, TimeForm form);
// Durations are doubles; they are truncated first. Negative or NaN counts as 0.
std::uint64_t wholeSeconds(double seconds);
QString durationText(double seconds);

// The general decoder covers many formats: for it, the file's extension names the format.
QString formatName(int formatType, const QString& path = {});
// "WAV 96.0kHz 24bit", "DSF 2.8MHz     ".
QString formatText(const audioInfo_t& info, const QString& path = {});

// The playlist's Format column: "FLAC 96/24", "WAV 44.1/16", "DSD128"; empty
// for an entry not read yet.
QString shortFormatText(const audioInfo_t& info, const QString& path = {});

// Orders playlist texts the way people read them: case aside, and runs of
// digits by their value ("Track 9" before "Track 10"). Negative, 0 or positive.
int naturalCompare(const QString& a, const QString& b);

// Text after the last '/', else after the last backslash, else the whole path.
QString fileNameOf(const QString& path);

// The name a playlist is saved under: the save dialog's chosen filter picks
// the format, so a name without that filter's extension (any case) gets it.
QString pathForSaveFilter(const QString& path, bool m3u8);
// File dialog patterns that match an extension in any case ("*.[fF][lL][aA][cC]"):
// a desktop's own dialog may match case-sensitively.
QString caseBlindPatterns(const QStringList& extensions);

}  // namespace ui
