// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/config/IniSettings.h"

#include <cerrno>
#include <cstdlib>

namespace platform {

// Reads whole-number settings from one INI section into the caller's variable. A missing or empty
// key leaves the variable unchanged. A value that strtoll cannot fully parse, that overflows, or
// that falls outside [low, high] also leaves it unchanged and goes to refuse. The message names
// the value still in use, and error keeps only the first refusal.
void IniSettings::integer(const char* key, long& out, long low, long high) {
  const auto text = section_.get(key);
  if (!text || text->empty()) return;
  errno = 0;
  char* end = nullptr;
  const long long n = std::strtoll(text->c_str(), &end, 10);
  if (end == text->c_str() || *end != '\0' || errno == ERANGE || n < low || n > high) {
    refuse(key, *text,
           "a whole number from " + std::to_string(low) + " to " + std::to_string(high) + "; " + std::to_string(out) +
               " is used");
    return;
  }
  out = static_cast<long>(n);
}

void IniSettings::integer(const char* key, unsigned& out, unsigned low, unsigned high) {
  // The unsigned overload goes through the long version, with its bounds widened to long.
  long value = out;
  integer(key, value, low, high);
  out = static_cast<unsigned>(value);
}

void IniSettings::refuse(const char* key, const std::string& value, const std::string& wanted) {
  // Only the first refused value is reported.
  if (!error.empty()) return;
  const std::string where = section_.origin().empty() ? std::string("drivers.ini") : section_.origin();
  // A runaway value is quoted by its ends only.
  constexpr std::size_t kQuoted = 64;
  // Example: a 100-character value shows its first 32 characters, "...", and its last 32.
  const std::string shown =
      value.size() <= kQuoted ? value : value.substr(0, kQuoted / 2) + "..." + value.substr(value.size() - kQuoted / 2);
  error = where + ": [" + section_.name() + "] " + key + " = " + shown + ": not " + wanted;
}

}  // namespace platform
