// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {
class File;
}

// One level of an MP4 file's boxes at a time, read through a bounded walk.
namespace mp4box {

struct Box {
  char type[5] = {};
  std::uint64_t payload = 0;  // file offset of the payload
  std::uint64_t size = 0;     // payload bytes
};

std::uint64_t be(const std::uint8_t* p, int bytes);
// The boxes in [from, to), one level; a box that runs past `to` ends the list.
std::vector<Box> children(platform::File& f, std::uint64_t from, std::uint64_t to);
const Box* find(const std::vector<Box>& boxes, const char* type);
// At most `most` bytes of the payload.
bool readPayload(platform::File& f, const Box& b, std::vector<std::uint8_t>& out, std::size_t most);

}  // namespace mp4box
