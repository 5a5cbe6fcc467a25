// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/PlayListEntry.h"

#include <cstring>
#include <utility>

PlayListEntry::PlayListEntry(TrackInfo&& track)
    : id(track.id),
      path(std::move(track.path)),
      duration(track.duration),
      errorCode(track.errorCode),
      trackNumber(track.trackNumber),
      skip(track.skip),
      pendingError(track.pendingError),
      parsed(track.parsed),
      keepTags(track.keepTags) {
  // Title, artist and album share one block of three NUL-ended strings.
  storeTexts(track.title, track.artist, track.album);
  setFormat(track.format);
  // range_ is allocated only when cdTrack is zero or above or either frame is nonzero.
  if (track.cdTrack >= 0 || track.firstFrame != 0 || track.endFrame != 0)
    range_ = std::make_unique<Range>(Range{track.firstFrame, track.endFrame, track.cdTrack});
}

// Texts are copied out of the shared block into separate strings.
TrackInfo PlayListEntry::info() const {
  TrackInfo t;
  t.id = id;
  t.cdTrack = cdTrack();
  t.firstFrame = firstFrame();
  t.endFrame = endFrame();
  t.path = path;
  t.artist = artist();
  t.title = title();
  t.album = album();
  t.trackNumber = trackNumber;
  t.duration = duration;
  t.format = format();
  t.skip = skip;
  t.pendingError = pendingError;
  t.parsed = parsed;
  t.keepTags = keepTags;
  t.errorCode = errorCode;
  return t;
}

std::string_view PlayListEntry::title() const { return tags_ ? std::string_view(tags_.get()) : std::string_view(); }

std::string_view PlayListEntry::artist() const {
  if (!tags_) return {};
  // The artist starts one byte after the title's NUL. Example: title "A", artist "B", album "" is
  // stored as "A\0B\0\0", five bytes, and the artist starts at offset 2.
  return std::string_view(tags_.get() + std::strlen(tags_.get()) + 1);
}

std::string_view PlayListEntry::album() const {
  if (!tags_) return {};
  const std::string_view after = artist();
  // The album starts one byte after the artist's NUL.
  return std::string_view(after.data() + after.size() + 1);
}

void PlayListEntry::setTags(std::string_view title, std::string_view artist) {
  // The album is copied first, because storeTexts replaces the block that album() points into.
  const std::string keep(album());
  storeTexts(title, artist, keep);
}

void PlayListEntry::setAlbum(std::string_view album) {
  // Copied before storeTexts frees the block these views point into.
  const std::string title(this->title());
  const std::string artist(this->artist());
  storeTexts(title, artist, album);
}

// Each text ends at its first NUL byte, if it has one.
void PlayListEntry::storeTexts(std::string_view title, std::string_view artist, std::string_view album) {
  // Cutting at a NUL keeps the separators in the block unambiguous.
  title = title.substr(0, title.find('\0'));
  artist = artist.substr(0, artist.find('\0'));
  album = album.substr(0, album.find('\0'));
  // With all three texts empty no block is kept, and the accessors return empty views.
  if (title.empty() && artist.empty() && album.empty()) {
    tags_.reset();
    return;
  }
  // The three added bytes are the three NULs.
  auto block = std::make_unique<char[]>(title.size() + artist.size() + album.size() + 3);
  char* at = block.get();
  for (const std::string_view text : {title, artist, album}) {
    std::memcpy(at, text.data(), text.size());
    at[text.size()] = '\0';
    at += text.size() + 1;
  }
  tags_ = std::move(block);
}

const audioInfo_t& PlayListEntry::format() const {
  static const audioInfo_t kNone{};
  // An entry without a stored format returns a shared all-zero value.
  return format_ ? *format_ : kNone;
}

void PlayListEntry::setFormat(const audioInfo_t& format) {
  // Compared field by field: the struct has padding bytes.
  const bool none = format.formatType == 0 && format.channels == 0 && format.sampleCount == 0 &&
                    format.sampleRate == 0 && format.bitsPerSample == 0 && format.blockAlign == 0 &&
                    format.bitRate == 0 && format.bytesPerSecond == 0 && format.duration == 0.0 &&
                    format.frameRatio == 0 && !format.isFloat;
  // An all-zero format frees the storage; otherwise an existing allocation is reused.
  if (none) {
    format_.reset();
  } else if (format_) {
    *format_ = format;
  } else {
    format_ = std::make_unique<audioInfo_t>(format);
  }
}
