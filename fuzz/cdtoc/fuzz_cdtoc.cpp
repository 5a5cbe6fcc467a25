// SPDX-License-Identifier: GPL-3.0-or-later
// A TOC reply as a drive might send it, and the same bytes as a cue sheet.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/cdrom/CueSheet.h"
#include "platform/cdrom/FullToc.h"

// The TOC part needs at least the header, since the allocation length and the descriptor count are
// read from it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= cdrom::kTocHeaderBytes) {
    // The second request's buffer, filled as far as the input goes.
    std::vector<std::uint8_t> reply(cdrom::tocAllocationLength(data));
    // received = min(size, reply.size()). For example, 10 input bytes against a 40-byte reply copy
    // 10 bytes.
    const std::size_t received = size < reply.size() ? size : reply.size();
    for (std::size_t i = 0; i < received; ++i) reply[i] = data[i];
    cdrom::FullToc toc;
    toc.parse(reply.data() + cdrom::kTocHeaderBytes, cdrom::tocDescriptorCount(reply.data(), received));
    // Track numbers 0 to 100 are asked for, valid or not; any range the TOC reports must end after
    // it starts.
    for (int track = 0; track <= 100; ++track) {
      int start = 0, end = 0;
      if (toc.trackRange(track, start, end) && end <= start) __builtin_trap();
    }
    int first = 0, last = 0;
    // The third input byte serves as the session number, so absent sessions are asked for too.
    toc.sessionTracks(data[2], first, last);
  }

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Each track of a sheet the reader accepts must point into its files list and have a
  // non-negative index1.
  if (const auto any = cdrom::readCueSheet(text)) {
    for (const cdrom::CueTrack& t : any->tracks) {
      if (t.file >= any->files.size() || t.index1 < 0) __builtin_trap();
    }
  }
  const auto sheet = cdrom::parseCueSheet(text);
  if (sheet) {
    // The disc length is 1 + size % 5000, from 1 to 5000; size 7000 gives 2001.
    const auto layout = cdrom::layOutDisc(*sheet, 1 + static_cast<int>(size % 5000));
    if (layout) {
      const std::vector<std::uint8_t> reply = layout->fullTocReply();
      cdrom::FullToc toc;
      toc.parse(reply.data() + cdrom::kTocHeaderBytes, cdrom::tocDescriptorCount(reply.data(), reply.size()));
    }
  }
  return 0;
}
