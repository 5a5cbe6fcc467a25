// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "contract/ErrorCode.h"

namespace errors {

enum class Language { English, Japanese };

// Japanese where the locale asks for it (LC_ALL, then LC_MESSAGES, then LANG).
Language languageFromLocale();

// Which message an error is shown with; the key is the category and detail,
// and a detail not listed takes its category's head.
enum class ErrorHead {
  None,
  CannotOpen,
  CannotSave,
  General,
  NotPlayable,
  Dsd128NotSupported,
  Dsd256NotSupported,
  Memory,
  Decode,
  Playback,
  NoDevice,
  DeviceMissing,  // a device is chosen but not present; the detail names it
  DeviceDisconnected,
  FewerOutputs,
  EntrySkipped,  // a playlist line left out; the path carries the playlist, line and reason
};
ErrorHead errorHeadOf(ErrorCode code);
// Heads whose message names a file and a reason; the others are about the device.
bool headNamesFile(ErrorHead head);

// Errors shown with the engine's detail text (IOutputEngine::getDeviceErrorDetail):
// device errors, whose driver names who holds the card, and a drive or disc
// image that would not open, which says why.
bool showsDeviceDetail(ErrorCode code);

// Why, in words: the code's own entry, else its category's words; empty for
// a code without either.
std::string errorReason(ErrorCode code, Language language);

// What the system says about a file that would not open: missing, refused,
// a folder, not a regular file. Empty when it opens as a regular file.
std::string fileProblem(const std::string& path, Language language);

// The reason shown with a file error: for an open failure the system's answer
// about the file when it has one, else the code's reason.
std::string reasonFor(ErrorCode code, const std::string& path, Language language);

// The whole line for an error: for a file, its head, the file, the reason and
// the code ("Not playable: /m/b.xyz — no decoder for this type (error code =
// 01020100)"); device messages as they are. Empty for a code without a message.
std::string errorMessage(ErrorCode code, const std::string& path, Language language);

// What a file cut short lacks, said after its error line: "6.012 s of audio
// missing"; for a decode error, the stretch the decoder replaced by silence.
std::string missingAudio(ErrorCode code, std::uint64_t milliseconds, Language language);

}  // namespace errors
