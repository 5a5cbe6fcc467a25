// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/ProgressHolder.h"

bool ProgressHolder::init() {
  std::lock_guard<std::mutex> guard(lock_);
  maxValue_ = 0;
  progress_ = 0.0;
  return true;
}

// Zero is refused and leaves the old maximum, so update() never divides by zero; a new maximum
// restarts progress at 0.
bool ProgressHolder::setMaxValue(std::uint64_t value) {
  if (value == 0) return false;
  std::lock_guard<std::mutex> guard(lock_);
  maxValue_ = value;
  progress_ = 0.0;
  return true;
}

void ProgressHolder::update(std::uint64_t value) {
  std::lock_guard<std::mutex> guard(lock_);
  // Percent of the maximum: 50 of 200 gives 25.0. Before any maximum is set, update changes
  // nothing.
  if (maxValue_ != 0) progress_ = static_cast<double>(value) * 100.0 / static_cast<double>(maxValue_);
}

void ProgressHolder::setProgress(double percent) {
  std::lock_guard<std::mutex> guard(lock_);
  progress_ = percent;
}

double ProgressHolder::getPregress() {
  std::lock_guard<std::mutex> guard(lock_);
  return progress_;
}

std::uint64_t ProgressHolder::maxValue() {
  std::lock_guard<std::mutex> guard(lock_);
  return maxValue_;
}
