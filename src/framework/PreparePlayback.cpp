#include "framework/PreparePlayback.h"

bool preparePlayback(IAudioBase& d, const char* path, PreparedStream& out) {
  if (!d.loadAudioInfo(path, out.info, out.dataOffset, out.dataSize)) return false;
  if (!d.loadAudioTagInfo(path, out.tags)) return false;
  d.setAudioInfo(out.info, out.tags, out.dataOffset, out.dataSize);
  return d.initialize() && d.openFile(path) && d.prePlaying() &&
         d.loadAudioInfo(path, out.info, out.dataOffset, out.dataSize);
}
