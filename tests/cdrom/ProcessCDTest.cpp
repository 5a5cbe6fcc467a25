// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/cd/ProcessCD.h"
#include "fixtures/TempDir.h"
#include "fixtures/cd/CdImageWriter.h"
#include "platform/cdrom/CdDriveList.h"
#include "platform/cdrom/DiscImage.h"
#include "platform/config/ConfigPaths.h"

namespace {

using fixtures::cd::ImageTrack;
using Bytes = std::vector<std::uint8_t>;

struct Event {
  std::uint64_t value;
  State state;
  unsigned code;
};

// Events arrive on the reader and on the filling thread.
struct EventLog {
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<Event> events;

  static void receive(std::uint64_t value, State state, void* user, unsigned code, const TrackId* id) {
    auto* log = static_cast<EventLog*>(user);
    EXPECT_EQ(id, nullptr);
    {
      std::lock_guard<std::mutex> guard(log->lock);
      log->events.push_back({value, state, code});
    }
    log->arrived.notify_all();
  }
  std::vector<Event> take() {
    std::lock_guard<std::mutex> guard(lock);
    return std::exchange(events, {});
  }
  std::vector<Event> of(State state) {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<Event> out;
    for (const Event& e : events) {
      if (e.state == state) out.push_back(e);
    }
    return out;
  }
  // Waits until `state` has come; the reader runs on its own schedule.
  bool waitFor(State state) {
    std::unique_lock<std::mutex> guard(lock);
    return arrived.wait_for(guard, std::chrono::seconds(10), [&] {
      return std::any_of(events.begin(), events.end(), [&](const Event& e) { return e.state == state; });
    });
  }
};

// What a device received, narrowed back to the disc's 16-bit stereo frames.
struct Delivery {
  Bytes frames;  // interleaved L/R, 16-bit little-endian
  bool lowBytesZero = true;
  bool extraChannelsUntouched = true;
};

// One fill the way the ASIO host makes it: zero-filled planes, one per channel.
bool fill(ProcessCD& cd, bool ram, int bits, int channels, int frames, Delivery& out) {
  const int width = bits / 8;
  std::vector<Bytes> planes(static_cast<std::size_t>(channels), Bytes(static_cast<std::size_t>(frames * width), 0));
  std::vector<unsigned char*> table;
  for (Bytes& p : planes) table.push_back(p.data());
  const bool ok = ram ? cd.createBufferDataUseRAM(table.data(), frames * width, channels, frames, bits, true)
                      : cd.createBufferData(table.data(), frames * width, channels, frames, bits, true);
  for (int f = 0; f < frames; ++f) {
    for (int c = 0; c < 2; ++c) {
      // A mono device gets the left sample only; show its right as silence.
      const Bytes& p = planes[static_cast<std::size_t>(c < channels ? c : 0)];
      const std::size_t at = static_cast<std::size_t>(f * width);
      for (int b = 0; b < width - 2; ++b)
        out.lowBytesZero = out.lowBytesZero && p[at + static_cast<std::size_t>(b)] == 0;
      const bool present = c < channels;
      out.frames.push_back(present ? p[at + static_cast<std::size_t>(width - 2)] : 0);
      out.frames.push_back(present ? p[at + static_cast<std::size_t>(width - 1)] : 0);
    }
  }
  for (int c = 2; c < channels; ++c) {
    for (std::uint8_t b : planes[static_cast<std::size_t>(c)])
      out.extraChannelsUntouched = out.extraChannelsUntouched && b == 0;
  }
  return ok;
}

bool isSilentFrame(const Bytes& frames, std::size_t frame) {
  for (std::size_t i = frame * 4; i < frame * 4 + 4; ++i) {
    if (frames[i] != 0) return false;
  }
  return true;
}

std::size_t leadingSilentFrames(const Bytes& frames) {
  std::size_t n = 0;
  while (n * 4 < frames.size() && isSilentFrame(frames, n)) ++n;
  return n;
}

Bytes leftOnly(const Bytes& stereo) {
  Bytes out(stereo);
  for (std::size_t i = 0; i + 3 < out.size(); i += 4) out[i + 2] = out[i + 3] = 0;
  return out;
}

// The test disc's image with scratches: reads that touch a chosen sector fail
// its first `failures` times (for ever with INT_MAX).
class ScratchedImage : public cdrom::CdDrive {
 public:
  ScratchedImage(const std::string& cuePath, std::map<int, int> failures)
      : image_(cdrom::DiscImage::open(cuePath)), failures_(std::move(failures)) {}
  int readFullToc(std::uint8_t* reply, std::uint16_t allocationLength) override {
    return image_->readFullToc(reply, allocationLength);
  }
  bool readCdda(int lba, int count, std::uint8_t* dest) override {
    std::lock_guard<std::mutex> guard(lock_);
    bool failed = false;
    for (int s = lba; s < lba + count; ++s) {
      const auto it = failures_.find(s);
      if (it != failures_.end() && it->second > 0) {
        if (it->second != INT_MAX) --it->second;
        failed = true;
      }
    }
    return !failed && image_->readCdda(lba, count, dest);
  }

