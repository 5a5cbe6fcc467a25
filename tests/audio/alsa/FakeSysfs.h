// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures/TempDir.h"

namespace asio::alsa {

// A sysfs tree the way the kernel lays it out: class/sound/cardN/device links
// to the card's device, for USB the interface below the device that carries
// the product string.
class FakeSysfs {
 public:
  void addUsbCard(int number, const std::string& id, const std::string& product) {
    const auto usbDevice = root_ / "devices/pci0000:00/usb1" / ("1-" + std::to_string(number));
    const auto iface = usbDevice / ("1-" + std::to_string(number) + ":1.0");
    std::filesystem::create_directories(iface);
    writeText(usbDevice / "product", product + "\n");
    addCard(number, id, iface);
  }
  void addPciCard(int number, const std::string& id) {
    const auto device = root_ / "devices/pci0000:00/0000:00:1f.3";
    std::filesystem::create_directories(device);
    addCard(number, id, device);
  }
  void removeCard(int number) {
    std::filesystem::remove_all(root_ / "class/sound" / ("card" + std::to_string(number)));
  }
  const std::string& root() const { return dir_.path(); }

 private:
  static void writeText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  void addCard(int number, const std::string& id, const std::filesystem::path& device) {
    const auto card = root_ / "class/sound" / ("card" + std::to_string(number));
    writeText(card / "id", id + "\n");
    std::filesystem::create_directory_symlink(device, card / "device");
    // Control nodes sit beside the cards and must not be taken for cards.
    std::filesystem::create_directories(root_ / "class/sound" / ("controlC" + std::to_string(number)));
  }
  fixtures::TempDir dir_;
  std::filesystem::path root_{dir_.path()};
};

}  // namespace asio::alsa
