// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures/TempDir.h"
#include "fixtures/cd/CdImageWriter.h"
#include "platform/cdrom/CdDriveList.h"
#include "platform/cdrom/CdMedium.h"
#include "platform/config/ConfigPaths.h"

namespace {

using cdrom::CdDriveType;

// Creates the parent folders first, since the fake sysfs and config paths sit several levels below
// the temporary folder.
void writeText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  fixtures::writeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

class CdDriveList : public ::testing::Test {
 protected:
  // Points the user config folder and the cdrom system root into the temporary folder, so drive
  // listing reads only the files each test writes. The config path keeps its trailing slash, which
  // the relative sheet expectation below relies on.
  void SetUp() override {
    platform::setUserConfigFolder(dir.file("config/"));
    std::filesystem::create_directories(dir.file("config"));
    cdrom::setSystemRoot(dir.file("root"));
  }
  // Resets both to empty before the member TempDir is destroyed, so no later test reads paths into
  // a deleted folder.
  void TearDown() override {
    platform::setUserConfigFolder("");
    cdrom::setSystemRoot("");
  }
  fixtures::TempDir dir;
};

// Expected order is sr0, sr1 and sr10 as D, E and F, with sda skipped as not an optical drive,
// then the images G and H. The vendor and model of sr1 are joined and the model's trailing space
// is trimmed.
TEST_F(CdDriveList, OpticalDrivesFirstThenImagesInFileOrder) {
  writeText(dir.file("root/sys/block/sr1/device/vendor"), "HL-DT-ST\n");
  writeText(dir.file("root/sys/block/sr1/device/model"), "DVDRAM GH24NSD1 \n");
  writeText(dir.file("root/sys/block/sr0/device/model"), "CDDVDW SN-208FB\n");
  writeText(dir.file("root/sys/block/sda/device/model"), "Some Disk\n");
  writeText(dir.file("root/sys/block/sr10/device/model"), "Tenth\n");
  fixtures::cd::writeDiscsIni(dir.file("config"),
                              {{"Zebra Live", "/music/zebra.cue"}, {"No sheet", ""}, {"Alpha", "images/alpha.cue"}});

  const auto drives = cdrom::listCdDrives();
  ASSERT_EQ(drives.size(), 5u);
  const std::string root = dir.file("root");
  EXPECT_EQ(drives[0].letter, 'D');
  EXPECT_EQ(drives[0].type, CdDriveType::Optical);
  EXPECT_EQ(drives[0].displayName, "CDDVDW SN-208FB");
  EXPECT_EQ(drives[0].path, root + "/dev/sr0");
  EXPECT_EQ(drives[1].letter, 'E');
  EXPECT_EQ(drives[1].displayName, "HL-DT-ST DVDRAM GH24NSD1");
  EXPECT_EQ(drives[2].letter, 'F');
  EXPECT_EQ(drives[2].path, root + "/dev/sr10");  // numeric order, not name order
  EXPECT_EQ(drives[3].letter, 'G');
  EXPECT_EQ(drives[3].type, CdDriveType::Image);
  EXPECT_EQ(drives[3].displayName, "Zebra Live");
  EXPECT_EQ(drives[3].path, "/music/zebra.cue");
  // A section without a sheet takes no letter; a relative sheet lives in the config folder.
  EXPECT_EQ(drives[4].letter, 'H');
  EXPECT_EQ(drives[4].path, dir.file("config/") + "images/alpha.cue");

  ASSERT_TRUE(cdrom::findCdDrive('G'));
  EXPECT_EQ(cdrom::findCdDrive('G')->displayName, "Zebra Live");
  EXPECT_FALSE(cdrom::findCdDrive('I'));
}

// With no sysfs block entries, drive names come from the drive name row of the proc table. That
// row lists sr1 then sr0, but sr0 is sorted first, and the bare device name serves as the display
// name.
TEST_F(CdDriveList, ProcTableNamesDrivesWhenSysfsHasNone) {
  writeText(dir.file("root/proc/sys/dev/cdrom/info"),
            "CD-ROM information, Id: cdrom.c 3.20 2003/12/17\n\ndrive name:\t\tsr1\tsr0\ndrive speed:\t\t24\t24\n");
  const auto drives = cdrom::listCdDrives();
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(drives[0].path, dir.file("root") + "/dev/sr0");
  EXPECT_EQ(drives[0].displayName, "sr0");
  EXPECT_EQ(drives[1].letter, 'E');
}

// Letters run from D to Z, which is 23 drives, so of the 30 images only Disc 0 to Disc 22 are
// listed and the rest are dropped without error.
TEST_F(CdDriveList, LettersStopAtZ) {
  std::vector<std::pair<std::string, std::string>> many;
  for (int i = 0; i < 30; ++i) many.emplace_back("Disc " + std::to_string(i), "/d" + std::to_string(i) + ".cue");
  fixtures::cd::writeDiscsIni(dir.file("config"), many);
  const auto drives = cdrom::listCdDrives();
  ASSERT_EQ(drives.size(), 23u);
  EXPECT_EQ(drives.back().letter, 'Z');
  EXPECT_EQ(drives.back().displayName, "Disc 22");
}

TEST_F(CdDriveList, MediumMaskFollowsCapacityAndCueSheets) {
  // sr0 (D) holds a disc, sr1 (E) is empty, sr2 (F) has no size to read;
  // image G exists, image H's sheet is gone.
  writeText(dir.file("root/sys/block/sr0/size"), "1433600\n");
  writeText(dir.file("root/sys/block/sr1/size"), "0\n");
  writeText(dir.file("root/sys/block/sr2/device/model"), "No size\n");
  writeText(dir.file("config/present.cue"), "FILE \"x.bin\" BINARY\n");
  fixtures::cd::writeDiscsIni(dir.file("config"), {{"Present", "present.cue"}, {"Gone", "gone.cue"}});
  // Bit n stands for the letter n places after A, so D is 1 << 3 = 8, and the mask for D, F and G
  // is 8 | 32 | 64 = 104.
  const auto bit = [](char letter) { return 1u << (letter - 'A'); };
  EXPECT_EQ(cdrom::lettersWithMedium(), bit('D') | bit('F') | bit('G'));

  // Removing the sheet clears G, and swapping the sizes moves the disc from D to E. F stays set
  // because a drive with no size file is still counted as holding a medium.
  std::filesystem::remove(dir.file("config/present.cue"));
  writeText(dir.file("root/sys/block/sr0/size"), "0\n");
  writeText(dir.file("root/sys/block/sr1/size"), "650000\n");
  EXPECT_EQ(cdrom::lettersWithMedium(), bit('E') | bit('F'));
}

}  // namespace
