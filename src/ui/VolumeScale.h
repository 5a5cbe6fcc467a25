// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>

// The window's volume slider and the remote's 0.0-1.0 both run evenly over
// the converter control's dB range.
namespace ui {

inline double volumeFraction(double db, double minDb, double maxDb) {
  return maxDb > minDb ? std::clamp((db - minDb) / (maxDb - minDb), 0.0, 1.0) : 1.0;
}

inline double volumeDb(double fraction, double minDb, double maxDb) {
  return minDb + std::clamp(fraction, 0.0, 1.0) * (maxDb - minDb);
}

}  // namespace ui
