// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/SoundCardScan.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace asio {

namespace fs = std::filesystem;

namespace {

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

std::string firstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  return trimmed(line);
}

// pcm<N>p folders in proc/asound/card<M>: N is a device with a playback stream.
int lowestPlaybackDevice(const fs::path& cardFolder) {
  int lowest = -1;
  std::error_code ec;
  for (fs::directory_iterator it(cardFolder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() < 5 || name.compare(0, 3, "pcm") != 0 || name.back() != 'p') continue;
    const std::string digits = name.substr(3, name.size() - 4);
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 4) continue;
    const int device = std::stoi(digits);
    if (lowest < 0 || device < lowest) lowest = device;
  }
  return lowest;
}

}  // namespace

std::string soundCardsText(const std::string& root) {
  std::ifstream in(fs::path(root) / "proc/asound/cards");
  std::ostringstream text;
  if (in) text << in.rdbuf();
  return text.str();
}

// Each card takes two lines of proc/asound/cards; the first reads
//   " 1 [D10s           ]: USB-Audio - Orvane D10s"
// (number, id, driver, name) and the second, indented, the long name.
std::vector<SoundCard> scanSoundCards(const std::string& root) {
  std::vector<SoundCard> cards;
  std::istringstream lines(soundCardsText(root));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    SoundCard card;
    char bracket = 0;
    if (!(fields >> card.number >> bracket) || card.number < 0 || bracket != '[') continue;
    const auto open = line.find('[');
    const auto close = line.find(']', open);
    if (close == std::string::npos) continue;
    card.id = trimmed(line.substr(open + 1, close - open - 1));
    const auto dash = line.find(" - ", close);
    card.name = dash == std::string::npos ? std::string() : trimmed(line.substr(dash + 3));

    const std::string n = std::to_string(card.number);
    const fs::path procCard = fs::path(root) / ("proc/asound/card" + n);
    std::error_code ec;
    card.usb = fs::exists(procCard / "usbid", ec);
    if (card.usb) {
      // The card's device is the USB interface; its parent, the USB device,
      // holds the product string.
      const std::string product = firstLine(fs::path(root) / ("sys/class/sound/card" + n) / "device/../product");
      if (!product.empty()) card.name = product;
    }
    if (card.name.empty()) card.name = card.id;
    card.playbackDevice = lowestPlaybackDevice(procCard);
    cards.push_back(std::move(card));
  }
  return cards;
}

}  // namespace asio
