#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "logic/TrackInfo.h"

// How the playlist holds one entry: id, path, length and marks inline; title
// and artist in one block, allocated only when there is text; the format once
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
  void setTags(std::string_view title, std::string_view artist);
  std::int32_t cdTrack() const { return range_ ? range_->cdTrack : -1; }
  std::uint64_t firstFrame() const { return range_ ? range_->firstFrame : 0; }
  std::uint64_t endFrame() const { return range_ ? range_->endFrame : 0; }
  const audioInfo_t& format() const;
  void setFormat(const audioInfo_t& format);

  TrackId id{};
  std::string path;
  double duration = 0.0;
  std::uint32_t errorCode = 0;
  bool skip = false;
  bool pendingError = false;
  bool parsed = false;
  bool keepTags = false;

 private:
  struct Range {
    std::uint64_t firstFrame = 0;
    std::uint64_t endFrame = 0;
    std::int32_t cdTrack = -1;
  };
  // "title\0artist\0"; null when both are empty.
  std::unique_ptr<char[]> tags_;
  std::unique_ptr<Range> range_;
  std::unique_ptr<audioInfo_t> format_;  // null: all zero
};
