#pragma once

#include <string>

#include "contract/ErrorCode.h"

namespace errors {

enum class Language { English, Japanese };

// Japanese where the locale asks for it (LC_ALL, then LC_MESSAGES, then LANG).
Language languageFromLocale();

// Which message an error is shown with; the key is the category and detail.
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
  DeviceDisconnected,
};
ErrorHead errorHeadOf(ErrorCode code);
// Heads whose message names a file and a reason; the others are about the device.
bool headNamesFile(ErrorHead head);

// Why, in words: the code's own entry, else its category's words; empty for
// a code without either.
std::string errorReason(ErrorCode code, Language language);

// What the system says about a file that would not open: missing, refused,
// a folder, not a regular file. Empty when it opens as a regular file.
std::string fileProblem(const std::string& path, Language language);

// The reason shown with a file error: for an open failure the system's answer
// about the file when it has one, else the code's reason.
std::string reasonFor(ErrorCode code, const std::string& path, Language language);

}  // namespace errors
