// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <mutex>

// Loading progress in percent, read by the player's progress display.
class ProgressHolder {
 public:
  bool init();
  bool setMaxValue(std::uint64_t value);
  void update(std::uint64_t value);
  void setProgress(double percent);
  double getPregress();
  std::uint64_t maxValue();

 private:
  std::mutex lock_;
  std::uint64_t maxValue_ = 0;
  double progress_ = 0.0;
};
