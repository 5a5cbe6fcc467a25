// SPDX-License-Identifier: GPL-3.0-or-later
// The DSF header checks and the block conversion of whatever audio data the
// header accepts.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugins/common/dsd/DsdTransforms.h"
#include "plugins/dsf/DsfHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DsfHeader header;
  if (parseDsfHeader(data, size, size, header) != 0) return 0;
  audioInfo_t info{};
  describeDsf(header, info);
  // A header cut short has no audio data; otherwise the data lie inside the input.
  if (header.dataSize == 0) return 0;
  if (header.dataOffset + header.dataSize > size) __builtin_trap();
  const std::uint8_t* audio = data + header.dataOffset;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(header.dataSize));
  const std::size_t produced =
      dsd::dsfBlocksToStream(audio, out.size(), static_cast<int>(header.channels), true, out.data());
  if (produced > out.size()) __builtin_trap();
  return 0;
}
