// SPDX-License-Identifier: GPL-3.0-or-later
#include "ErrorText.h"

#include <cstdio>

namespace {

// snprintf fills a 128-byte buffer, so any text longer than 127 characters is cut. The format must
// take one unsigned 32-bit value.
std::string withCode(const char* text, std::uint32_t code) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, text, code);
  return buffer;
}

// Both bounds are inclusive.
bool in(unsigned key, unsigned low, unsigned high) { return key >= low && key <= high; }

}  // namespace

std::string errorText(std::uint32_t code, const std::string& path) {
  // Only bits 8 to 23 pick the message; the low byte and the top byte are ignored. Example: code
  // 0x00060200 gives key 0x0602, which falls in the decode range.
  const unsigned key = (code >> 8) & 0xFFFFu;
  const char* nonPlayable = "Non playable file. (error code = %08x)";
  const char* general = "General error. (error code = %08x)";
  if (key == 0x0101) return "Cannot open this file. (" + path + ")";
  if (key == 0x0102) return "Can't save file.";
  if (key == 0x0104) return "Playlist entry skipped. (" + path + ")";
  if (key == 0x0103 || key == 0x0501 || key == 0x0502) return withCode(general, code);
  // Must stay before the range test below, which also covers 0x0204 and 0x0205.
  if (key == 0x0204) return "5.6MHz not supported.";
  if (key == 0x0205) return "11.2MHz not supported.";
  if (in(key, 0x0201, 0x0208) || in(key, 0x0301, 0x030B) || key == 0x0503) return withCode(nonPlayable, code);
  if (in(key, 0x0401, 0x0404)) return withCode("Insufficient memory. (error code = %08x)", code);
  if (in(key, 0x0601, 0x0604)) return withCode("Decode error. (error code = %08x)", code);
  if (in(key, 0x0701, 0x0703)) return withCode("Playback error. (error code = %08x)", code);
  if (key == 0x0801 || key == 0x0802 || key == 0x0804) return "No output device has been selected.";
  if (key == 0x0803) return "Device disconnected.";
  // Keys outside every listed value yield an empty string.
  return {};
}
