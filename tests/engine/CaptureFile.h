// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace enginetest {

// A capture the virtual device wrote, read back: its format and sound data.
struct Capture {
  std::string path;
  bool dsd = false;
  int channels = 0;
  std::uint32_t rate = 0;
  int bits = 0;  // container bits (PCM); 1 for DSD
  std::vector<std::uint8_t> data;
};

Capture readCapture(const std::string& path);
// capture-*.wav / .dff files of a folder, in number order.
std::vector<std::string> captures(const std::string& folder);
// The value of a numeric field of a capture's JSON record.
double recordField(const std::string& capturePath, const std::string& field);

}  // namespace enginetest
