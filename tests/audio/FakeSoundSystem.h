// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "fixtures/TempDir.h"

namespace audiotest {

// A procfs and sysfs tree as the kernel lays them out for sound cards:
// proc/asound/cards with two lines a card, proc/asound/cardN/pcm<D>p for a
// playback device, usbid for a USB card, and sys/class/sound/cardN/device
// linked to the USB interface, whose parent holds the product string.
class FakeSoundSystem {
 public:
  struct Card {
    std::string id;
    std::string name;        // the card's name in proc/asound/cards
    std::string usbProduct;  // empty: not a USB card
    int playbackDevice = 0;  // -1: capture only
  };

  void add(int number, const Card& card) {
    namespace fs = std::filesystem;
    const std::string n = std::to_string(number);
    const std::string padded = (card.id + std::string(15, ' ')).substr(0, std::max<std::size_t>(15, card.id.size()));
    lines_[number] = (number < 10 ? " " : "") + n + " [" + padded + "]: Driver - " + card.name + "\n" +
                     "                      " + card.name + " at somewhere\n";
    writeCards();
    const fs::path proc = root() / ("proc/asound/card" + n);
    fs::create_directories(proc / "pcm0c");
    if (card.playbackDevice >= 0) fs::create_directories(proc / ("pcm" + std::to_string(card.playbackDevice) + "p"));
    const fs::path sysCard = root() / ("sys/class/sound/card" + n);
    fs::create_directories(sysCard);
    writeText(sysCard / "id", card.id + "\n");
    if (card.usbProduct.empty()) return;
    writeText(proc / "usbid", "20b1:3008\n");
    const fs::path usbDevice = root() / ("sys/devices/pci0000:00/usb1/1-" + n);
    fs::create_directories(usbDevice / ("1-" + n + ":1.0"));
    writeText(usbDevice / "product", card.usbProduct + "\n");
    fs::create_directory_symlink("../../../devices/pci0000:00/usb1/1-" + n + "/1-" + n + ":1.0", sysCard / "device");
  }

  void remove(int number) {
    namespace fs = std::filesystem;
    const std::string n = std::to_string(number);
    lines_.erase(number);
    writeCards();
    fs::remove_all(root() / ("proc/asound/card" + n));
    fs::remove_all(root() / ("sys/class/sound/card" + n));
    fs::remove_all(root() / ("sys/devices/pci0000:00/usb1/1-" + n));
  }

  std::filesystem::path root() const { return dir_.path(); }
  std::string path() const { return dir_.path(); }
  std::string file(const std::string& name) const { return dir_.file(name); }

  static void writeText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::trunc) << text;
  }

 private:
  void writeCards() {
    std::string text;
    for (const auto& [number, lines] : lines_) text += lines;
    writeText(root() / "proc/asound/cards", lines_.empty() ? "--- no soundcards ---\n" : text);
  }

  fixtures::TempDir dir_;
  std::map<int, std::string> lines_;
};

}  // namespace audiotest
