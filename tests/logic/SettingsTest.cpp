// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "contract/DsdOutput.h"
#include "fixtures/TempDir.h"
#include "logic/Settings.h"

namespace {

std::string text(const std::string& path) {
  const auto bytes = fixtures::readFile(path);
  return {bytes.begin(), bytes.end()};
}

// Unlike the helper in the playlist tests, this one creates no folders. Every test here writes at
// the temporary folder's top level.
void writeText(const std::string& path, const std::string& s) { fixtures::writeFile(path, {s.begin(), s.end()}); }

TEST(Settings, FirstStartCreatesTheFolderAndAllSixteenKeys) {
  fixtures::TempDir dir;
  const std::string path = dir.file("a/b/Orvane Corporation/Quelda/config.ini");
  Settings s;
  // Reading a file that does not exist still succeeds and creates the folders above it.
  ASSERT_TRUE(s.read(path));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("a/b/Orvane Corporation/Quelda")));
  ASSERT_TRUE(s.write(path));
  // Write produces all sixteen keys with their defaults, in three sections.
  EXPECT_EQ(text(path),
            "[Window]\nX=0\nY=0\nWidth=800\nHeight=600\n\n"
            "[Config]\nDevice=\nDecodeMode=0\nRamMode=0\nRepeatMode=0\nShuffleMode=0\n"
            "ExpandRamSize=500\nTrimEncoderDelay=1\nResample=0\n\n"
            "[Playlist]\nWidthPlaying=100\nWidthArtist=100\nWidthTitle=100\nWidthDuration=480\n");
  Settings again;
  again.width = 1;
  // Read overwrites the field from the file, so the 1 set beforehand becomes 800.
  ASSERT_TRUE(again.read(path));
  EXPECT_EQ(again.width, 800);
}

// Before PCM output existed, any DecodeMode but 0 meant native DSD.
TEST(Settings, DecodeModeNamesTheDsdOutputAndOldValuesReadAsBefore) {
  EXPECT_EQ(dsdOutputFromConfig(0), DsdOutput::Dop);
  EXPECT_EQ(dsdOutputFromConfig(1), DsdOutput::Native);
  EXPECT_EQ(dsdOutputFromConfig(2), DsdOutput::Pcm);
  // Any value other than 0, 1 or 2 reads as native DSD, as 5 shows.
  EXPECT_EQ(dsdOutputFromConfig(5), DsdOutput::Native);
  fixtures::TempDir dir;
  const std::string path = dir.file("config.ini");
  writeText(path, "[Config]\nDecodeMode=2\nResample=1\n");
  Settings s;
  ASSERT_TRUE(s.read(path));
  EXPECT_EQ(dsdOutputFromConfig(s.decodeMode), DsdOutput::Pcm);
  EXPECT_EQ(s.resample, 1);
}

TEST(Settings, MinusOneKeepsTheDefaultExceptForTheRamSize) {
  struct Case {
    const char* config;
    std::int32_t repeatMode, decodeMode, x, width;
    std::uint32_t ram;
    const char* device;
    std::int32_t trim;
  };
  // For signed keys, -1 keeps the default: RepeatMode 0, Width 800, TrimEncoderDelay 1.
  // ExpandRamSize is unsigned, so -1 wraps to 4294967295. "abc" keeps 0, "1024px" reads its
  // leading 1024, an empty ExpandRamSize reads 0 rather than 500, and -20 is kept as given.
  const Case cases[] = {
      {"[Config]\nRepeatMode=-1\nExpandRamSize=-1\nTrimEncoderDelay=-1\n", 0, 0, 0, 800, 4294967295u, "", 1},
      {"[Config]\nRepeatMode=2\nDecodeMode=5\nTrimEncoderDelay=0\n", 2, 5, 0, 800, 500, "", 0},
      {"[Window]\nX=abc\nWidth=1024px\n[Config]\nExpandRamSize=\n", 0, 0, 0, 1024, 0, "", 1},
      {"[Window]\nX=-20\nWidth=-1\n[Config]\nDevice=Quelda Virtual Driver\nExpandRamSize=2048\n", 0, 0, -20, 800, 2048,
       "Quelda Virtual Driver", 1},
  };
  fixtures::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    writeText(dir.file("config.ini"), c.config);
    Settings s;
    ASSERT_TRUE(s.read(dir.file("config.ini")));
    EXPECT_EQ(s.repeatMode, c.repeatMode);
    EXPECT_EQ(s.decodeMode, c.decodeMode);
    EXPECT_EQ(s.x, c.x);
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.expandRamSize, c.ram);
    EXPECT_EQ(s.device, c.device);
    EXPECT_EQ(s.trimEncoderDelay, c.trim);
  }
}

