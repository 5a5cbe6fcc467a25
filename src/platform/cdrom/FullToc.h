// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace cdrom {

inline constexpr std::size_t kTocHeaderBytes = 4;
inline constexpr std::size_t kTocDescriptorBytes = 11;

// Allocation length for the second TOC request: the header's data length plus
// its own two bytes, rounded up to whole 32-bit words (and kept within the
// 16-bit allocation field).
std::uint16_t tocAllocationLength(const std::uint8_t* header);
// Whole descriptors in a reply of `received` bytes. Never more than the header
// announces, so a short or overlong reply cannot make us read stale bytes.
std::size_t tocDescriptorCount(const std::uint8_t* reply, std::size_t received);

// The disc as the full TOC describes it: sessions (points A0, A1, A2) and the
// start of every track, with the audio tracks picked out.
class FullToc {
 public:
  struct Session {
    int firstTrack = 0;
    int lastTrack = 0;
    int leadOutLba = 0;
  };
  struct Track {
    std::uint8_t control = 0;  // bit 2: data track
    std::uint8_t adr = 0;
    std::uint8_t session = 0;
    std::uint8_t zero = 0;
    std::uint8_t m = 0, s = 0, f = 0;
    int startLba() const;
  };

  // Parses `count` descriptors of 11 bytes. False when the disc has no audio
  // track or the descriptors name no session or lead-out.
  bool parse(const std::uint8_t* descriptors, std::size_t count);
  void clear();

  // [start, end) of an audio track; a track that ends its session ends at
  // that session's lead-out. False outside the audio tracks.
  bool trackRange(int track, int& startLba, int& endLba) const;
  // First and last track of a session; out-of-range sessions mean the first audio session.
  bool sessionTracks(unsigned session, int& firstTrack, int& lastTrack) const;

  int trackCount() const { return trackCount_; }
  int discLeadOut() const { return discLeadOut_; }
  int discSeconds() const { return discSeconds_; }
  int firstAudioTrack() const { return firstAudio_; }
  int audioSession() const { return audioSession_; }
  int lastSession() const { return sessionMarker_; }
  const Session& session(int number) const { return sessions_[static_cast<std::size_t>(number)]; }
  const Track& track(int number) const { return tracks_[static_cast<std::size_t>(number)]; }

 private:
  // Index 0 is never a valid session or track; track 100 holds the end of track 99.
  std::array<Session, 100> sessions_{};
  std::array<Track, 101> tracks_{};
  int sessionMarker_ = 0;
  int firstAudio_ = 99;
  int lastAudio_ = 0;
  int audioSession_ = 0;
  int trackCount_ = 0;
  int discLeadOut_ = 0;
  int discSeconds_ = 0;
};

}  // namespace cdrom
