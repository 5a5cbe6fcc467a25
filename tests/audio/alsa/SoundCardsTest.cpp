// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "audio/alsa/FakeSysfs.h"
#include "fixtures/TempDir.h"
#include "platform/audio/alsa/SoundCards.h"

namespace asio::alsa {
namespace {

// Two cards have product strings where one is a prefix of the other. The expectations show that
// the match is on the whole product line: "Reference" and the empty string find nothing, and
// "Reference DAC" picks DAC rather than DAC_1.
TEST(SoundCards, FindsAUsbCardByItsProductString) {
  FakeSysfs sys;
  sys.addPciCard(0, "PCH");
  sys.addUsbCard(1, "DAC", "Reference DAC");
  sys.addUsbCard(2, "DAC_1", "Reference DAC Pro");

  EXPECT_EQ(findCardByUsbProduct(sys.root(), "Reference DAC"), "DAC");
  EXPECT_EQ(findCardByUsbProduct(sys.root(), "Reference DAC Pro"), "DAC_1");
  EXPECT_EQ(findCardByUsbProduct(sys.root(), "Reference"), std::nullopt);
  EXPECT_EQ(findCardByUsbProduct(sys.root(), ""), std::nullopt);

  // removeCard deletes only class/sound/card1 and leaves the USB device folder and its product
  // file in place, so the lookup is expected to go through the class/sound entries.
  sys.removeCard(1);
  EXPECT_EQ(findCardByUsbProduct(sys.root(), "Reference DAC"), std::nullopt);
}

// Ids are compared whole, so "DA" is not present even though it is a prefix of DAC; a sysfs root
// that does not exist gives false.
TEST(SoundCards, KnowsWhetherACardIdIsPresent) {
  FakeSysfs sys;
  sys.addPciCard(0, "PCH");
  sys.addUsbCard(3, "DAC", "Reference DAC");
  EXPECT_TRUE(cardPresent(sys.root(), "PCH"));
  EXPECT_TRUE(cardPresent(sys.root(), "DAC"));
  EXPECT_FALSE(cardPresent(sys.root(), "DA"));
  sys.removeCard(3);
  EXPECT_FALSE(cardPresent(sys.root(), "DAC"));
  EXPECT_FALSE(cardPresent(sys.root() + "/missing", "PCH"));
}

// Card numbers come from the cardN folder name, so id DAC in card12 maps to 12. A numeric argument
// is taken as an index, which cardPresent then checks against the folders: true for 12 and false
// for 7.
TEST(SoundCards, NumbersACardByIdOrByIndex) {
  FakeSysfs sys;
  sys.addPciCard(0, "PCH");
  sys.addUsbCard(12, "DAC", "Reference DAC");
  EXPECT_EQ(cardIndex(sys.root(), "DAC"), 12);
  EXPECT_EQ(cardIndex(sys.root(), "PCH"), 0);
  EXPECT_EQ(cardIndex(sys.root(), "7"), 7);  // a number names the index, present or not
  EXPECT_EQ(cardIndex(sys.root(), "Absent"), std::nullopt);
  EXPECT_TRUE(cardPresent(sys.root(), "12"));
  EXPECT_FALSE(cardPresent(sys.root(), "7"));
}

// /proc/asound/cardN/pcmDp/subS/status as the kernel writes it, and /proc/<pid>/comm.
TEST(SoundCards, FindsTheProcessHoldingAPlaybackDevice) {
  fixtures::TempDir proc;
  const auto write = [&](const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(proc.file(path)).parent_path());
    std::ofstream(proc.file(path)) << text;
  };
  write("asound/card1/pcm0p/sub0/status", "closed\n");
  // Card 1 device 0 has subdevice 0 closed and subdevice 1 running, so the owner is only found by
  // looking past closed subdevices; the info file beside them holds no owner.
  write("asound/card1/pcm0p/sub1/status",
        "state: RUNNING\nowner_pid   : 4242\ntrigger_time: 1.000\ntstamp      : 0.0\ndelay       : 512\n");
  write("asound/card1/pcm0p/info", "card: 1\n");
  write("asound/card2/pcm0p/sub0/status", "closed\n");
  write("4242/comm", "pipewire\n");

  EXPECT_EQ(pcmOwnerPid(proc.path(), 1, 0), 4242);
  EXPECT_EQ(pcmOwnerPid(proc.path(), 2, 0), std::nullopt);  // open by nobody
  EXPECT_EQ(pcmOwnerPid(proc.path(), 1, 1), std::nullopt);  // no such device
  EXPECT_EQ(pcmOwnerPid(proc.path(), 3, 0), std::nullopt);  // no such card
  EXPECT_EQ(describeProcess(proc.path(), 4242), "pid 4242 (pipewire)");
  EXPECT_EQ(describeProcess(proc.path(), 99), "pid 99");  // gone since
}

}  // namespace
}  // namespace asio::alsa
