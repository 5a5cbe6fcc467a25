#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "fixtures/TempDir.h"
#include "logic/DeviceDiscovery.h"

namespace {

namespace fs = std::filesystem;

void writeText(const std::string& path, const std::string& s) {
  fs::create_directories(fs::path(path).parent_path());
  fixtures::writeFile(path, {s.begin(), s.end()});
}

// A procfs/sysfs tree laid out as the kernel does: the card's device link
// points at the USB interface, whose parent holds the product string.
class FakeSystem {
 public:
  void addCard(int n, const std::string& name, const std::string& usbProduct) {
    cards_ += " " + std::to_string(n) + " [card" + std::to_string(n) + "        ]: Driver - " + name + "\n" +
              "                      " + name + " at somewhere\n";
    writeText(root_.file("proc/asound/cards"), cards_);
    if (usbProduct.empty()) return;
    const std::string usbDevice = "sys/devices/pci0000:00/usb1/1-" + std::to_string(n);
    writeText(root_.file(usbDevice + "/product"), usbProduct + "\n");
    fs::create_directories(root_.file(usbDevice + "/1-" + std::to_string(n) + ":1.0"));
    writeText(root_.file("proc/asound/card" + std::to_string(n) + "/usbid"), "20b1:3008\n");
    const std::string card = root_.file("sys/class/sound/card" + std::to_string(n));
    fs::create_directories(card);
    fs::create_directory_symlink(
        "../../../devices/pci0000:00/usb1/1-" + std::to_string(n) + "/1-" + std::to_string(n) + ":1.0",
        card + "/device");
  }
  std::string root() const { return root_.path(); }
  std::string devicesIni() const { return root_.file("devices.ini"); }

 private:
  fixtures::TempDir root_;
  std::string cards_;
};

std::vector<std::string> known(const DeviceDiscovery& discovery, int maxCount) {
  std::vector<std::array<char, 32>> buffers(static_cast<std::size_t>(maxCount));
  std::vector<char*> names;
  for (auto& b : buffers) names.push_back(b.data());
  const int n = discovery.knownDevices(names.data(), maxCount);
  return {names.begin(), names.begin() + n};
}

TEST(DeviceDiscovery, KnownDevicesInEnumerationOrderOncePerDevice) {
  FakeSystem sys;
  sys.addCard(0, "HDA Intel PCH", "");
  sys.addCard(1, "USB Audio", "Orvane USB Audio 2");
  sys.addCard(2, "USB-DAC", "KX70215 USB-DAC");
  sys.addCard(3, "USB Audio", "Orvane USB Audio 2");
  sys.addCard(4, "USB Audio", "orvane usb audio 2");  // letter case matters
  DeviceDiscovery discovery(sys.root(), sys.devicesIni());
  EXPECT_EQ(known(discovery, 10), (std::vector<std::string>{"Orvane ASIO USB Driver 2", "Zorvik ASIO USB Driver",
                                                            "Orvane ASIO USB Driver 2", "Quelda Virtual Driver"}));
  EXPECT_EQ(known(discovery, 2), (std::vector<std::string>{"Orvane ASIO USB Driver 2", "Zorvik ASIO USB Driver"}));
}

TEST(DeviceDiscovery, UserRowsAndCardNamesForOtherCards) {
  FakeSystem sys;
  sys.addCard(0, "HDA Intel PCH", "");
  sys.addCard(1, "Fallback Name", "");
  writeText(sys.devicesIni(),
            "[Devices]\nHDA Intel PCH = Onboard Driver\nA Very Long Device = "
            "A Driver Name Longer Than Thirty-One Bytes\n");
  DeviceDiscovery discovery(sys.root(), sys.devicesIni());
  EXPECT_EQ(known(discovery, 10), (std::vector<std::string>{"Onboard Driver", "Quelda Virtual Driver"}));
  EXPECT_EQ(discovery.table().size(), 5u);
}

TEST(DeviceDiscovery, WithoutSoundCardsOnlyTheVirtualDeviceIsThere) {
  fixtures::TempDir empty;
  EXPECT_EQ(SoundDeviceScan(empty.path()).descriptions(), (std::vector<std::string>{"Quelda Virtual Audio"}));
  EXPECT_EQ(known(DeviceDiscovery(empty.path(), empty.file("none.ini")), 10),
            (std::vector<std::string>{"Quelda Virtual Driver"}));
  EXPECT_TRUE(known(DeviceDiscovery(empty.path(), empty.file("none.ini")), 0).empty());
}

}  // namespace
