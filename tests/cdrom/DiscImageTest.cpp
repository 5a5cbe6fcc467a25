// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fixtures/TempDir.h"
#include "fixtures/cd/CdImageWriter.h"
#include "platform/cdrom/CueSheet.h"
#include "platform/cdrom/DiscImage.h"
#include "platform/cdrom/FullToc.h"

namespace {

using fixtures::cd::ImageTrack;

// Writes the text as raw bytes, so sheets keep exactly the line endings and characters given.
void writeText(const std::string& path, const std::string& text) {
  fixtures::writeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The sheet starts with a UTF-8 byte order mark and uses CRLF line endings, both of which the
// parser must skip. Times are minutes:seconds:frames at 75 frames per second: PREGAP 00:01:10 is
// 75 + 10 = 85, INDEX 00 01:00:00 is 60 × 75 = 4500 and INDEX 01 01:02:00 is 62 × 75 = 4650. FLAGS
// DCP PRE gives control 0x03, and the MODE1 track after REM SESSION 02 is data with control 0x04
// in session 2.
TEST(CueSheet, ReadsTracksGapsFlagsAndSessions) {
  const std::string text =
      "\xEF\xBB\xBF"
      "REM GENRE Test\r\n"
      "FILE \"my disc (1).bin\" BINARY\r\n"
      "  TRACK 01 AUDIO\r\n"
      "    FLAGS DCP PRE\r\n"
      "    INDEX 01 00:00:00\r\n"
      "  TRACK 02 AUDIO\r\n"
      "    PREGAP 00:01:10\r\n"
      "    INDEX 00 01:00:00\r\n"
      "    INDEX 01 01:02:00\r\n"
      "    INDEX 02 01:30:00\r\n"
      "REM SESSION 02\r\n"
      "  TRACK 03 MODE1/2352\r\n"
      "    INDEX 01 02:00:00\r\n";
  std::string why;
  const auto sheet = cdrom::parseCueSheet(text, &why);
  ASSERT_TRUE(sheet) << why;
  EXPECT_EQ(sheet->file, "my disc (1).bin");
  ASSERT_EQ(sheet->tracks.size(), 3u);
  EXPECT_EQ(sheet->tracks[0].control, 0x03);
  EXPECT_EQ(sheet->tracks[1].pregap, 85);
  EXPECT_EQ(sheet->tracks[1].index0, 4500);
  EXPECT_EQ(sheet->tracks[1].index1, 4650);
  EXPECT_FALSE(sheet->tracks[2].audio);
  EXPECT_EQ(sheet->tracks[2].control, 0x04);
  EXPECT_EQ(sheet->tracks[2].session, 2);
}

// Each case breaks one rule that a single raw image must keep. The rules are: exactly one BINARY
// file, 2352-byte sectors, an INDEX 01 for every track, track numbers rising and at most 99,
// positions that never go back, frames below 75, and sessions numbered without gaps with each
// holding a track.
TEST(CueSheet, RefusesSheetsTheImageLayoutCannotServe) {
  const std::string head = "FILE \"a.bin\" BINARY\n";
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"no file", "TRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
      {"two files",
       head + "TRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE \"b.bin\" BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n"},
      {"wave file", "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
      {"cooked sectors", head + "TRACK 01 MODE1/2048\nINDEX 01 00:00:00\n"},
      {"no index 01", head + "TRACK 01 AUDIO\nINDEX 00 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:01:00\n"},
      {"numbers go back", head + "TRACK 02 AUDIO\nINDEX 01 00:00:00\nTRACK 01 AUDIO\nINDEX 01 00:01:00\n"},
      {"track 100", head + "TRACK 100 AUDIO\nINDEX 01 00:00:00\n"},
      {"positions go back", head + "TRACK 01 AUDIO\nINDEX 01 00:05:00\nTRACK 02 AUDIO\nINDEX 01 00:01:00\n"},
      {"frame 75", head + "TRACK 01 AUDIO\nINDEX 01 00:00:75\n"},
      {"session skipped",
       head + "TRACK 01 AUDIO\nINDEX 01 00:00:00\nREM SESSION 03\nTRACK 02 AUDIO\nINDEX 01 00:01:00\n"},
      {"empty session", head + "TRACK 01 AUDIO\nINDEX 01 00:00:00\nREM SESSION 02\n"},
      {"no tracks", head},
  };
  for (const Case& c : cases) EXPECT_FALSE(cdrom::parseCueSheet(c.text)) << c.what;
}

// Sheets beside audio files: several FILEs of other types, text per disc and
// per track. A pregap at the end of one FILE is no position in the next.
TEST(CueSheet, ReadsAudioSheetsWithSeveralFilesAndTheirText) {
  const std::string text =
      "REM GENRE \"Art Rock\"\r\n"
      "REM DATE 1999\r\n"
      "PERFORMER \"The Band\"\r\n"
      "TITLE \"Live, Part One\"\r\n"
      "FILE \"side a.flac\" WAVE\r\n"
      "  TRACK 01 AUDIO\r\n"
      "    TITLE \"Opening\"\r\n"
      "    INDEX 01 00:00:00\r\n"
      "  TRACK 02 AUDIO\r\n"
      "    TITLE Second Song\r\n"
      "    PERFORMER \"Guest\"\r\n"
      "    INDEX 01 00:10:37\r\n"
      "  TRACK 03 AUDIO\r\n"
      "    INDEX 00 03:00:00\r\n"
      "FILE \"side b.flac\" FLAC\r\n"
      "    INDEX 01 00:00:00\r\n"
      "  TRACK 04 AUDIO\r\n"
      "    POSTGAP 00:02:00\r\n"
      "    INDEX 01 00:00:01\r\n";
  std::string why;
  const auto sheet = cdrom::readCueSheet(text, &why);
  ASSERT_TRUE(sheet) << why;
  EXPECT_EQ(sheet->performer, "The Band");
  EXPECT_EQ(sheet->title, "Live, Part One");
  EXPECT_EQ(sheet->genre, "Art Rock");
  EXPECT_EQ(sheet->date, "1999");
  ASSERT_EQ(sheet->files.size(), 2u);
  EXPECT_EQ(sheet->files[1].name, "side b.flac");
  EXPECT_EQ(sheet->files[1].type, "FLAC");
  ASSERT_EQ(sheet->tracks.size(), 4u);
  const std::size_t files[] = {0, 0, 1, 1};
  const int index1[] = {0, 787, 0, 1};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(sheet->tracks[i].file, files[i]) << i;
    EXPECT_EQ(sheet->tracks[i].index1, index1[i]) << i;
  }
  EXPECT_EQ(sheet->tracks[0].title, "Opening");
  EXPECT_EQ(sheet->tracks[1].title, "Second Song");
  EXPECT_EQ(sheet->tracks[1].performer, "Guest");
  EXPECT_EQ(sheet->tracks[0].performer, "");
  EXPECT_EQ(sheet->tracks[2].index0, -1);
  EXPECT_EQ(sheet->tracks[3].postgap, 150);
  EXPECT_EQ(sheet->tracks[3].line, 17);
  // What audio sheets may hold, a disc image may not.
  EXPECT_FALSE(cdrom::parseCueSheet(text, &why));
  EXPECT_EQ(why, "line 15: more than one FILE");
}

TEST(CueSheet, RefusalsNameTheLine) {
  std::string why;
  EXPECT_FALSE(cdrom::readCueSheet("FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:99:00\n", &why));
  EXPECT_EQ(why, "line 3: bad INDEX");
  EXPECT_FALSE(cdrom::readCueSheet(
      "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:05:00\nTRACK 02 AUDIO\nINDEX 01 00:01:00\n", &why));
  EXPECT_EQ(why, "line 4: track positions must not go back");
  // Positions start again in a new FILE.
  EXPECT_TRUE(cdrom::readCueSheet(
      "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:05:00\nFILE b.wav WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n"));
}

// Track sizes are in sectors; the fixture returns the expected start and end LBAs, the lead-out
// and the whole disc's bytes for comparison.
TEST(DiscImage, TocAndSectorsMatchTheWrittenDisc) {
  fixtures::TempDir dir;
  // Track 2 has two seconds of INDEX 00 in the file, track 3 a PREGAP of silence,
  // track 4 is data in a second session.
  const auto disc = fixtures::cd::writeDiscImage(
      dir.path(), "disc",
      {ImageTrack{.sectors = 100}, ImageTrack{.sectors = 80, .indexZero = 150},
       ImageTrack{.sectors = 60, .pregapSilence = 30}, ImageTrack{.sectors = 40, .data = true, .session = 2}});
  std::string why;
  const auto image = cdrom::DiscImage::open(disc.cuePath, &why);
  ASSERT_TRUE(image) << why;

  // The header alone, as the first of the two requests gets it.
  std::uint8_t header[4] = {};
  // A request for just 4 bytes gets the header, whose bytes 2 and 3 hold the first and last
  // session numbers (1 and 2 here). tocAllocationLength then gives the size for the full request.
  ASSERT_EQ(image->readFullToc(header, 4), 4);
  EXPECT_EQ(header[2], 1);
  EXPECT_EQ(header[3], 2);
  const std::uint16_t length = cdrom::tocAllocationLength(header);
  std::vector<std::uint8_t> reply(length);
  const int got = image->readFullToc(reply.data(), length);
  ASSERT_GT(got, 4);

  cdrom::FullToc toc;
  // Descriptors start after the 4-byte header, and their count is taken from the bytes actually
  // returned. The test expects three tracks and checks the ranges of tracks 1 to 3.
  ASSERT_TRUE(toc.parse(reply.data() + 4, cdrom::tocDescriptorCount(reply.data(), static_cast<std::size_t>(got))));
  EXPECT_EQ(toc.trackCount(), 3);
  EXPECT_EQ(toc.discLeadOut(), disc.leadOutLba);
  for (int t = 1; t <= 3; ++t) {
    int start = 0, end = 0;
    ASSERT_TRUE(toc.trackRange(t, start, end)) << t;
    EXPECT_EQ(start, disc.startLba[static_cast<std::size_t>(t - 1)]) << t;
    EXPECT_EQ(end, disc.endLba[static_cast<std::size_t>(t - 1)]) << t;
  }
  // Every disc sector, across file parts and the silent gap, in one read.
  std::vector<std::uint8_t> all(disc.disc.size());
  // Reading leadOutLba sectors from LBA 0 covers every sector before the lead-out, including the
  // PREGAP silence that the sheet adds and the file does not hold. A start at the lead-out or
  // below 0 is refused.
  ASSERT_TRUE(image->readCdda(0, disc.leadOutLba, all.data()));
  EXPECT_TRUE(all == disc.disc);
  std::vector<std::uint8_t> one(2352);
  EXPECT_FALSE(image->readCdda(disc.leadOutLba, 1, one.data()));
  EXPECT_FALSE(image->readCdda(-1, 1, one.data()));
}

TEST(DiscImage, RefusesPathsOutsideTheSheetsFolderAndNonRegularFiles) {
  fixtures::TempDir dir;
  const std::string inner = dir.file("inner");
  std::filesystem::create_directories(inner + "/sub");
  fixtures::cd::writeDiscImage(dir.path(), "outside", {ImageTrack{.sectors = 10}});
  fixtures::cd::writeDiscImage(inner + "/sub", "below", {ImageTrack{.sectors = 10}});
  const std::string track = "\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
  ASSERT_EQ(::mkfifo(dir.file("inner/fifo.bin").c_str(), 0600), 0);
  std::filesystem::create_directories(inner + "/folder.bin");

  struct Case {
    const char* what;
    std::string file;
    bool accepted;
  };
  const Case cases[] = {
      {"below the sheet", "sub/below.bin", true},
      {"parent folder", "../outside.bin", false},
      {"absolute path", dir.file("outside.bin"), false},
      {"dot-dot inside", "sub/../../outside.bin", false},
      {"a fifo", "fifo.bin", false},
      {"a folder", "folder.bin", false},
      {"missing", "nothing.bin", false},
  };
  // The same sheet path is rewritten for each case, so each open sees only that case's FILE line.
  for (const Case& c : cases) {
    writeText(inner + "/sheet.cue", "FILE \"" + c.file + "\" BINARY" + track);
    EXPECT_EQ(cdrom::DiscImage::open(inner + "/sheet.cue") != nullptr, c.accepted) << c.what;
  }
  // The sheet itself must be a regular file too.
  EXPECT_FALSE(cdrom::DiscImage::open(inner + "/sub"));
  EXPECT_FALSE(cdrom::DiscImage::open(dir.file("inner/fifo.bin")));
  // An index beyond the end of the image file.
  writeText(inner + "/sheet.cue", "FILE \"sub/below.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:10\n");
  EXPECT_FALSE(cdrom::DiscImage::open(inner + "/sheet.cue"));
}

}  // namespace
