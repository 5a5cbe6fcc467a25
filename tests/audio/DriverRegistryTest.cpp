// SPDX-License-Identifier: GPL-3.0-or-later
// The driver list: drivers.ini sections and the cards found on the machine.
#include <gtest/gtest.h>

#include "audio/FakeSoundSystem.h"
#include "platform/audio/DriverRegistry.h"

namespace asio {
namespace {

using audiotest::FakeSoundSystem;
using Card = FakeSoundSystem::Card;

// Entry names come in the registry's own order, and the tests compare that order whole.
std::vector<std::string> names(const DriverRegistry& registry) {
  std::vector<std::string> out;
  for (const auto& e : registry.entries()) out.push_back(e.name());
  return out;
}

std::vector<std::string> present(const DriverRegistry& registry) {
  std::vector<std::string> out;
  // Each present card gets " [usb]" appended where it is flagged as USB, so one string checks both
  // the name and the flag.
  for (const auto& c : registry.presentCards()) out.push_back(c.name + (c.usb ? " [usb]" : ""));
  return out;
}

TEST(DriverRegistry, CardsThatPlayAreFoundWithoutAnyFile) {
  FakeSoundSystem sys;
  // Cards are added before the registry is built, and the registry reads them through sys.path().
  sys.add(0, {"PCH", "HDA Intel PCH", "", 0});
  sys.add(1, {"HDMI", "HDA ATI HDMI", "", 3});
  sys.add(2, {"D10s", "USB Audio", "Orvane D10s", 0});
  sys.add(3, {"Mic", "USB Mic", "Desk Mic", -1});  // records only
  const auto registry = DriverRegistry::fromFiles({sys.file("none.ini")}, sys.path());

  // The virtual driver comes first, then the cards in index order. The Mic card is expected in
  // neither list.
  EXPECT_EQ(names(registry),
            (std::vector<std::string>{"Quelda Virtual Driver", "HDA Intel PCH", "HDA ATI HDMI", "Orvane D10s"}));
  EXPECT_EQ(present(registry), (std::vector<std::string>{"HDA Intel PCH", "HDA ATI HDMI", "Orvane D10s [usb]"}));
  const platform::IniSection* usb = registry.find("Orvane D10s");
  ASSERT_NE(usb, nullptr);
  EXPECT_EQ(usb->value("backend"), "alsa");
  EXPECT_EQ(usb->value("card"), "D10s");
  EXPECT_FALSE(usb->get("pcm").has_value());  // device 0: the driver's own default
  // Unlike the USB card, the HDMI card is expected to carry an explicit pcm value.
  EXPECT_EQ(registry.find("HDA ATI HDMI")->value("pcm"), "hw:CARD=HDMI,DEV=3");

  // Without a root nothing is looked for: the list is the files alone.
  EXPECT_EQ(names(DriverRegistry::fromFiles({sys.file("none.ini")})),
            (std::vector<std::string>{"Quelda Virtual Driver"}));
}

TEST(DriverRegistry, ADriversIniSectionReplacesTheCardItNames) {
  struct Case {
    const char* ini;
    std::vector<std::string> names;
    std::vector<std::string> present;
  };
  // Each case pairs a drivers.ini text with the full name list and the present list expected for
  // the same two cards.
  const Case cases[] = {
      {"[My DAC]\nbackend = alsa\nusbProduct = Orvane D10s\nperiods = 8\n",
       {"Quelda Virtual Driver", "My DAC", "HDA Intel PCH"},
       {"HDA Intel PCH", "My DAC [usb]"}},
      {"[Onboard]\nbackend = alsa\ncard = PCH\n",
       {"Quelda Virtual Driver", "Onboard", "Orvane D10s"},
       {"Onboard", "Orvane D10s [usb]"}},
      // A section for a card that is not plugged in stays listed, not present.
      {"[Away]\nbackend = alsa\ncard = Gone\n",
       {"Quelda Virtual Driver", "Away", "HDA Intel PCH", "Orvane D10s"},
       {"HDA Intel PCH", "Orvane D10s [usb]"}},
      // usbProduct decides when given; the card key is then not looked at.
      {"[Wrong]\nbackend = alsa\nusbProduct = HDA Intel PCH\ncard = D10s\n",
       {"Quelda Virtual Driver", "Wrong", "HDA Intel PCH", "Orvane D10s"},
       {"HDA Intel PCH", "Orvane D10s [usb]"}},
      // Only an ALSA section claims a card.
      {"[Spare]\nbackend = virtual\ncard = PCH\n",
       {"Quelda Virtual Driver", "Spare", "HDA Intel PCH", "Orvane D10s"},
       {"HDA Intel PCH", "Orvane D10s [usb]"}},
  };
  FakeSoundSystem sys;
  sys.add(0, {"PCH", "HDA Intel PCH", "", 0});
  sys.add(1, {"D10s", "USB Audio", "Orvane D10s", 0});
  for (const auto& c : cases) {
    // The ini text is shown with any failure, since every case runs inside one test.
    SCOPED_TRACE(c.ini);
    // The same file is rewritten for each case, so each registry is built from that case's text
    // alone.
    FakeSoundSystem::writeText(sys.file("drivers.ini"), c.ini);
    const auto registry = DriverRegistry::fromFiles({sys.file("drivers.ini")}, sys.path());
    EXPECT_EQ(names(registry), c.names);
    EXPECT_EQ(present(registry), c.present);
  }
  FakeSoundSystem::writeText(sys.file("drivers.ini"), cases[0].ini);
  // This rebuilds from the first case to check that keys the registry does not use survive the
  // card match.
  const auto registry = DriverRegistry::fromFiles({sys.file("drivers.ini")}, sys.path());
  EXPECT_EQ(registry.find("My DAC")->value("periods"), "8");  // the user's options stay
}

TEST(DriverRegistry, EqualNamesGetANumberAndEveryNameFitsItsBuffer) {
  FakeSoundSystem sys;
  sys.add(0, {"D10s", "USB Audio", "Orvane D10s", 0});
  sys.add(1, {"D10s_1", "USB Audio", "Orvane D10s", 0});
  sys.add(2, {"D10s_2", "USB Audio", "Orvane D10s", 0});
  sys.add(3, {"PCH", "Spare", "", 0});
  // 30 bytes of text, then a two-byte character across the 31-byte limit.
  const std::string longName = "Reference Converter Model 2000\xC3\xA9 Pro";
  sys.add(4, {"Ref", "USB Audio", longName, 0});
  sys.add(5, {"Ref_1", "USB Audio", longName, 0});
  FakeSoundSystem::writeText(sys.file("drivers.ini"), "[Spare]\nbackend = virtual\n");
  const auto registry = DriverRegistry::fromFiles({sys.file("drivers.ini")}, sys.path());
  // Numbering starts at (2) and follows card order. "Spare (2)" is the card whose name collides
  // with the Spare section.
  EXPECT_EQ(names(registry), (std::vector<std::string>{
                                 "Quelda Virtual Driver", "Spare", "Orvane D10s", "Orvane D10s (2)", "Orvane D10s (3)",
                                 "Spare (2)", "Reference Converter Model 2000", "Reference Converter Model 2 (2)"}));
  // The third equal name is expected to map to the third card, D10s_2.
  EXPECT_EQ(registry.find("Orvane D10s (3)")->value("card"), "D10s_2");
  for (const auto& e : registry.entries()) EXPECT_LE(e.name().size(), DriverRegistry::kMaxNameBytes) << e.name();
}

TEST(DriverRegistry, ARefreshSeesCardsAndFilesChange) {
  FakeSoundSystem sys;
  sys.add(0, {"PCH", "HDA Intel PCH", "", 0});
  // No refresh is called anywhere below. Each names() or loadDriver() call is expected to see the
  // cards and the file as they are at that moment.
  DriverList list(DriverRegistry::fromFiles({sys.file("drivers.ini")}, sys.path()));
  EXPECT_EQ(list.names(), (std::vector<std::string>{"Quelda Virtual Driver", "HDA Intel PCH"}));

  sys.add(1, {"D10s", "USB Audio", "Orvane D10s", 0});
  EXPECT_EQ(list.names(), (std::vector<std::string>{"Quelda Virtual Driver", "HDA Intel PCH", "Orvane D10s"}));
  EXPECT_EQ(present(list.registry()), (std::vector<std::string>{"HDA Intel PCH", "Orvane D10s [usb]"}));

  sys.remove(0);
  EXPECT_EQ(list.names(), (std::vector<std::string>{"Quelda Virtual Driver", "Orvane D10s"}));

  FakeSoundSystem::writeText(sys.file("drivers.ini"), "[My DAC]\nbackend = alsa\nusbProduct = Orvane D10s\n");
  // The new section claims the USB card, and PCH was already removed, so only My DAC follows the
  // virtual driver.
  EXPECT_EQ(list.names(), (std::vector<std::string>{"Quelda Virtual Driver", "My DAC"}));

  // Loading looks again too: a card plugged in a moment ago can be opened.
  sys.add(2, {"Bench", "USB Audio", "Bench DAC", 0});
  EXPECT_TRUE(list.loadDriver("Bench DAC"));
  sys.remove(2);
  // Once the card is removed the same load fails, so a load is not answered from an earlier look
  // at the cards.
  EXPECT_FALSE(list.loadDriver("Bench DAC"));
}

}  // namespace
}  // namespace asio
