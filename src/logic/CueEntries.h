// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "contract/AudioInfo.h"
#include "contract/AudioTagInfo.h"
#include "logic/TrackInfo.h"

// Playlist entries for the tracks of a cue sheet: a ".cue" file beside its
// audio files, or one embedded in a FLAC file (its CUESHEET block or a
// CUESHEET comment). Each entry is a frame range of one audio file, from the
// track's INDEX 01 to the next track's INDEX 01 in the same file, the last
// track of a file to that file's end. CD frames become sample frames as
// frames * rate / 75 rounded down (exact at every rate 75 divides: 44.1, 48,
// 88.2, 96 kHz ...), so neighbouring tracks always meet on the same frame.
namespace cue {

// Reads a file's format and tags the way the decoders do; false when none
// can.
using AudioProbe = std::function<bool(const std::string& path, audioInfo_t& format, audioTagInfo_t& tags)>;

bool isCueSheetPath(const std::string& path);  // ends in ".cue", any case

// The entries of the sheet at `cuePath`, each with a new TrackId, its title,
// performer, range, duration and format. A track that cannot be played (its
// FILE missing or unreadable, its range past the end of the file) is left
// out with a line in `errors` naming the sheet, the line and the reason; a
// sheet that does not parse gives no entries and one such line.
std::vector<TrackInfo> entriesFromCueSheet(const std::string& cuePath, std::vector<std::string>& errors,
                                           const AudioProbe& probe);

// The same for a FLAC file's embedded cue sheet; empty (and no error) when
// the file has none.
std::vector<TrackInfo> entriesFromEmbeddedCueSheet(const std::string& flacPath, std::vector<std::string>& errors,
                                                   const AudioProbe& probe);

// Source frames of a CD position (1/75 s) at `rate`.
std::uint64_t cdFramesToSamples(std::uint64_t cdFrames, std::uint32_t rate);

}  // namespace cue
