// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

// The virtual device's per-session records (capture-NNNN.json), in order.
struct SessionRecord {
  std::string name;  // capture-0001
  std::string format;
  std::string sampleType;
  long long rate = 0;
  long long callbacks = 0;
  long long failedFills = 0;
  long long lateFills = 0;
  double longestFillMicroseconds = 0.0;
};

std::vector<SessionRecord> readSessionRecords(const std::string& folder);
