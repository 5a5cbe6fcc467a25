// SPDX-License-Identifier: GPL-3.0-or-later
// Disc side of ProcessCD: drive, table of contents, track ranges, raw reads, export.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "engine/cd/ProcessCD.h"
#include "platform/cdrom/CdAddress.h"
#include "platform/cdrom/CdDriveList.h"

namespace {
// Reading the table of contents is tried up to this many times before opening fails.
constexpr int kTocAttempts = 10;
// Export reads use the same size as the playback reads.
constexpr int kSectorsPerRead = static_cast<int>(ProcessCD::kReadBytes) / cdrom::kSectorBytes;

// Writes little-endian, as the WAV header fields need.
void put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}

// Lets a unique_ptr close the file on every early return.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
}  // namespace

bool ProcessCD::openDrive(char driveLetter) {
  // Any old drive is closed and a fresh reader thread object made; the table of contents and track
  // positions start empty.
  drive_.reset();
  thread_ = std::make_unique<ThreadReadCD>();
  toc_.clear();
  trackStart_ = trackEnd_ = readOffset_ = trackLength_ = 0;

  char letter = driveLetter;
  // Lowercase letters are uppercased, and anything outside A–Z becomes 'A', so any drive
  // qualifies. With drives D and F, a request for 'E' opens F.
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') letter = 'A';

  // The request names the lowest letter to try: the next CD drive above it is taken.
  std::optional<cdrom::CdDriveEntry> chosen;
  for (cdrom::CdDriveEntry& entry : cdrom::listCdDrives()) {
    if (entry.letter >= letter && (!chosen || entry.letter < chosen->letter)) chosen = std::move(entry);
  }
  openError_.clear();
  if (!chosen) return false;
  std::string why;
  drive_ = cdrom::openCdDrive(*chosen, &why);
  if (!drive_) {
    // The message names the drive and its path only when the opener gave a reason.
    if (!why.empty()) openError_ = "\"" + chosen->displayName + "\" (" + chosen->path + "): " + why;
    return false;
  }
  driveLetter_ = chosen->letter;
  return finishOpen();
}

bool ProcessCD::useDrive(std::unique_ptr<cdrom::CdDrive> drive, char letter) {
  thread_ = std::make_unique<ThreadReadCD>();
  toc_.clear();
  trackStart_ = trackEnd_ = readOffset_ = trackLength_ = 0;
  openError_.clear();
  drive_ = std::move(drive);
  if (!drive_) return false;
  driveLetter_ = letter;
  return finishOpen();
}

bool ProcessCD::finishOpen() {
  // Error counters start over with each opened drive.
  readErrors_.store(0);
  lastUnreadable_.store(-1);
  unreadableRun_ = 0;
  for (int attempt = 0; attempt < kTocAttempts; ++attempt) {
    if (readToc()) return true;
  }
  return false;
}

bool ProcessCD::readToc() {
  if (!drive_) return false;
  std::uint8_t header[cdrom::kTocHeaderBytes] = {};
  // The first read fetches only the header, which carries the allocation length of the whole
  // reply. The second read asks for that many bytes.
  if (drive_->readFullToc(header, sizeof header) < static_cast<int>(sizeof header)) return false;
  const std::uint16_t length = cdrom::tocAllocationLength(header);
  // The reply is at least a header long, even when the allocation length says less.
  std::vector<std::uint8_t> reply(std::max<std::size_t>(length, cdrom::kTocHeaderBytes));
  const int got = drive_->readFullToc(reply.data(), length);
  if (got < 0) return false;
  // A reply longer than asked is held to the allocation length before descriptors are counted.
  const std::size_t received = std::min<std::size_t>(static_cast<std::size_t>(got), length);
  const std::size_t count = cdrom::tocDescriptorCount(reply.data(), received);
  return toc_.parse(reply.data() + cdrom::kTocHeaderBytes, count);
}

bool ProcessCD::selectTrack(unsigned track) {
  // Track 0 or a track beyond the table falls back to track 1.
  if (track == 0 || track > static_cast<unsigned>(toc_.trackCount())) track = 1;
  if (track > 99) return false;
  // A drive is opened on demand, with the last letter used.
  if (!drive_ && !openDrive(driveLetter_)) return false;
  // Linux shows no per-track ".cda" files, so the table of contents gives the range.
  int start = 0;
  int end = 0;
  if (!getTrackRange(track, &start, &end)) return false;
  trackStart_ = start;
  trackEnd_ = end;
  trackLength_ = end - start;
  readOffset_ = 0;
  selectedTrack_ = static_cast<int>(track);
  // Sectors times sector bytes gives the track's size in bytes, which the RAM path divides by.
  trackSize_ = static_cast<std::uint64_t>(trackLength_) * cdrom::kSectorBytes;
  return true;
}

bool ProcessCD::getSessionTracks(int* firstTrack, int* lastTrack, unsigned session) {
  if (!drive_ || firstTrack == nullptr || lastTrack == nullptr) return false;
  return toc_.sessionTracks(session, *firstTrack, *lastTrack);
}

bool ProcessCD::getTrackRange(unsigned track, int* startLba, int* endLba) {
  if (!drive_ || startLba == nullptr || endLba == nullptr || track > 99) return false;
  return toc_.trackRange(static_cast<int>(track), *startLba, *endLba);
}

int ProcessCD::getTrackCount() { return toc_.trackCount(); }

int ProcessCD::getDiscSeconds() { return toc_.discSeconds(); }

double ProcessCD::getTrackSeconds(int track) {
  int start = 0;
  int end = 0;
  if (track < 0 || !getTrackRange(static_cast<unsigned>(track), &start, &end)) return 0.0;
  // 75 sectors make one second: 75 × 2352 bytes / 176,400.
  return static_cast<double>(end - start) * cdrom::kSectorBytes / static_cast<double>(kBytesPerSecond);
}