 private:
  std::unique_ptr<cdrom::DiscImage> image_;
  std::mutex lock_;
  std::map<int, int> failures_;
};

class ProcessCDTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.file("config"));
    std::filesystem::create_directories(dir.file("root"));
    platform::setUserConfigFolder(dir.file("config/"));
    // An empty system root: optical drives of the test machine must not shift the letters.
    cdrom::setSystemRoot(dir.file("root"));
    // Track 1: 3 s; track 2: 2 s of its own plus the INDEX 00 of track 3 before it;
    // track 3: a PREGAP of silence belongs to the end of track 2; track 4: data, session 2.
    disc = fixtures::cd::writeDiscImage(dir.path(), "test",
                                        {ImageTrack{.sectors = 225}, ImageTrack{.sectors = 150},
                                         ImageTrack{.sectors = 120, .indexZero = 20, .pregapSilence = 15},
                                         ImageTrack{.sectors = 30, .data = true, .session = 2}});
    dataOnly = fixtures::cd::writeDiscImage(dir.path(), "data", {ImageTrack{.sectors = 30, .data = true}});
    fixtures::cd::writeDiscsIni(dir.file("config"), {{"Test Disc", disc.cuePath}, {"Data Disc", dataOnly.cuePath}});
  }
  void TearDown() override {
    platform::setUserConfigFolder("");
    cdrom::setSystemRoot("");
  }

  // The engine's prepare and play, for a disc image in drive D.
  // A drive given plays in place of the listed one.
  std::unique_ptr<ProcessCD> prepare(unsigned track, bool ram, double startFraction = 0.0,
                                     std::unique_ptr<cdrom::CdDrive> drive = nullptr) {
    auto cd = std::make_unique<ProcessCD>();
    EXPECT_TRUE(cd->initialize());
    EXPECT_TRUE(drive ? cd->useDrive(std::move(drive), 'D') : cd->openDrive('D'));
    EXPECT_TRUE(cd->selectTrack(track));
    cd->setCallback(&EventLog::receive, &log);
    cd->setExpandToRAM(ram);
    cd->setRAMMaxSize(100'000'000);
    cd->resetBuffer();
    cd->setStartPos(startFraction);
    if (!ram) cd->setIntroBlankSize(0);
    cd->runThread();
    return cd;
  }

  // Fills until the track has finished (or a bound is hit).
  Delivery playToEnd(ProcessCD& cd, bool ram, int bits, int channels, int frames) {
    Delivery out;
    for (int i = 0; i < 5000 && log.of(TrackFinished).empty(); ++i)
      EXPECT_TRUE(fill(cd, ram, bits, channels, frames, out));
    EXPECT_FALSE(log.of(TrackFinished).empty());
    return out;
  }

  fixtures::TempDir dir;
  fixtures::cd::DiscImageFiles disc;
  fixtures::cd::DiscImageFiles dataOnly;
  EventLog log;
};

