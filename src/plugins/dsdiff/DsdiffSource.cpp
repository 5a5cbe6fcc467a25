// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/dsdiff/DsdiffSource.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <string>
#include <vector>

#include "contract/PluginType.h"
#include "framework/PluginMemObjContainer.h"
#include "plugins/common/dsd/DsdErrors.h"
#include "plugins/common/id3v2/Id3v2Reader.h"
#include "plugins/dsdiff/DsdiffChunks.h"

namespace {
constexpr std::size_t kLoadChunk = 0x48000;
}

DsdiffSource::DsdiffSource() { setIdentity(ErrorSource::Dsdiff, PluginType::Dsdiff, "DSDIFF", "dff"); }

// The read thread calls our virtuals: it must end before this part goes.
DsdiffSource::~DsdiffSource() { stopThread(); }

bool DsdiffSource::checkExt(const char* extension) { return extensionIs(extension, ".dff"); }

// Only the stream description walk runs here. The span reported is the offset and size of the "DSD
// " sound data as they lie in the file, because those bytes are delivered without conversion.
bool DsdiffSource::loadAudioInfo(const char* path, audioInfo_t& out, std::uint64_t& outOffset, std::uint64_t& outSize) {
  platform::File f;
  std::uint64_t size = 0;
  if (!openForParsing(path, f, size)) return false;
  dsdiff::FileSource source(f);
  dsdiff::Layout layout;
  // readLayout returns 0 on success. Any other code is reported once and the file is refused
  // before describe runs, so out keeps what it held.
  if (const ErrorCode code = dsdiff::readLayout(source, layout); code != 0) {
    reportError(code);
    return false;
  }
  dsdiff::describe(layout, out);
  outOffset = layout.dataOffset;
  outSize = layout.dataSize;
  return true;
}

// Walks every top-level chunk. ID3 chunks are read straight from the file, DIIN chunks are loaded
// whole and parsed, and all other chunks are passed over. An error in any tag chunk fails the
// whole call, even when earlier chunks already filled fields of out.
bool DsdiffSource::loadAudioTagInfo(const char* path, audioTagInfo_t& out) {
  platform::File f;
  std::uint64_t size = 0;
  if (!openForParsing(path, f, size)) return false;
  dsdiff::FileSource source(f);
  dsdiff::ChunkWalker walker(source);
  if (const ErrorCode code = walker.begin(); code != 0) {
    reportError(code);
    return false;
  }
  // Later chunks overwrite what earlier ones set.
  dsdiff::Chunk chunk;
  while (walker.next(chunk)) {
    ErrorCode code = 0;
    if (chunk.is("ID3 ")) {
      // readTag is handed the file, not the chunk bounds, so the file position must first be set
      // to the chunk's data.
      if (!f.seek(chunk.dataPosition)) {
        code = ErrorCodes::SeekFailed;
      } else {
        code = id3v2::readTag(f, out, *textConverter);
      }
    } else if (chunk.is("DIIN")) {
      // A chunk that claims more bytes than the source holds is refused before anything is sized
      // from it.
      if (!chunk.inFile) {
        code = DsdErrorCodes::InvalidChunkSize;
      } else {
        std::vector<std::uint8_t> data;
        // Even an in-file chunk can be too large to allocate; the throw becomes OutOfMemory, so
        // the walk stops with a code instead of unwinding.
        try {
          data.resize(static_cast<std::size_t>(chunk.size));
        } catch (const std::exception&) {
          code = ErrorCodes::OutOfMemory;
        }
        // A short read of a chunk that was judged in-file is treated as a bad chunk size.
        if (code == 0 && source.readAt(chunk.dataPosition, data.data(), data.size()) != data.size()) {
          code = DsdErrorCodes::InvalidChunkSize;
        }
        if (code == 0) code = dsdiff::parseEditedMaster(data.data(), data.size(), out, *textConverter);
      }
    }
    if (code != 0) {
      reportError(code);
      return false;
    }
  }
  return true;
}

bool DsdiffSource::readAudioData() { return streamFileData(static_cast<std::uint64_t>(info.channels) * 3); }

bool DsdiffSource::readAudioDataUseRAM() {
  const std::uint64_t c = info.channels == 0 ? 1 : info.channels;
  return loadDsdToRam(3 * c * c, false, kLoadChunk, nullptr);
}

QUELDA_MODULE_VERSION(kAudioBaseVersion);
// new (std::nothrow) gives null instead of throwing when allocation fails.
extern "C" __attribute__((visibility("default"))) IAudioBase* CreateInstance() {
  return new (std::nothrow) DsdiffSource();
}
