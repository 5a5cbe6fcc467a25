// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/PreparePlayback.h"

bool preparePlayback(IAudioBase& d, const char* path, PreparedStream& out, std::uint64_t first, std::uint64_t end) {
  if (!d.loadAudioInfo(path, out.info, out.dataOffset, out.dataSize)) return false;
  if (!d.loadAudioTagInfo(path, out.tags)) return false;
  d.setAudioInfo(out.info, out.tags, out.dataOffset, out.dataSize);
  // end 0 skips setFrameRange; a refused range also sets rangeAccepted false, so callers can tell
  // it from other failures.
  if (end != 0 && !d.setFrameRange(first, end)) {
    out.rangeAccepted = false;
    return false;
  }
  // The header is read again after prePlaying, so out holds what the prepared decoder reports.
  return d.initialize() && d.openFile(path) && d.prePlaying() &&
         d.loadAudioInfo(path, out.info, out.dataOffset, out.dataSize);
}