TEST_F(ProcessCDTest, DriveLettersTracksAndLengths) {
  ProcessCD cd;
  EXPECT_EQ(cd.driveLetter(), 'C');
  // Lower case, and a letter below the first drive, open the next drive up.
  ASSERT_TRUE(cd.openDrive('b'));
  EXPECT_EQ(cd.driveLetter(), 'D');
  EXPECT_EQ(cd.getTrackCount(), 3);
  EXPECT_EQ(cd.getDiscSeconds(), disc.leadOutLba / 75);
  EXPECT_DOUBLE_EQ(cd.getTrackSeconds(1), 3.0);
  EXPECT_DOUBLE_EQ(cd.getTrackSeconds(2), (disc.endLba[1] - disc.startLba[1]) / 75.0);
  EXPECT_EQ(cd.getTrackSeconds(4), 0.0);  // the data track
  int start = 0, end = 0;
  ASSERT_TRUE(cd.getTrackRange(3, &start, &end));
  EXPECT_EQ(start, disc.startLba[2]);
  EXPECT_EQ(end, disc.endLba[2]);
  int first = 0, last = 0;
  ASSERT_TRUE(cd.getSessionTracks(&first, &last, 0));
  EXPECT_EQ(std::pair(first, last), std::pair(1, 3));

  // 0 and numbers past the last track select track 1.
  for (unsigned track : {0u, 4u, 99u}) {
    ASSERT_TRUE(cd.selectTrack(track));
    EXPECT_DOUBLE_EQ(cd.getTrackSeconds(1), 3.0);
  }
  // Drive E holds a data-only disc; above it there is nothing.
  ProcessCD data;
  EXPECT_FALSE(data.openDrive('E'));
  EXPECT_FALSE(data.getTrackRange(1, &start, &end));
  ProcessCD none;
  EXPECT_FALSE(none.openDrive('F'));
  // Without an open drive, selecting a track opens the stored letter ('C' still): the next drive up.
  EXPECT_TRUE(none.selectTrack(1));
  EXPECT_EQ(none.driveLetter(), 'D');
}

TEST_F(ProcessCDTest, DirectModeDeliversEveryTrackWidenedForEachDeviceWidth) {
  for (int bits : {16, 24, 32}) {
    for (unsigned track = 1; track <= 3; ++track) {
      log.take();
      auto cd = prepare(track, false);
      // 588-frame blocks: the reader writes whole sectors, so no block can come up short.
      const Delivery got = playToEnd(*cd, false, bits, 2, 588);
      cd->stopThread();
      const Bytes expected = disc.trackBytes(static_cast<int>(track));
      ASSERT_GE(got.frames.size(), expected.size());
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.frames.begin())) << bits << " bits, track " << track;
      // What follows the track is silence.
      for (std::size_t i = expected.size(); i < got.frames.size(); ++i) ASSERT_EQ(got.frames[i], 0) << i;
      EXPECT_TRUE(got.lowBytesZero);
      EXPECT_EQ(log.of(TrackFinished).size(), 1u);
      EXPECT_TRUE(log.of(Error).empty());
    }
  }
}

