// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/cli/ProgressLine.h"

#include <cmath>

// Redraws a single terminal status line in place and erases it before other output. show only
// draws on a terminal and records that something is visible; clear writes only when show drew.
// clock formats durations for that line.
void ProgressLine::show(const std::string& text) {
  if (!terminal_) return;
  // Carriage return, the text, then erase whatever a longer text left.
  std::fprintf(to_, "\r%s\033[K", text.c_str());
  std::fflush(to_);
  shown_ = true;
}

void ProgressLine::clear() {
  // Off a terminal show never sets shown_, so clear writes nothing.
  if (!shown_) return;
  std::fputs("\r\033[K", to_);
  std::fflush(to_);
  shown_ = false;
}

std::string ProgressLine::clock(double seconds) {
  // Negative, NaN and infinite times all give "?".
  if (seconds < 0 || !std::isfinite(seconds)) return "?";
  // Fractions are dropped, so 59.9 seconds shows as "0:59".
  const auto total = static_cast<long long>(seconds);
  char text[32];
  // Example: 3725 seconds gives "1:02:05", and 62 gives "1:02".
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  }
  return text;
}
