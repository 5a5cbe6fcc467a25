// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "CaptureFile.h"
#include "EngineHarness.h"
#include "fixtures/cd/CdImageWriter.h"
#include "platform/cdrom/CdDriveList.h"

namespace {

using namespace enginetest;
using Bytes = std::vector<std::uint8_t>;

// One virtual device with a fast clock; its captures are written to the "fast" folder, which the
// tests read back.
const char* kDrivers = R"(
[Fast]
backend = virtual
clock = fast
capture = @CAPTURE@/fast
)";

// CD samples (16-bit stereo) widened into the 32-bit device container.
Bytes widened(const Bytes& cd) {
  Bytes out;
  // Each 2-byte CD sample becomes 4 bytes, so the output is twice the size of the input.
  out.reserve(cd.size() * 2);
  // Two zero bytes go below each little-endian sample, which puts it in the top half of a 32-bit
  // word: bytes 34 12 become 00 00 34 12. An odd trailing byte is dropped by the i + 1 bound.
  for (std::size_t i = 0; i + 1 < cd.size(); i += 2) out.insert(out.end(), {0, 0, cd[i], cd[i + 1]});
  return out;
}

// A disc image offered as a drive; its letter as the CD layer gives it.
struct ImageDrive {
  fixtures::cd::DiscImageFiles image;
  char letter = 0;
};

ImageDrive addImage(const EngineHarness& h, bool extraPregap) {
  ImageDrive d;
  // Three tracks of 90, 40 and 55 sectors. With extraPregap, track 2 also gets a 10-sector index
  // 0.
  std::vector<fixtures::cd::ImageTrack> tracks(3);
  tracks[0].sectors = 90;
  tracks[1].sectors = 40;
  tracks[1].indexZero = extraPregap ? 10 : 0;
  tracks[2].sectors = 55;
  d.image = fixtures::cd::writeDiscImage(h.dir().path(), "disc", tracks);
  // The CD layer lists this image as a drive only after the discs ini names it.
  fixtures::cd::writeDiscsIni(h.dir().file("config/Orvane Corporation/Quelda"), {{"Test Disc", d.image.cuePath}});
  for (const auto& drive : cdrom::listCdDrives()) {
    // The letter stays 0 when no drive's name contains "Test Disc", and the tests assert against
    // that.
    if (drive.displayName.find("Test Disc") != std::string::npos) d.letter = drive.letter;
  }
  return d;
}

TEST(EngineCd, EveryTrackCapturedEqualsItsSectors) {
  EngineHarness h(kDrivers);
  const ImageDrive drive = addImage(h, true);
  ASSERT_NE(drive.letter, 0);
  IOutputEngine& e = h.engine();
  ASSERT_EQ(e.setOutputSettings("Fast", false, 0, DsdOutput::Dop), 0);
  e.setCDDrive(drive.letter);
  for (int track = 1; track <= 3; ++track) {
    SCOPED_TRACE(track);
    // Counting first makes the wait below look for this track's TrackFinished, not an earlier one.
    const int finishedBefore = h.count(TrackFinished);
    ASSERT_EQ(e.prepareCD("Fast", track, EngineHarness::callback()), 0);
    EXPECT_EQ(e.getCDTrackCount(), 3);
    ASSERT_EQ(e.playCD(0), 0);
    ASSERT_TRUE(h.waitFor(TrackFinished, finishedBefore + 1));
    ASSERT_EQ(e.stop(), 0);
    const auto files = captures(h.captureDir() + "/fast");
    // Each track writes its own capture, so after track n the folder holds n files and the newest
    // one is compared.
    ASSERT_EQ(files.size(), static_cast<std::size_t>(track));
    const Capture c = readCapture(files.back());
    EXPECT_EQ(c.rate, 44100u);
    const Bytes expected = widened(drive.image.trackBytes(track));
    // A capture can run past its track, so only its prefix has to match.
    ASSERT_GE(c.data.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), c.data.begin()));
  }
  EXPECT_TRUE(h.errors().empty());
}

TEST(EngineCd, ExpandToRamStartsOutputWhenTheTrackIsLoaded) {
  EngineHarness h(kDrivers);
  const ImageDrive drive = addImage(h, false);
  ASSERT_NE(drive.letter, 0);
  IOutputEngine& e = h.engine();
  ASSERT_EQ(e.setOutputSettings("Fast", true, 50'000'000, DsdOutput::Dop), 0);
  e.setCDDrive(drive.letter);
  ASSERT_EQ(e.prepareCD("Fast", 1, EngineHarness::callback()), 0);
  ASSERT_EQ(e.playCD(0), 0);
  ASSERT_TRUE(h.waitFor(RamLoadCompleted));
  ASSERT_TRUE(h.waitFor(TrackFinished));
  ASSERT_EQ(e.stop(), 0);
  // Output starts on RamLoadCompleted (just before that event is passed on):
  // no position comes while the load still reports progress.
  const auto events = h.events();
  std::size_t lastProgress = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].state == RamLoadProgress) lastProgress = i;
  }
  // Without any progress events lastProgress stays 0 and the loop below checks nothing, so this
  // count guards it.
  EXPECT_GT(h.count(RamLoadProgress), 0);
  for (std::size_t i = 0; i < lastProgress; ++i) EXPECT_NE(events[i].state, PlayTime);
  const Capture c = readCapture(captures(h.captureDir() + "/fast").at(0));
  const Bytes expected = widened(drive.image.trackBytes(1));
  ASSERT_GE(c.data.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), c.data.begin()));
}

TEST(EngineCd, UnknownDriveIsReportedAndNothingIsPrepared) {
  EngineHarness h(kDrivers);
  IOutputEngine& e = h.engine();
  // 'Q' is not among the drives the image adds.
  e.setCDDrive('Q');
  EXPECT_EQ(e.prepareCD("Fast", 1, EngineHarness::callback()), 1);
  EXPECT_EQ(h.errors(), std::vector<unsigned>{0x01030600});
  // Nothing was prepared, so playCD refuses with its own code.
  EXPECT_EQ(e.playCD(0), 9);
}

}  // namespace