TEST_F(ProcessCDTest, DirectModeEndsOnceAndReportsWholeSeconds) {
  auto cd = prepare(1, false);
  Delivery got = playToEnd(*cd, false, 16, 2, 588);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(fill(*cd, false, 16, 2, 588, got));
  EXPECT_EQ(log.of(TrackFinished).size(), 1u);
  std::vector<std::uint64_t> seconds;
  for (const Event& e : log.of(PlayTime)) seconds.push_back(e.value);
  EXPECT_EQ(seconds, (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(cd->getCurrentSeconds(), 3u);
}

TEST_F(ProcessCDTest, SeekGivesSilenceThenTheSeekSilenceThenTheNewSector) {
  auto cd = prepare(1, false);
  Delivery before;
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(fill(*cd, false, 16, 2, 588, before));
  ASSERT_EQ(leadingSilentFrames(before.frames), 0u);

  cd->seek(2);
  // Until the reader has moved, the device gets silence, not stale audio.
  Delivery probe;
  ASSERT_TRUE(fill(*cd, false, 16, 2, 588, probe));
  EXPECT_EQ(leadingSilentFrames(probe.frames), 588u);
  const bool probeWhilePending = cd->isSeekPending();
  for (int i = 0; i < 2000 && cd->isSeekPending(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_FALSE(cd->isSeekPending());

  Delivery after;
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(fill(*cd, false, 16, 2, 588, after));
  const std::size_t silent = leadingSilentFrames(after.frames);
  if (probeWhilePending) {
    EXPECT_EQ(silent, 8820u);
  } else {
    // The reader was quicker than the probe, which then took the first 588 of them.
    EXPECT_TRUE(silent == 8820u || silent == 8820u - 588u) << silent;
  }
  const std::size_t seekSector = 150;  // 2 s into a 3 s track of 225 sectors
  const Bytes expected = disc.trackBytes(1);
  const std::size_t audioBytes = after.frames.size() - silent * 4;
  ASSERT_GT(audioBytes, 0u);
  EXPECT_TRUE(std::equal(after.frames.begin() + static_cast<long>(silent * 4), after.frames.end(),
                         expected.begin() + static_cast<long>(seekSector * 2352)));
  // Position events continue from the new point.
  EXPECT_EQ(log.of(PlayTime).back().value, 2u);
}

TEST_F(ProcessCDTest, PendingSeekAndPauseKeepTheDeviceSilentWithoutConsumingAudio) {
  auto cd = prepare(1, false);
  Delivery first;
  ASSERT_TRUE(fill(*cd, false, 16, 2, 588, first));
  cd->setPause(true);
  Delivery paused;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(fill(*cd, false, 16, 2, 588, paused));
  EXPECT_EQ(leadingSilentFrames(paused.frames), 3u * 588u);
  cd->setPause(false);
  ASSERT_TRUE(fill(*cd, false, 16, 2, 588, first));
  const Bytes expected = disc.trackBytes(1);
  EXPECT_TRUE(std::equal(first.frames.begin(), first.frames.end(), expected.begin()));

  // With the reader stopped, a seek is never taken up: silence, block after block.
  cd->stopThread();
  log.take();
  cd->seek(1);
  Delivery held;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(fill(*cd, false, 16, 2, 588, held));
  EXPECT_TRUE(cd->isSeekPending());
  EXPECT_EQ(leadingSilentFrames(held.frames), 5u * 588u);
  EXPECT_TRUE(log.take().empty());
}

TEST_F(ProcessCDTest, ExpandToRamLoadsWithProgressThenDeliversAtEveryWidth) {
  struct Case {
    int bits, channels, frames;
  };
  // Blocks that do not divide a sector, a mono device, and a device with more than two outputs.
  for (const Case& c : {Case{16, 2, 512}, Case{24, 2, 500}, Case{32, 2, 1000}, Case{24, 1, 512}, Case{32, 4, 256}}) {
    log.take();
    auto cd = prepare(1, true);
    ASSERT_TRUE(log.waitFor(RamLoadCompleted));
    cd->getThread()->stop();
    const std::vector<Event> loading = log.take();
    // One progress event per second entered, then completion with the track's seconds.
    ASSERT_EQ(loading.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(loading[i].state, RamLoadProgress);
      EXPECT_EQ(loading[i].value, i + 1);
    }
    EXPECT_EQ(loading[3].state, RamLoadCompleted);
    EXPECT_EQ(loading[3].value, 3u);
    EXPECT_EQ(cd->getProgressLoading(), 100);

    Delivery got;
    for (int i = 0; i < 2000 && log.of(TrackFinished).empty(); ++i) {
      ASSERT_TRUE(fill(*cd, true, c.bits, c.channels, c.frames, got));
    }
    const Bytes expected = c.channels == 1 ? leftOnly(disc.trackBytes(1)) : disc.trackBytes(1);
    ASSERT_GE(got.frames.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.frames.begin())) << c.bits << "/" << c.channels;
    EXPECT_TRUE(got.lowBytesZero);
    EXPECT_TRUE(got.extraChannelsUntouched);
    // After the end, every fill tells again.
    ASSERT_TRUE(fill(*cd, true, c.bits, c.channels, c.frames, got));
    EXPECT_EQ(log.of(TrackFinished).size(), 2u);
  }
}

TEST_F(ProcessCDTest, ExpandToRamFromTheMiddleAndSeeking) {
  // Half of track 1: loading starts at sector 112 and positions count from the track's start.
  auto cd = prepare(1, true, 0.5);
  ASSERT_TRUE(log.waitFor(RamLoadCompleted));
  EXPECT_EQ(log.of(RamLoadCompleted).front().value, 3u);
  Delivery got;
  ASSERT_TRUE(fill(*cd, true, 16, 2, 588, got));
  const Bytes expected = disc.trackBytes(1);
  EXPECT_TRUE(std::equal(got.frames.begin(), got.frames.end(), expected.begin() + 112 * 2352));
  EXPECT_EQ(cd->getCurrentSeconds(), 1u);  // (112 + 1) sectors in: second 1

  // A seek is taken up by the next fill, with no extra silence.
  cd->seek(2);
  Delivery after;
  ASSERT_TRUE(fill(*cd, true, 16, 2, 588, after));
  EXPECT_FALSE(cd->isSeekPending());
  EXPECT_TRUE(std::equal(after.frames.begin(), after.frames.end(), expected.begin() + 150 * 2352));
  EXPECT_EQ(cd->getCurrentSeconds(), 2u);

  // Starting at the very end loads nothing and completes at once.
  log.take();
  auto atEnd = prepare(2, true, 1.0);
  ASSERT_TRUE(log.waitFor(RamLoadCompleted));
  const std::vector<Event> events = log.take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].value, static_cast<std::uint64_t>(atEnd->getTrackSeconds(2)));
}

TEST_F(ProcessCDTest, ExpandToRamBeyondTheLimitIsRefused) {
  auto cd = std::make_unique<ProcessCD>();
  ASSERT_TRUE(cd->openDrive('D'));
  ASSERT_TRUE(cd->selectTrack(1));
  cd->setCallback(&EventLog::receive, &log);
  cd->setExpandToRAM(true);
  cd->setRAMMaxSize(529'199);  // one byte short of the 3 s track
  cd->runThread();
  ASSERT_TRUE(log.waitFor(RamLoadStopped));
  const std::vector<Event> errors = log.of(Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].code, 0x88040400u);
  EXPECT_TRUE(log.of(RamLoadCompleted).empty());
}

TEST_F(ProcessCDTest, FillsRefuseDevicesThatAreNotSixteenToThirtyTwoBitPcm) {
  auto cd = prepare(1, false);
  unsigned char plane[4096] = {};
  unsigned char* planes[2] = {plane, plane};
  struct Case {
    int bits;
    bool pcm;
  };
  for (const Case& c : {Case{1, false}, Case{32, false}, Case{8, true}, Case{20, true}}) {
    for (bool ram : {false, true}) {
      log.take();
      const bool ok = ram ? cd->createBufferDataUseRAM(planes, 2048, 2, 256, c.bits, c.pcm)
                          : cd->createBufferData(planes, 2048, 2, 256, c.bits, c.pcm);
      EXPECT_FALSE(ok) << c.bits;
      const std::vector<Event> events = log.take();
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].state, Error);
      EXPECT_EQ(events[0].code, 0x88020100u);
    }
  }
}

