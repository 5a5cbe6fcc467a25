// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/dsf/DsfSource.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <numeric>
#include <string>

#include "contract/PluginType.h"
#include "framework/PluginMemObjContainer.h"
#include "plugins/common/dsd/DsdErrors.h"
#include "plugins/common/dsd/DsdTransforms.h"
#include "plugins/common/id3v2/Id3v2Reader.h"
#include "plugins/dsf/DsfHeader.h"

DsfSource::DsfSource() { setIdentity(ErrorSource::Dsf, PluginType::Dsf, "DSF", "dsf"); }

// The read thread calls our virtuals: it must end before this part goes.
DsfSource::~DsfSource() { stopThread(); }

bool DsfSource::checkExt(const char* extension) { return extensionIs(extension, ".dsf"); }

// One block per channel. A channel count of 0 counts as 1, so the group is never zero and the
// division and lcm that use it stay defined.
std::uint64_t DsfSource::groupBytes() const {
  return static_cast<std::uint64_t>(info.channels == 0 ? 1 : info.channels) * dsd::kDsfBlockBytes;
}

// The largest whole number of groups that fits the work buffer, but never less than one group. For
// example, an 8192-byte group and a 100,000-byte buffer give 98,304.
std::uint64_t DsfSource::chunkBytes() const {
  const std::uint64_t group = groupBytes();
  return std::max<std::uint64_t>(group, PluginMemObjContainer::kWorkBufferBytes / group * group);
}

bool DsfSource::loadAudioInfo(const char* path, audioInfo_t& out, std::uint64_t& outOffset, std::uint64_t& outSize) {
  platform::File f;
  std::uint64_t size = 0;
  if (!openForParsing(path, f, size)) return false;
  // got may fall short of the header size; parseDsfHeader treats the missing bytes as zero.
  std::uint8_t bytes[DsfHeader::kBytes] = {};
  const std::size_t got = f.read(bytes, sizeof bytes);
  DsfHeader header;
  const ErrorCode code = parseDsfHeader(bytes, got, size, header);
  if (code != 0) {
    reportError(code);
    return false;
  }
  describeDsf(header, out);
  outOffset = header.dataOffset;
  outSize = header.dataSize;
  return true;
}

bool DsfSource::loadAudioTagInfo(const char* path, audioTagInfo_t& out) {
  platform::File f;
  std::uint64_t size = 0;
  if (!openForParsing(path, f, size)) return false;
  // Only the 28-byte DSD chunk is needed. Its chunk size sits at offset 4 and the metadata pointer
  // at offset 20, both little-endian 64-bit values built by the loop below.
  std::uint8_t head[28] = {};
  f.read(head, sizeof head);
  if (std::memcmp(head, "DSD ", 4) != 0) {
    reportError(ErrorCodes::MissingChunk);
    return false;
  }
  std::uint64_t chunkSize = 0;
  std::uint64_t pointer = 0;
  for (int i = 7; i >= 0; --i) {
    chunkSize = (chunkSize << 8) | head[4 + i];
    pointer = (pointer << 8) | head[20 + i];
  }
  if (chunkSize != 28) {
    reportError(DsdErrorCodes::InvalidChunkSize);
    return false;
  }
  // A pointer of 0 lands on "DSD": no tag.
  char id[3] = {};
  // A pointer past the end, a failed seek, a short probe read or a missing "ID3" mark all mean the
  // file has no tag. The call then succeeds and out is left untouched.
  if (pointer >= size || !f.seek(pointer) || f.read(id, 3) != 3 || std::memcmp(id, "ID3", 3) != 0) return true;
  // The three-byte probe moved the position past the tag start, so the file is set back to it.
  f.seek(pointer);
  const ErrorCode code = id3v2::readTag(f, out, *textConverter);
  if (code != 0) {
    reportError(code);
    return false;
  }
  // Title, artist and album pass through the converter once more; when a conversion fails, the
  // field keeps the text readTag gave it.
  for (std::string* field : {&out.title, &out.artist, &out.album}) {
    std::string converted;
    if (textConverter->toUtf8(converted, field->data(), static_cast<int>(field->size()))) *field = converted;
  }
  return true;
}

// Example: a caller alignment of 6 and a group of 8192 give lcm 24,576, so the new position falls
// both on a whole group and on the caller's unit.
bool DsfSource::seekProcessing(std::uint64_t& newPosition, std::uint64_t alignment) {
  // Only whole block groups can be converted.
  return AudioBase::seekProcessing(newPosition, std::lcm(alignment == 0 ? 1 : alignment, groupBytes()));
}

// Reads one chunk of whole groups at a time, converts it to the stream and writes the result to
// the ring. A pending seek is applied before each read, and pos counts raw file bytes from the
// start of the data.
bool DsfSource::readAudioData() {
  if (!beginRead()) return false;
  const std::uint64_t group = groupBytes();
  const std::uint64_t chunkSize = chunkBytes();
  // The start byte is clamped to dataSize, so a start fraction at the end begins in the
  // end-of-data branch.
  std::uint64_t pos = std::min(dataPositionFor(startFraction.load(), group), dataSize);
  startOffsetBytes.store(pos);
  if (!file.seek(dataOffset + pos)) {
    reportError(ErrorCodes::SeekFailed);
    return false;
  }
  for (;;) {
    const int state = readState();
    // A state of 2 ends the loop; a state of 1 goes round again without reading.
    if (state == 2) break;
    if (state == 1) continue;
    std::uint64_t newPos = 0;
    if (seekProcessing(newPos, group)) {
      pos = newPos;
      startOffsetBytes.store(newPos);
    }
    // After the end, endOfData is signalled and the loop keeps running, so a later seek can move
    // pos back and reading resumes.
    if (pos >= dataSize) {
      endOfData();
      continue;
    }
    // The last chunk is cut to the bytes left, so the read never passes the data span.
    const auto chunk = static_cast<std::size_t>(std::min(chunkSize, dataSize - pos));
    if (file.read(rawBuffer, chunk) != chunk) {
      reportError(ErrorCodes::ReadFailed);
      ring->markEnd();
      break;
    }
    // The last argument tells the converter whether this chunk reaches the end of the data.
    const std::size_t produced =
        dsd::dsfBlocksToStream(rawBuffer, chunk, info.channels, pos + chunk >= dataSize, workBuffer);
    if (ring->waitForSpace(static_cast<std::uint32_t>(produced)) == 1) break;
    ring->write(workBuffer, static_cast<std::uint32_t>(produced));
    pos += chunk;
  }
  ring->markEnd();
  return true;
}

bool DsfSource::readAudioDataUseRAM() {
  // Only whole groups load; a trailing partial group (a broken file) is left out.
  return loadDsdToRam(groupBytes(), true, static_cast<std::size_t>(chunkBytes()), dsd::dsfBlocksToStream);
}

QUELDA_MODULE_VERSION(kAudioBaseVersion);
extern "C" __attribute__((visibility("default"))) IAudioBase* CreateInstance() {
  return new (std::nothrow) DsfSource();
}
