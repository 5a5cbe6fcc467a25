// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "platform/config/IniFile.h"

namespace platform {

// Reads a section's numbers against their ranges. A value outside its range,
// or not a number, is not taken: the default stays, and `error` names the
// file, section, key, the range and that default, so a typo never becomes a
// 1-frame buffer or a megabyte allocation.
class IniSettings {
 public:
  explicit IniSettings(const IniSection& section) : section_(section) {}

  void integer(const char* key, long& out, long low, long high);
  void integer(const char* key, unsigned& out, unsigned low, unsigned high);
  // Records the first refusal only: the later ones are usually its echo.
  void refuse(const char* key, const std::string& value, const std::string& wanted);

  std::string error;

 private:
  const IniSection& section_;
};

}  // namespace platform