TEST_F(ProcessCDTest, ExportedWaveReadsBackAsTheTracksSectors) {
  ProcessCD cd;
  ASSERT_TRUE(cd.openDrive('D'));
  ASSERT_TRUE(cd.selectTrack(1));
  for (int track : {2, 3}) {
    const std::string wave = dir.file("track" + std::to_string(track) + ".wav");
    ASSERT_TRUE(cd.exportTrackToWave(track, wave.c_str()));
    const std::string raw = wave + ".raw";
    const std::string command = "ffmpeg -v error -y -i '" + wave + "' -f s16le -acodec pcm_s16le '" + raw + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(fixtures::readFile(raw) == disc.trackBytes(track)) << track;
    const Bytes header = fixtures::readFile(wave);
    // The fact chunk counts the frames of the exported track.
    const std::uint32_t frames =
        header[44] | header[45] << 8 | header[46] << 16 | static_cast<std::uint32_t>(header[47]) << 24;
    EXPECT_EQ(frames, disc.trackBytes(track).size() / 4);
  }
  EXPECT_FALSE(cd.exportTrackToWave(4, dir.file("data.wav").c_str()));
  EXPECT_FALSE(cd.exportTrackToWave(1, dir.file("no/such/folder.wav").c_str()));
}
}  // namespace

