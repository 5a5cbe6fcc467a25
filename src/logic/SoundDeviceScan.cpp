#include "logic/SoundDeviceScan.h"

#include <fstream>
#include <sstream>

namespace {

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

bool readFirstLine(const std::string& path, std::string& line) {
  std::ifstream in(path);
  if (!in || !std::getline(in, line)) return false;
  line = trimmed(line);
  return true;
}

bool exists(const std::string& path) { return std::ifstream(path).good(); }

}  // namespace

SoundDeviceScan::SoundDeviceScan(std::string root) : root_(std::move(root)) {
  if (root_.empty() || root_.back() != '/') root_ += '/';
}

// /proc/asound/cards holds two lines per card; the first reads
//   " 1 [D10s           ]: USB-Audio - Orvane D10s"
// with the card number first and the card's name after " - ".
std::vector<std::string> SoundDeviceScan::descriptions() const {
  std::vector<std::string> out;
  std::ifstream cards(root_ + "proc/asound/cards");
  std::string line;
  while (std::getline(cards, line)) {
    std::istringstream fields(line);
    int card = -1;
    if (!(fields >> card) || card < 0) continue;
    const auto dash = line.find(" - ");
    const std::string name = dash == std::string::npos ? std::string() : trimmed(line.substr(dash + 3));
    const std::string n = std::to_string(card);
    std::string description;
    // The interface's parent is the USB device with its product string.
    const bool usb = exists(root_ + "proc/asound/card" + n + "/usbid");
    if (!usb || !readFirstLine(root_ + "sys/class/sound/card" + n + "/device/../product", description) ||
        description.empty()) {
      description = name;
    }
    if (!description.empty()) out.push_back(description);
  }
  out.emplace_back(kVirtualDeviceDescription);
  return out;
}
