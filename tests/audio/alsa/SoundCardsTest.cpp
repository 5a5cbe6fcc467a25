#include <gtest/gtest.h>

#include "audio/alsa/FakeSysfs.h"
#include "platform/audio/alsa/SoundCards.h"

namespace asio::alsa {
namespace {

TEST(SoundCards, FindsAUsbCardByItsProductString) {
  FakeSysfs sys;
  sys.addPciCard(0, "PCH");
  sys.addUsbCard(1, "DAC", "Reference DAC");
  sys.addUsbCard(2, "DAC_1", "Reference DAC Pro");

  EXPECT_EQ(findCardByUsbProduct(sys.root(), "Reference DAC"), "DAC");
  EXPECT_EQ(findCardByUsbProduct(sys.root(), "Reference DAC Pro"), "DAC_1");
  EXPECT_EQ(findCardByUsbProduct(sys.root(), "Reference"), std::nullopt);
  EXPECT_EQ(findCardByUsbProduct(sys.root(), ""), std::nullopt);

  sys.removeCard(1);
  EXPECT_EQ(findCardByUsbProduct(sys.root(), "Reference DAC"), std::nullopt);
}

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

}  // namespace
}  // namespace asio::alsa