TEST(Settings, WriteKeepsOtherContentAndKeepsTheDeviceOnOneLine) {
  fixtures::TempDir dir;
  const std::string path = dir.file("config.ini");
  writeText(path, "[Extra]\nkeep=me\n[Config]\nRepeatMode=1\n");
  Settings s;
  ASSERT_TRUE(s.read(path));
  // On write the line break is dropped from the device name. It reads back as one value, and
  // DecodeMode stays 0.
  s.device = "Evil\nDecodeMode=7";
  s.trimEncoderDelay = 0;
  ASSERT_TRUE(s.write(path));
  const std::string written = text(path);
  // Unknown sections and existing values survive the write.
  EXPECT_NE(written.find("[Extra]\nkeep=me\n"), std::string::npos);
  EXPECT_NE(written.find("RepeatMode=1\n"), std::string::npos);
  Settings back;
  ASSERT_TRUE(back.read(path));
  EXPECT_EQ(back.device, "EvilDecodeMode=7");
  EXPECT_EQ(back.decodeMode, 0);
  EXPECT_EQ(back.trimEncoderDelay, 0);
  // The write leaves no ".tmp" file behind.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

// The window's geometry record sits beside the frame numbers older versions
// read, and a file without it reads as before.
TEST(Settings, GeometryIsKeptBesideTheFrameKeys) {
  fixtures::TempDir dir;
  const std::string path = dir.file("config.ini");
  writeText(path, "[Window]\nX=10\nY=20\nWidth=802\nHeight=625\n");
  Settings old;
  ASSERT_TRUE(old.read(path));
  EXPECT_TRUE(old.geometry.empty());
  EXPECT_EQ(old.width, 802);

  old.geometry = "AdnQywADAAAAAAAA+Q==";
  ASSERT_TRUE(old.write(path));
  // Geometry is written right after Height in the Window section. Its value is stored as it is and
  // never parsed here.
  EXPECT_NE(text(path).find("[Window]\nX=10\nY=20\nWidth=802\nHeight=625\nGeometry=AdnQywADAAAAAAAA+Q==\n"),
            std::string::npos);
  Settings back;
  ASSERT_TRUE(back.read(path));
  EXPECT_EQ(back.geometry, old.geometry);
  EXPECT_EQ(back.height, 625);
}

TEST(Settings, DeviceNameKeepsAtMost259Characters) {
  fixtures::TempDir dir;
  const std::string path = dir.file("config.ini");
  std::string longName;
  for (int i = 0; i < 300; ++i) longName += "\xc3\xa9";  // two bytes, one character
  writeText(path, "[Config]\nDevice=" + longName + "\n");
  Settings s;
  ASSERT_TRUE(s.read(path));
  // The limit counts characters, not bytes. 300 two-byte characters are cut to 259 characters,
  // which is 518 bytes, so no character is split.
  EXPECT_EQ(s.device, longName.substr(0, 259 * 2));
}

// Each device's DoP answer survives a save; a value other than yes/no, or a
// name the key cannot hold, reads as not asked, so the user is asked again
// rather than DoP going out on a guess.
TEST(Settings, DopAnswersArePerDeviceAndOnlyYesOrNoCount) {
  fixtures::TempDir dir;
  const std::string path = dir.file("config.ini");
  writeText(path, "[DoP]\nOld DAC=maybe\n");
  Settings s;
  ASSERT_TRUE(s.read(path));
  EXPECT_TRUE(s.dopDevices.empty());
  // "Odd=Name" contains an equals sign, so it does not read back. "Old DAC=maybe" stays in the
  // file untouched but is not loaded.
  s.dopDevices = {{"USB DAC: Model 2", true}, {"Bench Amp", false}, {"Odd=Name", true}};
  ASSERT_TRUE(s.write(path));
  EXPECT_NE(text(path).find("[DoP]\nOld DAC=maybe\n"), std::string::npos);
  Settings back;
  ASSERT_TRUE(back.read(path));
  const std::map<std::string, bool> expected = {{"USB DAC: Model 2", true}, {"Bench Amp", false}};
  EXPECT_EQ(back.dopDevices, expected);
}

}  // namespace
