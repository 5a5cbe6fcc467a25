// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <string>

// The one status line a terminal shows: each update rewrites it in place, and
// it is wiped before any other line is printed so the two never mix. Off a
// terminal nothing is drawn; callers print plain lines instead.
class ProgressLine {
 public:
  // `terminal`: whether `to` is one (the caller asks, so tests can decide).
  ProgressLine(std::FILE* to, bool terminal) : to_(to), terminal_(terminal) {}
  bool terminal() const { return terminal_; }
  void show(const std::string& text);
  void clear();

  // "1:02" or "1:02:03"; "?" for a negative time.
  static std::string clock(double seconds);

 private:
  std::FILE* to_;
  bool terminal_;
  bool shown_ = false;
};
