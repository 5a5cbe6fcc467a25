#include "platform/audio/alsa/SoundCards.h"

#include <filesystem>
#include <fstream>
#include <functional>

namespace asio::alsa {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> readLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
  return line;
}

bool isCardEntry(const std::string& name) {
  if (name.size() <= 4 || name.compare(0, 4, "card") != 0) return false;
  for (std::size_t i = 4; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

// The id of the first card folder that `matches` accepts.
std::optional<std::string> findCard(const std::string& sysfsRoot, const std::function<bool(const fs::path&)>& matches) {
  std::error_code ec;
  fs::directory_iterator it(fs::path(sysfsRoot) / "class" / "sound", ec);
  if (ec) return std::nullopt;
  for (const auto& entry : it) {
    if (!isCardEntry(entry.path().filename().string())) continue;
    if (!matches(entry.path())) continue;
    if (auto id = readLine(entry.path() / "id")) return id;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> findCardByUsbProduct(const std::string& sysfsRoot, const std::string& product) {
  return findCard(sysfsRoot, [&](const fs::path& card) {
    std::error_code ec;
    const fs::path iface = fs::canonical(card / "device", ec);
    if (ec) return false;
    const auto name = readLine(iface.parent_path() / "product");
    return name && *name == product;
  });
}

bool cardPresent(const std::string& sysfsRoot, const std::string& id) {
  return findCard(sysfsRoot, [&](const fs::path& card) { return readLine(card / "id") == id; }).has_value();
}

}  // namespace asio::alsa
