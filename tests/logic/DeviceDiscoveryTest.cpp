// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <array>

#include "audio/FakeSoundSystem.h"
#include "logic/DeviceDiscovery.h"
#include "logic/SoundDeviceScan.h"

namespace {

using audiotest::FakeSoundSystem;

// Each test builds a fresh fake sound system. discovery() makes a new DeviceDiscovery over the
// fake's folder, devices.ini and a one-element list holding drivers.ini. The tests write both ini
// files before calling discovery().
struct Machine {
  FakeSoundSystem sys;
  DeviceDiscovery discovery() const {
    return DeviceDiscovery(sys.path(), sys.file("devices.ini"), {sys.file("drivers.ini")});
  }
  void drivers(const std::string& text) const { FakeSoundSystem::writeText(sys.file("drivers.ini"), text); }
  void devices(const std::string& text) const { FakeSoundSystem::writeText(sys.file("devices.ini"), text); }
};

// knownDevices fills up to maxCount caller-owned 32-byte buffers and returns how many it filled,
// so only the first n pointers are turned into strings. With maxCount 0 there are no buffers at
// all.
std::vector<std::string> known(const DeviceDiscovery& discovery, int maxCount) {
  std::vector<std::array<char, 32>> buffers(static_cast<std::size_t>(maxCount));
  std::vector<char*> names;
  for (auto& b : buffers) names.push_back(b.data());
  const int n = discovery.knownDevices(names.data(), maxCount);
  return {names.begin(), names.begin() + n};
}

// The card added with -1 as its last field (the one the next test calls a card that cannot play)
// is left out. A card with a third field is listed by it, and one without by its second field. The
// second card with the same name gets " (2)". The virtual device always comes after the cards.
TEST(DeviceDiscovery, FoundCardsAreKnownInCardOrderWithTheVirtualDeviceLast) {
  Machine m;
  m.sys.add(0, {"PCH", "HDA Intel PCH", "", 0});
  m.sys.add(1, {"D10s", "USB Audio", "Orvane D10s", 0});
  m.sys.add(2, {"Mic", "USB Mic", "Desk Mic", -1});
  m.sys.add(3, {"D10s_1", "USB Audio", "Orvane D10s", 0});
  EXPECT_EQ(known(m.discovery(), 10),
            (std::vector<std::string>{"HDA Intel PCH", "Orvane D10s", "Orvane D10s (2)", "Quelda Virtual Driver"}));
  // A limit of 2 keeps the front of the same order, so the repeated name and the virtual device
  // are what get dropped.
  EXPECT_EQ(known(m.discovery(), 2), (std::vector<std::string>{"HDA Intel PCH", "Orvane D10s"}));
  EXPECT_TRUE(known(m.discovery(), 0).empty());
}

// The [My DAC] section renames the card whose usbProduct matches. [Loopback] names an output with
// no card behind it, and it shows up only because devices.ini points the mic's row at it. It is
// placed after the cards and before the virtual device.
TEST(DeviceDiscovery, DriversIniRenamesACardAndDevicesIniAddsNames) {
  Machine m;
  m.sys.add(0, {"PCH", "HDA Intel PCH", "", 0});
  m.sys.add(1, {"D10s", "USB Audio", "Orvane D10s", 0});
  m.sys.add(2, {"Mic", "USB Mic", "Desk Mic", -1});
  m.drivers("[My DAC]\nbackend = alsa\nusbProduct = Orvane D10s\n[Loopback]\nbackend = alsa\npcm = default\n");
  // A row for a card that cannot play still names a driver of the user's
  // choosing; one for a card that is not there names nothing; a row naming
  // a listed device adds nothing twice.
  m.devices("[Devices]\nDesk Mic = Loopback\nAbsent Device = Elsewhere\nOrvane D10s = My DAC\n");
  EXPECT_EQ(known(m.discovery(), 10),
            (std::vector<std::string>{"HDA Intel PCH", "My DAC", "Loopback", "Quelda Virtual Driver"}));
}

// firstStartDevice answers only when exactly one USB card that can play is present. The mic is USB
// but does not count, two converters give no answer, and a renamed card is answered by its driver
// name.
TEST(DeviceDiscovery, FirstStartTakesTheOnlyUsbConverter) {
  struct Case {
    const char* what;
    std::vector<FakeSoundSystem::Card> cards;
    const char* drivers;
    const char* expected;
  };
  const FakeSoundSystem::Card pch{"PCH", "HDA Intel PCH", "", 0};
  const FakeSoundSystem::Card d10s{"D10s", "USB Audio", "Orvane D10s", 0};
  const FakeSoundSystem::Card other{"KX", "USB Audio", "KX70215 USB-DAC", 0};
  const FakeSoundSystem::Card mic{"Mic", "USB Mic", "Desk Mic", -1};
  const Case cases[] = {
      {"no cards", {}, "", ""},
      {"onboard only", {pch}, "", ""},
      {"one converter", {pch, d10s, mic}, "", "Orvane D10s"},
      {"two converters", {d10s, other}, "", ""},
      {"renamed", {pch, d10s}, "[My DAC]\nbackend = alsa\nusbProduct = Orvane D10s\n", "My DAC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    // Cards are numbered 0, 1, … in the order the case lists them.
    for (std::size_t i = 0; i < c.cards.size(); ++i) m.sys.add(static_cast<int>(i), c.cards[i]);
    m.drivers(c.drivers);
    EXPECT_EQ(m.discovery().firstStartDevice(), c.expected);
  }
}

// One DeviceDiscovery object sees a card added or removed after it was made, so each query looks
// at the sound system again rather than at a list taken at construction.
TEST(DeviceDiscovery, ACardComingAndGoingBetweenTwoLooks) {
  Machine m;
  m.sys.add(0, {"PCH", "HDA Intel PCH", "", 0});
  const DeviceDiscovery discovery = m.discovery();
  EXPECT_EQ(known(discovery, 10), (std::vector<std::string>{"HDA Intel PCH", "Quelda Virtual Driver"}));
  m.sys.add(1, {"D10s", "USB Audio", "Orvane D10s", 0});
  EXPECT_EQ(known(discovery, 10), (std::vector<std::string>{"HDA Intel PCH", "Orvane D10s", "Quelda Virtual Driver"}));
  EXPECT_EQ(discovery.firstStartDevice(), "Orvane D10s");
  m.sys.remove(1);
  EXPECT_EQ(known(discovery, 10), (std::vector<std::string>{"HDA Intel PCH", "Quelda Virtual Driver"}));
}

// Even with no cards the scan reports one virtual description, and discovery reports only its
// virtual driver name.
TEST(DeviceDiscovery, WithoutSoundCardsOnlyTheVirtualDeviceIsThere) {
  Machine m;
  EXPECT_EQ(SoundDeviceScan(m.sys.path()).descriptions(), (std::vector<std::string>{"Quelda Virtual Audio"}));
  EXPECT_EQ(known(m.discovery(), 10), (std::vector<std::string>{"Quelda Virtual Driver"}));
}

}  // namespace
