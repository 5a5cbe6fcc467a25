// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/cdrom/FullToc.h"

#include <algorithm>

#include "platform/cdrom/CdAddress.h"

namespace cdrom {
namespace {
// Turns a full TOC reply into per-session and per-track tables. The caller reads the header first,
// asks tocAllocationLength for the size of the second request, counts the descriptors in that
// reply with tocDescriptorCount, then hands them to FullToc::parse. trackRange and sessionTracks
// only query the tables that parse filled. Each parse starts with clear, so one object can be
// reused for another disc.
constexpr std::uint8_t kPointFirstTrack = 0xA0;
constexpr std::uint8_t kPointLastTrack = 0xA1;
constexpr std::uint8_t kPointLeadOut = 0xA2;
constexpr std::uint8_t kDataTrack = 0x04;

// The first two bytes hold a big-endian data length that leaves out those two bytes, hence the +2.
std::size_t announcedBytes(const std::uint8_t* header) {
  return static_cast<std::size_t>((header[0] << 8) | header[1]) + 2;
}
}  // namespace

std::uint16_t tocAllocationLength(const std::uint8_t* header) {
  // Example: a data length of 51 announces 53 bytes, and (53 + 3) & ~3 rounds that to 56.
  const std::size_t rounded = (announcedBytes(header) + 3) & ~std::size_t{3};
  return static_cast<std::uint16_t>(std::min<std::size_t>(rounded, 0xFFFC));
}

std::size_t tocDescriptorCount(const std::uint8_t* reply, std::size_t received) {
  if (received < kTocHeaderBytes) return 0;
  const std::size_t bytes = std::min(received, announcedBytes(reply));
  // Example: 56 bytes received with 53 announced counts only 53, and (53 - 4) / 11 gives 4 whole
  // descriptors.
  return bytes < kTocHeaderBytes ? 0 : (bytes - kTocHeaderBytes) / kTocDescriptorBytes;
}

int FullToc::Track::startLba() const { return msfToLba(m, s, f); }

void FullToc::clear() {
  sessions_.fill(Session{});
  tracks_.fill(Track{});
  sessionMarker_ = 0;
  firstAudio_ = 99;
  lastAudio_ = 0;
  audioSession_ = 0;
  trackCount_ = 0;
  discLeadOut_ = 0;
  discSeconds_ = 0;
}

bool FullToc::parse(const std::uint8_t* descriptors, std::size_t count) {
  clear();
  // Ends up holding the lead-out of the last A2 descriptor in reply order.
  Track lastLeadOut;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* d = descriptors + i * kTocDescriptorBytes;
    const std::uint8_t sessionNumber = d[0];
    // Byte 1 carries the control bits in its low nibble and the ADR in its high nibble.
    const std::uint8_t control = d[1] & 0x0F;
    const std::uint8_t adr = d[1] >> 4;
    const std::uint8_t point = d[3];
    const std::uint8_t m = d[8], s = d[9], f = d[10];
    // Session numbers outside 1..99 index nothing; such a descriptor is noise.
    if (sessionNumber < 1 || sessionNumber > 99) continue;
    Session& sess = sessions_[sessionNumber];
    if (point == kPointFirstTrack) {
      sess.firstTrack = m;
    } else if (point == kPointLastTrack) {
      sess.lastTrack = m;
    } else if (point == kPointLeadOut) {
      sess.leadOutLba = msfToLba(m, s, f);
      lastLeadOut.m = m;
      lastLeadOut.s = s;
      lastLeadOut.f = f;
    } else if (point >= 1 && point <= 99 && adr == 1) {
      tracks_[point] = Track{control, adr, sessionNumber, 0, m, s, f};
      const bool audio = (control & kDataTrack) == 0;
      if (audio) {
        firstAudio_ = std::min<int>(firstAudio_, point);
        lastAudio_ = std::max<int>(lastAudio_, point);
      }
      // sessionMarker_ ends as the session of the last track descriptor, and lastSession reports
      // it.
      if (sessionNumber != sessionMarker_) {
        sessionMarker_ = sessionNumber;
        // The audio check runs only on the first track descriptor seen in each new session.
        if (audioSession_ == 0 && audio) audioSession_ = sessionNumber;
      }
    }
  }
  // With no audio track, firstAudio_ stays 99 and lastAudio_ stays 0.
  if (lastAudio_ < firstAudio_) return false;
  // The record after the last audio track carries the lead-out, so the last
  // track has an end even when no session boundary gives one.
  Track& after = tracks_[static_cast<std::size_t>(lastAudio_) + 1];
  after.m = lastLeadOut.m;
  after.s = lastLeadOut.s;
  after.f = lastLeadOut.f;
  trackCount_ = lastAudio_;
  // The disc's lead-out is the one from the session of the last track descriptor.
  discLeadOut_ = sessions_[static_cast<std::size_t>(sessionMarker_)].leadOutLba;
  discSeconds_ = discLeadOut_ / kSectorsPerSecond;
  return sessionMarker_ != 0 && discLeadOut_ != 0 && lastAudio_ < 100;
}

bool FullToc::trackRange(int track, int& startLba, int& endLba) const {
  if (firstAudio_ == 0 || lastAudio_ == 0 || track < firstAudio_ || track > lastAudio_) return false;
  const Track& t = tracks_[static_cast<std::size_t>(track)];
  const int start = t.startLba();
  // A track ends where the next record starts; for the last audio track that record holds the
  // lead-out copied in by parse.
  int end = tracks_[static_cast<std::size_t>(track) + 1].startLba();
  if (t.session >= 1 && t.session <= 99) {
    const Session& sess = sessions_[t.session];
    // The last track of a session ends at that session's lead-out, not at the next session's first
    // track.
    if (sess.lastTrack == track) end = sess.leadOutLba;
  }
  // A track missing from the TOC, or descriptors out of order, give no range
  // rather than a negative length.
  if (start < 0 || end <= start) return false;
  startLba = start;
  endLba = end;
  return true;
}

bool FullToc::sessionTracks(unsigned session, int& firstTrack, int& lastTrack) const {
  if (lastAudio_ < firstAudio_ || lastAudio_ == 0) return false;
  unsigned number = session;
  // Example: session 0, or any number above the last session, falls back to the first session that
  // began with an audio track.
  if (number < 1 || number > static_cast<unsigned>(sessionMarker_)) number = static_cast<unsigned>(audioSession_);
  if (number == 0) return false;
  firstTrack = sessions_[number].firstTrack;
  lastTrack = sessions_[number].lastTrack;
  return true;
}

}  // namespace cdrom