std::uint32_t ProcessCD::readSectors(std::uint8_t* dest, std::uint32_t bytes) {
  // A byte request is cut to whole sectors, and the read stops at the track's end.
  const int sectors = static_cast<int>(bytes / cdrom::kSectorBytes);
  const int first = trackStart_ + readOffset_;
  if (!drive_ || sectors == 0 || first >= trackEnd_) return 0;
  const int count = std::min(sectors, trackEnd_ - first);
  // The whole run is tried three times, 10 ms apart, with a stop checked before each retry.
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    if (attempt > 0) {
      if (stopRequested()) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (drive_->readCdda(first, count, dest)) {
      // The read offset moves only when a read succeeds, so the next call continues after this
      // run.
      readOffset_ += count;
      return static_cast<std::uint32_t>(count * cdrom::kSectorBytes);
    }
  }
  // Sector by sector: only the damaged ones are lost. Each damaged stretch
  // of this read is reported once, as the milliseconds it replaced by silence.
  int silenced = 0;
  const auto report = [&] {
    if (silenced == 0) return;
    // Three silenced sectors are reported as 3 × 1000 / 75 = 40 ms.
    sendEvent(std::max<std::uint64_t>(1, static_cast<std::uint64_t>(silenced) * 1000 / 75), Error,
              makeErrorCode(ErrorSource::CdSource, CdErrors::SectorUnreadable));
    silenced = 0;
  };
  for (int i = 0; i < count; ++i) {
    std::uint8_t* sector = dest + static_cast<std::size_t>(i) * cdrom::kSectorBytes;
    // Inside a damaged stretch each further sector gets one try: a long
    // stretch must not cost seconds per second of music.
    if (readSectorPatiently(first + i, sector, unreadableRun_ == 0 ? kSectorAttempts : 1)) {
      unreadableRun_ = 0;
      report();
      continue;
    }
    if (stopRequested()) return 0;
    std::memset(sector, 0, cdrom::kSectorBytes);
    readErrors_.fetch_add(1);
    // Stored relative to the track start, as lastUnreadableSector returns it.
    lastUnreadable_.store(first + i - trackStart_);
    ++silenced;
    // A whole second unreadable is no scratch: the disc or drive is gone.
    if (++unreadableRun_ >= kUnreadableRunLimit) {
      report();
      sendError(CdErrors::TrackUnreadable);
      unreadableRun_ = 0;
      return 0;
    }
  }
  report();
  readOffset_ += count;
  return static_cast<std::uint32_t>(count * cdrom::kSectorBytes);
}

bool ProcessCD::readSectorPatiently(int lba, std::uint8_t* dest, int attempts) {
  // Tries after the first wait 20, 40 and then 80 ms. No retry starts once a second has passed or
  // a stop is requested.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSectorMilliseconds);
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (attempt > 0) {
      if (stopRequested() || std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10 << attempt));
    }
    if (drive_->readCdda(lba, 1, dest)) return true;
  }
  return false;
}

bool ProcessCD::exportTrackToWave(int track, const char* fileName) {
  int start = 0;
  int end = 0;
  if (fileName == nullptr || track < 0 || !getTrackRange(static_cast<unsigned>(track), &start, &end)) return false;
  const std::uint64_t dataBytes = static_cast<std::uint64_t>(end - start) * cdrom::kSectorBytes;
  // Keeps the RIFF size field, the data plus 48 bytes, within 32 bits.
  if (dataBytes > 0xFFFFFFFFull - 64) return false;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName, "wb"));
  if (!file) return false;

  // RIFF "WAVE": fmt (PCM 16-bit stereo 44100 Hz), fact (frames), data.
  std::uint8_t header[56] = {};
  std::copy_n("RIFF", 4, header);
  // The RIFF size counts everything after this field: "WAVE" 4, fmt chunk 24, fact chunk 12, data
  // header 8, then the samples.
  put32(header + 4, static_cast<std::uint32_t>(4 + 24 + 12 + 8 + dataBytes));
  std::copy_n("WAVEfmt ", 8, header + 8);
  // The fmt chunk has a 16-byte body: format 1 (PCM), 2 channels, 44100 Hz, 176,400 bytes per
  // second, 4-byte frames and 16 bits.
  put32(header + 16, 16);
  put16(header + 20, 1);
  put16(header + 22, 2);
  put32(header + 24, 44100);
  put32(header + 28, static_cast<std::uint32_t>(kBytesPerSecond));
  put16(header + 32, 4);
  put16(header + 34, 16);
  std::copy_n("fact", 4, header + 36);
  put32(header + 40, 4);
  // The fact chunk holds the frame count, at 4 bytes per frame.
  put32(header + 44, static_cast<std::uint32_t>(dataBytes / 4));
  std::copy_n("data", 4, header + 48);
  put32(header + 52, static_cast<std::uint32_t>(dataBytes));
  if (std::fwrite(header, sizeof header, 1, file.get()) != 1) return false;

  // Reads go straight to the drive so that the playback window of the selected track is untouched.
  std::vector<std::uint8_t> chunk(kReadBytes);
  for (int lba = start; lba < end;) {
    const int count = std::min(kSectorsPerRead, end - lba);
    // A failed read or write returns false and leaves the part already written in the file.
    if (!drive_->readCdda(lba, count, chunk.data())) return false;
    const auto bytes = static_cast<std::size_t>(count) * cdrom::kSectorBytes;
    if (std::fwrite(chunk.data(), 1, bytes, file.get()) != bytes) return false;
    lba += count;
  }
  // The file is released from the closer so that fclose's own result, which includes a failed
  // final flush, is returned.
  return std::fclose(file.release()) == 0;
}