// A scratched disc never stalls playback: a sector that reads on a retry
// plays as it is; one that never does is silence, counted and reported once
// per damaged stretch with the time it replaced; a whole second that cannot
// be read ends the track with its own error.
TEST_F(ProcessCDTest, DamagedSectorsAreRetriedABoundedTimeThenPlayedAsSilence) {
  const int start = disc.startLba[0];
  struct Case {
    const char* name;
    bool ram;
    std::map<int, int> failures;                             // track sector -> failing reads
    std::vector<int> silenced;                               // track sectors that go out as silence
    std::vector<std::pair<std::uint64_t, unsigned>> errors;  // milliseconds replaced, code
    int lastSector;                                          // where the delivered track ends
    int lastUnreadable;
  };
  const unsigned sectorCode = makeErrorCode(ErrorSource::CdSource, CdErrors::SectorUnreadable);
  const unsigned trackCode = makeErrorCode(ErrorSource::CdSource, CdErrors::TrackUnreadable);
  std::map<int, int> dead;
  for (int s = 60; s < 225; ++s) dead[s] = INT_MAX;
  const Case cases[] = {
      {"heals on a retry", false, {{40, 2}, {41, 5}}, {}, {}, 225, -1},
      {"scratches",
       false,
       {{10, INT_MAX}, {11, INT_MAX}, {100, INT_MAX}},
       {10, 11, 100},
       {{26, sectorCode}, {13, sectorCode}},
       225,
       100},
      {"scratches in RAM",
       true,
       {{10, INT_MAX}, {100, INT_MAX}},
       {10, 100},
       {{13, sectorCode}, {13, sectorCode}},
       225,
       100},
      // Reads of 27 sectors: 54-80 (60 on silenced), 81-107, then 108-134 ends it.
      {"an unreadable second",
       false,
       dead,
       {},
       {{280, sectorCode}, {360, sectorCode}, {360, sectorCode}, {0, trackCode}},
       108,
       134},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.take();
    std::map<int, int> failures;
    for (const auto& [sector, n] : c.failures) failures[start + sector] = n;
    const auto began = std::chrono::steady_clock::now();
    auto cd = prepare(1, c.ram, 0.0, std::make_unique<ScratchedImage>(disc.cuePath, failures));
    if (c.ram) {
      ASSERT_TRUE(log.waitFor(RamLoadCompleted));
    }
    const Delivery got = playToEnd(*cd, c.ram, 16, 2, 588);
    cd->stopThread();
    // Bounded: a few tries per sector, not a retry every 10 ms for ever.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));

    Bytes expected = disc.trackBytes(1);
    expected.resize(static_cast<std::size_t>(c.lastSector) * 2352);
    for (int s : c.silenced) std::fill_n(expected.begin() + s * 2352, 2352, 0);
    if (c.lastSector < 225) std::fill(expected.begin() + 60 * 2352, expected.end(), 0);
    ASSERT_GE(got.frames.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.frames.begin()));
    for (std::size_t i = expected.size(); i < got.frames.size(); ++i) ASSERT_EQ(got.frames[i], 0) << i;
    // Ended at the unreadable second, not played through as silence.
    if (c.lastSector < 225) {
      EXPECT_LT(got.frames.size(), 150u * 2352);
    }

    std::vector<std::pair<std::uint64_t, unsigned>> errors;
    for (const Event& e : log.of(Error)) errors.emplace_back(e.value, e.code);
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(cd->readErrors(), c.lastSector < 225 ? 75u : c.silenced.size());
    EXPECT_EQ(cd->lastUnreadableSector(), c.lastUnreadable);
  }
}
