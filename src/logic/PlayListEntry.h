// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "logic/TrackInfo.h"

// How the playlist holds one entry: id, path, length and marks inline; title,
// artist and album in one block, allocated only when there is text; the format once
// it is known; a cue range or CD track number only for such entries. A list
// of 100,000 unread files then costs the path and little more per entry.
class PlayListEntry {
 public:
  PlayListEntry() = default;
  explicit PlayListEntry(TrackInfo&& track);
  PlayListEntry(PlayListEntry&&) noexcept = default;
  PlayListEntry& operator=(PlayListEntry&&) noexcept = default;

  TrackInfo info() const;

  std::string_view title() const;
  std::string_view artist() const;
  std::string_view album() const;
  void setTags(std::string_view title, std::string_view artist);
  void setAlbum(std::string_view album);
  std::int32_t cdTrack() const { return range_ ? range_->cdTrack : -1; }
  std::uint64_t firstFrame() const { return range_ ? range_->firstFrame : 0; }
  std::uint64_t endFrame() const { return range_ ? range_->endFrame : 0; }
  const audioInfo_t& format() const;
  void setFormat(const audioInfo_t& format);

  TrackId id{};
  std::string path;
  double duration = 0.0;
  std::uint32_t errorCode = 0;
  std::int32_t trackNumber = 0;  // 0: none
  bool skip = false;
  bool pendingError = false;
  bool parsed = false;
  bool keepTags = false;
  // A FLAC file added by itself whose embedded cue sheet has not been looked for.
  bool cueProbe = false;

 private:
  struct Range {
    std::uint64_t firstFrame = 0;
    std::uint64_t endFrame = 0;
    std::int32_t cdTrack = -1;
  };
  void storeTexts(std::string_view title, std::string_view artist, std::string_view album);

  // "title\0artist\0album\0"; null when all are empty.
  std::unique_ptr<char[]> tags_;
  std::unique_ptr<Range> range_;
  std::unique_ptr<audioInfo_t> format_;  // null: all zero
};
